#!/usr/bin/env python3
"""The driver of scripts/bench: how fast the updater downloads, against curl
and against the floor of this machine, in one run.

Workloads: one file of 1 GiB, 250 files of 4 KiB, 20 files of 5 MB, all from
one nginx on 127.0.0.1. Contenders, run in turn (their order rotates with
each repetition, so that a busy minute does not fall on one of them):

  native   bench_download: the download natively (the client and DownloadFile:
           HEAD then GET per file into a side file, the size check), the
           per-file figure of every work event, then the files moved into place
  exe      QuillmarUpdate.exe under Wine with its real command line, in a
           throw-away install folder with a stand-in Quillmar.exe
  curl     one curl invocation, HEAD then GET per file, one connection
  floor    bench_floor.exe under Wine: the same requests over one kept-alive
           connection and the same file operations, nothing else
  copy     cp of the 1 GiB file on the same file system (1 GiB only)

Times are marginal: the median time of a run of one 4 KiB file by the same
contender is taken off, so that start-up (Wine's above all) and the updater's
fixed half-second pause before the replacement do not count. Memory is the
peak resident set of the contender's process (the largest of it and the
children it waited for), as /usr/bin/time reports it.

Everything it writes stays in build/bench; nginx, Xvfb and the wineserver it
starts are stopped by their process ids when it ends.
"""

import argparse
import filecmp
import os
import shutil
import signal
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build"
WORK = BUILD / "bench"
WWW = WORK / "www"
RUNS = WORK / "runs"
NATIVE_BIN = BUILD / "bench-native" / "bench"
WIN_BIN = BUILD / "windows" / "bin"

RUN_BOUND_S = 300
GIB = 1 << 30

WORKLOADS = {
    # name: (folder, count, size)
    "1 GiB": ("big", 1, GIB),
    "250 x 4 KiB": ("small", 250, 4096),
    "20 x 5 MB": ("medium", 20, 5_000_000),
}
ONE_FILE = ("small", 1, 4096)  # the one-file run taken off every time
CONTENDERS = ["native", "exe", "curl", "floor", "copy"]


def log(text):
    print(text, flush=True)


def file_names(folder, count):
    return [f"{folder}{i:04d}.bin" for i in range(count)]


def make_data():
    """The served files, made once and kept while their sizes are right."""
    for folder, count, size in WORKLOADS.values():
        make_files(folder, count, size)


def make_files(folder, count, size):
    target = WWW / folder
    target.mkdir(parents=True, exist_ok=True)
    for name in file_names(folder, count):
        path = target / name
        if path.exists() and path.stat().st_size == size:
            continue
        log(f"bench: making {path.relative_to(ROOT)} ({size} bytes)")
        block = os.urandom(min(size, 1 << 20))
        with open(path, "wb") as out:
            left = size
            while left > 0:
                out.write(block[:left])
                left -= len(block)


def free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def stop_pid(pid, name):
    """Stops a process this script started, by its id: a polite signal, then a hard one."""
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    for _ in range(100):
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return
        time.sleep(0.05)
    log(f"bench: {name} ({pid}) did not stop, killing it")
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


