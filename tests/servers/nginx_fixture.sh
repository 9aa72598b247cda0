#!/bin/sh
# Starts or stops Debian's nginx on a free loopback port for the download tests,
# and Debian's tinyproxy beside it as a real HTTP proxy.
#
#   nginx_fixture.sh start <nginx> <dir>   serves <dir>/www (and again under /paced/ at 1 MB/s),
#                                          writes the port to <dir>/port
#                                          and the proxy's port to <dir>/proxy_port
#   nginx_fixture.sh stop  <nginx> <dir>   stops both by the pids they wrote
#
# Everything they write (configuration, pids, logs, temporary files) stays in <dir>.
set -eu
action=$1 nginx=$2 dir=$3

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Stops the server whose pid file is $1, by that pid; five seconds, then by force.
stop_by_pid_file() {
    [ -s "$1" ] || return 0
    pid=$(cat "$1")
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || { rm -f "$1"; return 0; }
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$1"
}

stop() {
    stop_by_pid_file "$dir/nginx.pid"
    stop_by_pid_file "$dir/tinyproxy.pid"
}

start_proxy() {
    tinyproxy=$(command -v tinyproxy || echo /usr/bin/tinyproxy)
    for _ in 1 2 3 4 5; do
        port=$(free_port)
        cat >"$dir/tinyproxy.conf" <<CONF
Port $port
Listen 127.0.0.1
Allow 127.0.0.1
Timeout 30
MaxClients 16
LogFile "$dir/logs/tinyproxy.log"
LogLevel Info
PidFile "$dir/tinyproxy.pid"
CONF
        "$tinyproxy" -c "$dir/tinyproxy.conf" 2>>"$dir/logs/start.log" || continue
        # It forks and then binds: wait for its pid file and its "accepting" line.
        for _ in $(seq 50); do
            if grep -q 'Accepting connections' "$dir/logs/tinyproxy.log" 2>/dev/null; then
                printf '%s\n' "$port" >"$dir/proxy_port"
                return 0
            fi
            grep -q 'Could not create listening sockets' "$dir/logs/tinyproxy.log" 2>/dev/null && break
            sleep 0.1
        done
        stop_by_pid_file "$dir/tinyproxy.pid"
        : >"$dir/logs/tinyproxy.log"
    done
    echo "tinyproxy did not start; see $dir/logs" >&2
    return 1
}

write_config() {
    port=$1
    # Started as root, nginx's workers would run as nobody, who may not read a
    # build folder below a private one.
    user=""
    [ "$(id -u)" -eq 0 ] && user="user root;"
    cat >"$dir/nginx.conf" <<CONF
$user
daemon on;
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/logs/error.log;
events { worker_connections 64; }
http {
    # Which connection each request came on and how many it had carried by
    # then, before the request line, the status and the body bytes sent.
    log_format connections '\$connection \$connection_requests "\$request" \$status \$body_bytes_sent';
    access_log $dir/logs/access.log connections;
    # A small limit, so that the client's kept connections end on nginx's word.
    keepalive_requests 3;
    client_body_temp_path $dir/tmp/body;
    proxy_temp_path $dir/tmp/proxy;
    fastcgi_temp_path $dir/tmp/fastcgi;
    uwsgi_temp_path $dir/tmp/uwsgi;
    scgi_temp_path $dir/tmp/scgi;
    default_type application/octet-stream;
    server {
        listen 127.0.0.1:$port;
        root $dir/www;
        location = /moved { return 302 /files/update.bin; }
        location = /moved-relative { absolute_redirect off; return 302 files/update.bin; }
        # The same files at a pace a person can watch.
        location /paced/ { alias $dir/www/; limit_rate 1m; }
    }
}
CONF
}

case "$action" in
start)
    stop
    mkdir -p "$dir/www/files" "$dir/logs" "$dir/tmp"
    # 300,000 bytes of a fixed pattern: more than one receive, a length that is easy to check.
    python3 -c 'import sys; sys.stdout.buffer.write(bytes((i * 7 + i // 61) % 251 for i in range(300000)))' \
        >"$dir/www/files/update.bin"
    # A free port can be taken by someone else before nginx binds it: try a few.
    for _ in 1 2 3 4 5; do
        port=$(free_port)
        write_config "$port"
        if "$nginx" -p "$dir" -c "$dir/nginx.conf" -e "$dir/logs/error.log" 2>>"$dir/logs/start.log"; then
            printf '%s\n' "$port" >"$dir/port"
            start_proxy
            exit 0
        fi
    done
    echo "nginx did not start; see $dir/logs" >&2
    exit 1
    ;;
stop)
    stop
    ;;
*)
    echo "usage: $0 start|stop <nginx> <dir>" >&2
    exit 2
    ;;
esac
