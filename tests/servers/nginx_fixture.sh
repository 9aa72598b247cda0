#!/bin/sh
# Starts or stops Debian's nginx on a free loopback port for the download tests.
#
#   nginx_fixture.sh start <nginx> <dir>   serves <dir>/www, writes the port to <dir>/port
#   nginx_fixture.sh stop  <nginx> <dir>   stops that nginx by the pid it wrote
#
# Everything nginx writes (configuration, pid, logs, temporary files) stays in <dir>.
set -eu
action=$1 nginx=$2 dir=$3

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

stop() {
    [ -s "$dir/nginx.pid" ] || return 0
    pid=$(cat "$dir/nginx.pid")
    kill "$pid" 2>/dev/null || true
    # nginx removes its pid file when it has stopped; give it five seconds.
    for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || { rm -f "$dir/nginx.pid"; return 0; }
        sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$dir/nginx.pid"
}

write_config() {
    port=$1
    cat >"$dir/nginx.conf" <<CONF
daemon on;
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/logs/error.log;
events { worker_connections 64; }
http {
    access_log $dir/logs/access.log;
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