class Services:
    """nginx, Xvfb and a wineserver for a prefix of the bench's own."""

    def __init__(self):
        self.nginx_pid = None
        self.procs = []  # (Popen, name), stopped in reverse order
        self.env = dict(os.environ)

    def start_nginx(self):
        ndir = WORK / "nginx"
        (ndir / "logs").mkdir(parents=True, exist_ok=True)
        (ndir / "tmp").mkdir(exist_ok=True)
        nginx = shutil.which("nginx") or "/usr/sbin/nginx"
        user = "user root;" if os.getuid() == 0 else ""
        for _ in range(5):
            self.port = free_port()
            (ndir / "nginx.conf").write_text(f"""{user}
daemon on;
worker_processes 1;
pid {ndir}/nginx.pid;
error_log {ndir}/logs/error.log;
events {{ worker_connections 64; }}
http {{
    access_log off;
    client_body_temp_path {ndir}/tmp;
    proxy_temp_path {ndir}/tmp;
    fastcgi_temp_path {ndir}/tmp;
    uwsgi_temp_path {ndir}/tmp;
    scgi_temp_path {ndir}/tmp;
    default_type application/octet-stream;
    sendfile on;
    keepalive_requests 100000;
    keepalive_timeout 60s;
    server {{
        listen 127.0.0.1:{self.port};
        root {WWW};
    }}
}}
""")
            rc = subprocess.call([nginx, "-p", str(ndir), "-c", str(ndir / "nginx.conf"), "-e",
                                  str(ndir / "logs/error.log")], stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if rc == 0:
                pid_file = ndir / "nginx.pid"
                for _ in range(100):
                    if pid_file.exists() and pid_file.read_text().strip():
                        self.nginx_pid = int(pid_file.read_text())
                        return
                    time.sleep(0.05)
        raise SystemExit("bench: nginx did not start; see " + str(ndir / "logs"))

    def start_wine(self):
        prefix = WORK / "wineprefix"
        env = self.env
        env.update(WINEPREFIX=str(prefix), WINEDEBUG="-all", WINEARCH="win64",
                   WINEDLLOVERRIDES="mscoree,mshtml=")
        shutil.rmtree(prefix, ignore_errors=True)
        source = BUILD / "windows" / "wineprefix"
        if (source / "system.reg").exists():
            subprocess.check_call(["cp", "-a", str(source), str(prefix)])
        # A display of its own.
        fd_read, fd_write = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(fd_write), "-screen", "0", "1024x768x24",
                                 "-nolisten", "tcp"], pass_fds=(fd_write,), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(fd_write)
        self.procs.append((xvfb, "Xvfb"))
        display = b""
        with os.fdopen(fd_read, "rb") as pipe:
            while not display.endswith(b"\n"):
                got = pipe.read(1)
                if not got:
                    raise SystemExit("bench: Xvfb did not start")
                display += got
        env["DISPLAY"] = ":" + display.decode().strip()
        server = subprocess.Popen(["wineserver", "-f", "-p"], env=env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append((server, "wineserver"))
        quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                     env=env, timeout=180)
        subprocess.call(["wineboot", "-i"], **quiet)
        for key in (["HKCU\\Software\\Wine\\Explorer", "/v", "Desktop", "/d", "Default"],
                    ["HKCU\\Software\\Wine\\Explorer\\Desktops", "/v", "Default", "/d", "1024x768"]):
            subprocess.call(["wine", "reg", "add", *key, "/f"], **quiet)

    def stop(self):
        if self.nginx_pid:
            stop_pid(self.nginx_pid, "nginx")
        for proc, name in reversed(self.procs):
            if name == "wineserver":
                subprocess.call(["wineserver", "-k"], env=self.env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
            # Our own children: terminate by id and reap, then kill if need be.
            if proc.poll() is None:
                proc.terminate()
            try:
                proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                log(f"bench: {name} ({proc.pid}) did not stop, killing it")
                proc.kill()
                proc.wait(timeout=10)


def measure(cmd, env=None, cwd=None):
    """Wall time in seconds and peak resident memory in KiB of one run; raises when it fails.
    The memory comes from /usr/bin/time: a small parent, whose own size cannot
    leak into the figure the way a Python parent's would (the peak survives exec)."""
    memory_file = RUNS / "last.rss"
    with open(RUNS / "last.log", "wb") as out:
        start = time.perf_counter()
        proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", str(memory_file),
                                 *[str(c) for c in cmd]], env=env, cwd=cwd,
                                stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        try:
            proc.wait(timeout=RUN_BOUND_S)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait(timeout=30)
            raise RuntimeError(f"{cmd[0]} did not end within {RUN_BOUND_S} s")
        elapsed = time.perf_counter() - start
    if proc.returncode != 0:
        raise RuntimeError(f"{cmd[0]} failed ({proc.returncode}): " +
                           (RUNS / "last.log").read_text(errors="replace")[-2000:])
    return elapsed, int(memory_file.read_text().split()[-1])


def wine_path(path):
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


