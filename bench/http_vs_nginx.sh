#!/usr/bin/env bash
# Requests per second of Pellora's task list (100 tasks) against nginx serving the same page bytes as
# a static file, both on loopback, measured with wrk: 64 connections, "Connection: close" (one request
# per connection, as Pellora always does), a fixed duration each.
#
# Usage: bench/http_vs_nginx.sh [path/to/pellora]
#   Without a path, a Release build is made in build/bench-release.
#   DURATION (seconds, default 10), CONNECTIONS (64), THREADS (2) and TASKS (100) may be set.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

duration=${DURATION:-10}
connections=${CONNECTIONS:-64}
threads=${THREADS:-2}
tasks=${TASKS:-100}

exe=${1:-}
if [[ -z "$exe" ]]; then
    cmake -S . -B build/bench-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DPELLORA_BUILD_TESTS=OFF -DPELLORA_BUILD_BENCHMARKS=OFF >/dev/null
    cmake --build build/bench-release -j2 --target pellora >/dev/null
    exe=build/bench-release/app/pellora
fi
for tool in wrk nginx curl python3; do
    command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done

work=$(mktemp -d /tmp/pellora-bench.XXXXXX)
chmod 755 "$work" # nginx workers run as an unprivileged user
pellora_pid=""
nginx_pid=""
cleanup() {
    [[ -n "$nginx_pid" ]] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
    [[ -n "$pellora_pid" ]] && kill "$pellora_pid" 2>/dev/null && wait "$pellora_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

wait_for_port() { # port: up to 10 s
    for _ in $(seq 100); do
        curl -s -o /dev/null "http://127.0.0.1:$1/" && return 0
        sleep 0.1
    done
    echo "nothing answers on port $1" >&2
    return 1
}

# Pellora in a folder of its own, without a display; its activity lines go to a file.
pellora_port=$(free_port)
cp "$root/$exe" "$work/pellora" 2>/dev/null || cp "$exe" "$work/pellora"
printf '[settings]\nserviceport=%s\n' "$pellora_port" >"$work/pellora.ini"
env -u DISPLAY -u WAYLAND_DISPLAY "$work/pellora" >"$work/pellora.out" 2>&1 &
pellora_pid=$!
wait_for_port "$pellora_port"

# The tasks, added the way browsers add them.
for i in $(seq "$tasks"); do
    curl -s -o /dev/null --data-urlencode "date=$((i % 28 + 1)).3.2024" --data-urlencode "person=Person $i" \
        --data-urlencode "task=Task number $i: buy milk, call back & file the report" \
        "http://127.0.0.1:$pellora_port/add"
done

# The same page bytes, served statically by nginx.
mkdir -p "$work/www" "$work/nginx-temp"
curl -s -o "$work/www/index.html" "http://127.0.0.1:$pellora_port/"
page_bytes=$(stat -c %s "$work/www/index.html")
nginx_port=$(free_port)
cat >"$work/nginx.conf" <<CONF
daemon off;
worker_processes 2;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
    access_log off;
    client_body_temp_path $work/nginx-temp/body;
    proxy_temp_path $work/nginx-temp/proxy;
    fastcgi_temp_path $work/nginx-temp/fastcgi;
    uwsgi_temp_path $work/nginx-temp/uwsgi;
    scgi_temp_path $work/nginx-temp/scgi;
    default_type text/html;
    server {
        listen 127.0.0.1:$nginx_port;
        root $work/www;
        location / { try_files /index.html =404; }
    }
}
CONF
nginx -c "$work/nginx.conf" -p "$work" &
nginx_pid=$!
wait_for_port "$nginx_port"

measure() { # name port: prints the figures, leaves the rate in $rate
    local out
    out=$(wrk -t"$threads" -c"$connections" -d"${duration}s" -H 'Connection: close' "http://127.0.0.1:$2/")
    rate=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
    printf '%s %10s requests/s\n' "$1" "$rate"
    grep -E 'Socket errors|Non-2xx' <<<"$out" || true
}

echo "page: $page_bytes bytes, $tasks tasks; wrk -t$threads -c$connections -d${duration}s, Connection: close"
measure "pellora:" "$pellora_port"
pellora_rate=$rate
measure "nginx:  " "$nginx_port"
nginx_rate=$rate
python3 -c "import sys; p, n = float(sys.argv[1]), float(sys.argv[2]); print(f'pellora/nginx: {p / n:.2f}')" \
    "$pellora_rate" "$nginx_rate"
