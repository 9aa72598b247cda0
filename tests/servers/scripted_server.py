#!/usr/bin/env python3
"""A scripted HTTP server on 127.0.0.1 for the end-to-end tests.

It answers each path as a JSON script says and logs every request it gets,
so that a test can misbehave on purpose (slow bodies, stalls, early closes,
endless bodies) and check afterwards which requests the updater made.

    scripted_server.py --script routes.json --port-file port --log requests.jsonl

Script: {"/path": {"status": 200, "file": "body.bin", "headers": [["X", "y"]],
                   "no_length": false, "block": 65536, "interval_ms": 0,
                   "stall_ms": 0, "close_after": null,
                   "pause_at": null, "paused_file": null, "resume_file": null,
                   "keep_alive": false, "idle_close_ms": 30000,
                   "unanswered_when_reused": false}}
With "pause_at" the body stops after that many bytes until "resume_file"
exists (at most 20 s), after "paused_file" has been written; meanwhile one
more byte goes out every half second, so that the client's read time-out
never strikes, while what it has received hardly changes.
With "generate": N the body is N bytes of a repeating pattern, made block by
block while it is sent, so that gigabytes cost no memory; -1 sends it without
end. With "chunked": true the body goes out in chunked coding, one chunk per
block, and "Transfer-Encoding: chunked" is added unless the headers name it.
Neither goes with "close_after", "pause_at" or "keep_alive". A Content-Length
is added unless the headers hold one, "no_length" is set, or the body is
chunked or endless.
A path missing from the script answers 404. The script is read again for
every request, so a test may change it while the server runs. A route may hold
"HEAD" and "GET": keys of its own for that method, over the route's.

Faults, for replies that no sound server sends:
  "raw": "..."          these bytes are the whole reply (latin-1), then the close
  "head_stall_ms": n    the status line, then nothing for n ms, then the rest
  "endless_head": true  the status line, then header lines until the client
                        hangs up (at most ENDLESS_MAX_BYTES, ENDLESS_MAX_S)
  "long_header": n      one header line of n bytes before the others
  "reset_after": n      n bytes of the body, then the connection reset (RST)

Every reply says "Connection: close" and the connection ends with it, unless
its route has "keep_alive": then the connection waits for another request,
and is closed once none has come for "idle_close_ms". A route with
"unanswered_when_reused" closes the connection without a reply when its
request was not the first on its connection, as a server does that has just
dropped an idle connection. Each logged request says which connection it
came on ("connection": 1 for the first accepted, and so on) and when ("at",
seconds since the epoch). When the server's reply ends its connection it waits
for the client to close its side too, and logs that as {"event": "hung up",
"connection": n, "at": t}; so does a client that hangs up while a reply is
still being sent or stalled.
"""
import argparse
import json
import os
import select
import socket
import socketserver
import struct
import threading
import time

LOG_LOCK = threading.Lock()
PAUSE_MAX_S = 20
PAUSE_TRICKLE_S = 0.5
ENDLESS_MAX_BYTES = 256 << 20
ENDLESS_MAX_S = 30
HANG_UP_WAIT_S = 30
PATTERN = bytes(range(256)) * 256  # 64 KiB