class Bench:
    def __init__(self, services, contenders):
        self.s = services
        self.contenders = contenders
        self.base = f"http://127.0.0.1:{services.port}"

    def out_dir(self, name):
        path = RUNS / name
        shutil.rmtree(path, ignore_errors=True)
        path.mkdir(parents=True)
        return path

    def check(self, folder, names, size, out, compare):
        for name in names:
            got = out / name
            if not got.exists() or got.stat().st_size != size:
                raise RuntimeError(f"{got} missing or of the wrong size")
            if compare and not filecmp.cmp(got, WWW / folder / name, shallow=False):
                raise RuntimeError(f"{got} differs from what was served")

    def run(self, contender, workload, compare=False):
        folder, count, size = workload
        names = file_names(folder, count)
        out = self.out_dir(contender)
        if contender == "native":
            lst = out / "list"
            lst.write_text("".join(f"{self.base}/{folder}/{n} {n}\n" for n in names))
            result = measure([NATIVE_BIN / "bench_download", lst, out])
        elif contender == "floor":
            lst = out / "list"
            lst.write_text("".join(f"/{folder}/{n} {n}\n" for n in names))
            result = measure(["wine", WIN_BIN / "bench_floor.exe", "127.0.0.1", self.s.port,
                              wine_path(lst), wine_path(out)], env=self.s.env)
        elif contender == "curl":
            config = out / "curl.config"
            parts = []
            for n in names:
                url = f"{self.base}/{folder}/{n}"
                parts.append(f'silent\nshow-error\nfail\nhead\nurl = "{url}"\noutput = "/dev/null"\nnext\n')
                parts.append(f'silent\nshow-error\nfail\nurl = "{url}"\noutput = "{out / n}"\nnext\n')
            config.write_text("".join(parts)[:-len("next\n")])
            result = measure(["curl", "-K", config])
        elif contender == "copy":
            result = measure(["cp", WWW / folder / names[0], out / names[0]])
        elif contender == "exe":
            shutil.copy2(WIN_BIN / "QuillmarUpdate.exe", out)
            shutil.copy2(WIN_BIN / "Quillmar.exe", out)
            args = ["bench", "arg2"]
            for n in names:
                url = f"{self.base}/{folder}/{n}"
                args += [url, url, n]
            result = measure(["wine", wine_path(out / "QuillmarUpdate.exe"), *args], env=self.s.env)
            # The stand-in records its start: the updater got to the end of a good run.
            started = out / "quillmar-started.bin"
            for _ in range(250):
                if started.exists():
                    break
                time.sleep(0.02)
            if not started.exists():
                raise RuntimeError("the updater did not start Quillmar.exe: the run failed")
        else:
            raise ValueError(contender)
        self.check(folder, names, size, out, compare)
        shutil.rmtree(out, ignore_errors=True)
        return result


def phases(reps):
    """Prints bench_phases.exe's table for the 250 small files, hidden and shown, reps times."""
    RUNS.mkdir(parents=True, exist_ok=True)
    make_data()
    services = Services()
    try:
        services.start_nginx()
        services.start_wine()
        folder, count, _ = WORKLOADS["250 x 4 KiB"]
        base = f"http://127.0.0.1:{services.port}"
        for rep in range(reps):
            for show in ([], ["--show"]):
                out = RUNS / "phases"
                shutil.rmtree(out, ignore_errors=True)
                out.mkdir(parents=True)
                lst = out / "list"
                lst.write_text("".join(f"{base}/{folder}/{n} {n}\n" for n in file_names(folder, count)))
                measure(["wine", WIN_BIN / "bench_phases.exe", wine_path(lst), wine_path(out), *show],
                        env=services.env)
                log(f"== repetition {rep + 1}, window {'shown' if show else 'hidden'}")
                log((RUNS / "last.log").read_text(errors="replace").replace("\r\n", "\n").rstrip())
    finally:
        services.stop()


def progress(reps):
    """Prints bench_progress.exe's times for one file of 100 MB: the window's
    whole run with its bars bound to the work events, and with no handler bound."""
    RUNS.mkdir(parents=True, exist_ok=True)
    folder, size = "progress", 100_000_000
    make_files(folder, 1, size)
    services = Services()
    try:
        services.start_nginx()
        services.start_wine()
        out = RUNS / "progress"
        shutil.rmtree(out, ignore_errors=True)
        out.mkdir(parents=True)
        url = f"http://127.0.0.1:{services.port}/{folder}/{file_names(folder, 1)[0]}"
        measure(["wine", WIN_BIN / "bench_progress.exe", url, wine_path(out), reps], env=services.env)
        log((RUNS / "last.log").read_text(errors="replace").replace("\r\n", "\n").rstrip())
    finally:
        services.stop()


def summary(values):
    return statistics.median(values), min(values), max(values)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--reps", type=int, default=5, help="repetitions of every run (default 5)")
    parser.add_argument("--workloads", nargs="*", choices=list(WORKLOADS), default=list(WORKLOADS))
    parser.add_argument("--contenders", nargs="*", choices=CONTENDERS, default=CONTENDERS)
    parser.add_argument("--phases", action="store_true",
                        help="instead: time each phase of a file under Wine (bench_phases.exe), "
                             "for the 250 files, with the window hidden and then shown")
    parser.add_argument("--progress", action="store_true",
                        help="instead: one file of 100 MB under Wine with the window's bars bound "
                             "and with no handler bound (bench_progress.exe), reps times each")
    args = parser.parse_args()
    if args.phases:
        return phases(args.reps)
    if args.progress:
        return progress(args.reps)

    RUNS.mkdir(parents=True, exist_ok=True)
    make_data()
    load_before = os.getloadavg()
    services = Services()
    try:
        services.start_nginx()
        if {"exe", "floor"} & set(args.contenders):
            services.start_wine()
        bench = Bench(services, args.contenders)
        one_file = {c: [] for c in args.contenders if c != "copy"}
        times = {(w, c): [] for w in args.workloads for c in args.contenders}
        memory = {(w, c): 0 for w in args.workloads for c in args.contenders}
        # A first round that is not counted: caches, the wineserver, nginx's worker.
        log("bench: warming up")
        for c in one_file:
            bench.run(c, ONE_FILE)
        for rep in range(args.reps):
            log(f"bench: repetition {rep + 1} of {args.reps}")
            shift = rep % len(args.contenders)
            order = args.contenders[shift:] + args.contenders[:shift]
            for c in order:
                if c in one_file:
                    one_file[c].append(bench.run(c, ONE_FILE)[0])
            for w in args.workloads:
                for c in order:
                    if c == "copy" and WORKLOADS[w][1] != 1:
                        continue
                    seconds, rss = bench.run(c, WORKLOADS[w], compare=rep == 0 and WORKLOADS[w][2] < GIB)
                    times[(w, c)].append(seconds)
                    memory[(w, c)] = max(memory[(w, c)], rss)
    finally:
        services.stop()

    base = {c: statistics.median(v) for c, v in one_file.items()}
    log("")
    # Other work on the machine shows in every figure: say how busy it was.
    log(f"machine: {os.cpu_count()} processors, load average {load_before[0]:.1f} before the run, "
        f"{os.getloadavg()[0]:.1f} after it")
    log("one-file run (taken off below): " +
        ", ".join(f"{c} {base[c] * 1000:.0f} ms" for c in base))
    log("")
    log("| workload | contender | marginal s, median (min - max) | per file | vs curl | peak RSS |")
    log("|---|---|---|---|---|---|")
    marginal = {}
    for w in args.workloads:
        count = WORKLOADS[w][1]
        for c in args.contenders:
            if not times[(w, c)]:
                continue
            values = [t - base.get(c, 0.0) for t in times[(w, c)]]
            marginal[(w, c)] = summary(values)
        for c in args.contenders:
            if (w, c) not in marginal:
                continue
            med, lo, hi = marginal[(w, c)]
            per_file = f"{med / count * 1000:.2f} ms" if count > 1 else ""
            curl = marginal.get((w, "curl"))
            ratio = f"{med / curl[0]:.2f} x" if curl and c != "curl" and curl[0] > 0 else ""
            log(f"| {w} | {c} | {med:.3f} ({lo:.3f} - {hi:.3f}) | {per_file} | {ratio} | "
                f"{memory[(w, c)] / 1024:.1f} MiB |")
    log("")
    targets = [
        ("1 GiB", "native", "curl", 1.0), ("1 GiB", "exe", "curl", 1.0), ("1 GiB", "exe", "copy", 1.5),
        ("250 x 4 KiB", "native", "curl", 1.0), ("250 x 4 KiB", "exe", "floor", 1.5),
    ]
    for w, a, b, limit in targets:
        if (w, a) in marginal and (w, b) in marginal and marginal[(w, b)][0] > 0:
            ratio = marginal[(w, a)][0] / marginal[(w, b)][0]
            verdict = "met" if ratio <= limit else "MISSED"
            log(f"target {w}: {a} at most {limit} x {b}: {ratio:.2f} x, {verdict}")


if __name__ == "__main__":
    sys.exit(main())