def generated(size, block):
    """Blocks of the repeating pattern, size bytes in all (without end for -1)."""
    block = min(block, len(PATTERN))
    doubled = PATTERN * 2
    sent = 0
    while size < 0 or sent < size:
        n = block if size < 0 else min(block, size - sent)
        start = sent % len(PATTERN)
        yield doubled[start:start + n]
        sent += n


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        connection = self.server.next_connection()
        pending = b""
        self.request.settimeout(30)
        for served in range(1 << 30):
            while b"\r\n\r\n" not in pending:
                try:
                    got = self.request.recv(65536)
                except OSError:
                    return
                if not got:
                    return
                pending += got
                if len(pending) > 1 << 20:
                    return
            head, pending = pending.split(b"\r\n\r\n", 1)
            lines = head.decode("latin-1").split("\r\n")
            method, target, _ = (lines[0].split(" ") + ["", "", ""])[:3]
            headers = [line.split(":", 1) for line in lines[1:] if ":" in line]
            path = target
            if path.startswith("http://"):  # through a proxy: absolute form
                path = "/" + path.split("/", 3)[3] if path.count("/") >= 3 else "/"
            self.server.log({"method": method, "target": target, "path": path, "connection": connection, "at": time.time(),
                             "headers": [[k, v.strip()] for k, v in headers]})
            route = self.server.route(path)
            if route is not None and isinstance(route.get(method), dict):
                route = {**route, **route[method]}
            if route is not None and route.get("unanswered_when_reused") and served > 0:
                return
            try:
                if not self.reply(method, route):
                    self.await_hang_up(connection)
                    return
            except OSError:
                self.log_hang_up(connection)
                return
            # Waiting for the next request on this connection.
            idle_ms = route.get("idle_close_ms", 30000)
            if idle_ms <= 0:
                return
            self.request.settimeout(idle_ms / 1000.0)

    def log_hang_up(self, connection):
        self.server.log({"event": "hung up", "connection": connection, "at": time.time()})

    def await_hang_up(self, connection):
        """After a reply that ends the connection: our side is closed, and the
        time the client closes its own is logged."""
        if self.request.fileno() == -1:
            return  # reset: nothing to wait for
        try:
            self.request.shutdown(socket.SHUT_WR)
            self.request.settimeout(HANG_UP_WAIT_S)
            while self.request.recv(65536):
                pass
        except OSError:
            pass
        self.log_hang_up(connection)

    def stall(self, ms):
        """Sends nothing for ms; ends early, with OSError, when the client hangs up."""
        deadline = time.monotonic() + ms / 1000.0
        while (left := deadline - time.monotonic()) > 0:
            readable, _, _ = select.select([self.request], [], [], left)
            if readable and not self.request.recv(65536, socket.MSG_PEEK):
                raise ConnectionAbortedError("the client hung up")
            if readable:
                time.sleep(min(left, 0.05))  # bytes of a next request: they wait

    def reply(self, method, route):
        """Sends the reply; true when the connection stays open for another request."""
        if route is None:
            body = b"not here"
            self.request.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: %d\r\n"
                                 b"Connection: close\r\n\r\n" % len(body)
                                 + (body if method != "HEAD" else b""))
            return False
        if "raw" in route:
            self.request.sendall(route["raw"].encode("latin-1"))
            return False
        body = b""
        if "file" in route:
            with open(route["file"], "rb") as f:
                body = f.read()
        elif "body" in route:
            body = route["body"].encode("latin-1")
        size = route.get("generate", len(body))
        chunked = route.get("chunked", False)
        status = route.get("status", 200)
        out = ["HTTP/1.1 %d %s" % (status, route.get("reason", "Scripted"))]
        if route.get("long_header"):
            out.append("X-Long: " + "a" * (route["long_header"] - len("X-Long: ")))
        names = set()
        for name, value in route.get("headers", []):
            out.append("%s: %s" % (name, value))
            names.add(name.lower())
        if chunked and "transfer-encoding" not in names:
            out.append("Transfer-Encoding: chunked")
        if not (route.get("no_length") or chunked or size < 0 or "content-length" in names):
            out.append("Content-Length: %d" % size)
        keep_alive = (route.get("keep_alive", False) and route.get("close_after") is None
                      and "generate" not in route and not chunked)
        if not keep_alive:
            out.append("Connection: close")
        head = ("\r\n".join(out) + "\r\n\r\n").encode("latin-1")
        status_end = head.index(b"\r\n") + 2
        if route.get("endless_head"):
            self.send_endless_head(head[:status_end])
            return False
        if route.get("head_stall_ms"):
            self.request.sendall(head[:status_end])
            self.stall(route["head_stall_ms"])
            head = head[status_end:]
        self.request.sendall(head)
        if method == "HEAD":
            return keep_alive
        self.stall(route.get("stall_ms", 0))
        if "generate" in route or chunked:
            block = route.get("block", 65536)
            blocks = (generated(size, block) if "generate" in route
                      else (body[start:start + block] for start in range(0, len(body), block)))
            self.send_blocks(blocks, chunked, route)
            return False
        limit = route.get("close_after")
        if limit is not None:
            body = body[:limit]
        if route.get("reset_after") is not None:
            self.send_body(body[:route["reset_after"]], route)
            # A close with SO_LINGER at 0 s sends RST instead of FIN.
            self.request.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.request.close()
            return False
        pause_at = route.get("pause_at")
        if pause_at is not None:
            self.send_body(body[:pause_at], route)
            body = body[pause_at:]
            if route.get("paused_file"):
                with open(route["paused_file"], "w"):
                    pass
            deadline = time.monotonic() + PAUSE_MAX_S
            while body and not os.path.exists(route["resume_file"]) and time.monotonic() < deadline:
                time.sleep(PAUSE_TRICKLE_S)
                self.request.sendall(body[:1])
                body = body[1:]
        self.send_body(body, route)
        return keep_alive

    def send_endless_head(self, status_line):
        self.request.sendall(status_line)
        line = b"X-Filler: " + b"f" * 1000 + b"\r\n"
        block = line * 64
        sent, deadline = 0, time.monotonic() + ENDLESS_MAX_S
        while sent < ENDLESS_MAX_BYTES and time.monotonic() < deadline:
            self.request.sendall(block)  # fails once the client has hung up
            sent += len(block)

    def send_blocks(self, blocks, chunked, route):
        interval = route.get("interval_ms", 0) / 1000.0
        for piece in blocks:
            self.request.sendall(b"%x\r\n%s\r\n" % (len(piece), piece) if chunked else piece)
            if interval:
                time.sleep(interval)
        if chunked:
            self.request.sendall(b"0\r\n\r\n")

    def send_body(self, body, route):
        block = route.get("block", 65536)
        interval = route.get("interval_ms", 0) / 1000.0
        for start in range(0, len(body), block):
            self.request.sendall(body[start:start + block])
            if interval:
                time.sleep(interval)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, script, log_path):
        super().__init__(("127.0.0.1", 0), Handler)
        self.script_path = script
        self.log_path = log_path
        self.connections = 0

    def next_connection(self):
        with LOG_LOCK:
            self.connections += 1
            return self.connections

    def route(self, path):
        with open(self.script_path) as f:
            return json.load(f).get(path)

    def log(self, entry):
        with LOG_LOCK, open(self.log_path, "a") as f:
            f.write(json.dumps(entry) + "\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    server = Server(args.script, args.log)
    tmp = args.port_file + ".part"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(tmp, args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
