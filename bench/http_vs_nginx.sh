#!/usr/bin/env bash
# Requests per second of Pellora's task list (100 tasks) against nginx serving the same page bytes as
# a static file, both on loopback, measured with wrk: 64 connections, "Connection: close" (one request
# per connection, as Pellora always does), a fixed duration each. The servers take turns, ROUNDS
# times, so that a change in the machine's load hits both alike.
#
# A third figure, when the build has it, is the HTTP layer alone (bench/http_static_page) serving the
# same bytes from memory: the difference to Pellora is the cost of building the page per request.
#
# Usage: bench/http_vs_nginx.sh [path/to/pellora]
#   Without a path, a Release build is made in build/bench-release.
#   DURATION (seconds per run, default 10), ROUNDS (2), CONNECTIONS (64), THREADS (2), TASKS (100).
set -euo pipefail
cd "$(dirname "$0")/.."

duration=${DURATION:-10}
rounds=${ROUNDS:-2}
connections=${CONNECTIONS:-64}
threads=${THREADS:-2}
tasks=${TASKS:-100}

exe=${1:-}
if [[ -z "$exe" ]]; then
    cmake -S . -B build/bench-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DPELLORA_BUILD_TESTS=OFF -DPELLORA_BUILD_BENCHMARKS=ON >/dev/null
    cmake --build build/bench-release -j2 --target pellora http_static_page >/dev/null
    exe=build/bench-release/app/pellora
fi
exe=$(realpath "$exe")
static_page=$(dirname "$exe")/../bench/http_static_page
for tool in wrk nginx curl python3; do
    command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done

work=$(mktemp -d /tmp/pellora-bench.XXXXXX)
chmod 755 "$work" # nginx workers run as an unprivileged user
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
    done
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
cp "$exe" "$work/pellora"
printf '[settings]\nserviceport=%s\n' "$pellora_port" >"$work/pellora.ini"
env -u DISPLAY -u WAYLAND_DISPLAY "$work/pellora" >"$work/pellora.out" 2>&1 &
pids+=($!)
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
chmod 644 "$work/www/index.html"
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
pids+=($!)
wait_for_port "$nginx_port"

static_port=""
if [[ -x "$static_page" ]]; then
    static_port=$(free_port)
    "$static_page" "$work/www/index.html" "$static_port" &
    pids+=($!)
    wait_for_port "$static_port"
fi

declare -A total=()
measure() { # name port
    local out rate
    out=$(wrk -t"$threads" -c"$connections" -d"${duration}s" -H 'Connection: close' "http://127.0.0.1:$2/")
    rate=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
    printf '  %-22s %10s requests/s\n' "$1" "$rate"
    grep -E 'Socket errors|Non-2xx' <<<"$out" | sed 's/^/    /' || true
    total[$1]=$(python3 -c "print(${total[$1]:-0} + $rate)")
}

echo "page: $page_bytes bytes, $tasks tasks; wrk -t$threads -c$connections -d${duration}s -H 'Connection: close'"
for round in $(seq "$rounds"); do
    echo "round $round:"
    measure "pellora" "$pellora_port"
    measure "nginx (static file)" "$nginx_port"
    [[ -n "$static_port" ]] && measure "HTTP layer (in memory)" "$static_port"
done
echo "mean over $rounds rounds:"
for name in "pellora" "nginx (static file)" "HTTP layer (in memory)"; do
    [[ -n "${total[$name]:-}" ]] && python3 -c "print(f'  {\"$name\":22s} {${total[$name]} / $rounds:10.0f} requests/s')"
done
python3 -c "print(f'pellora/nginx: {${total[pellora]} / ${total[nginx (static file)]}:.2f}')"
if [[ -n "$static_port" ]]; then
    python3 -c "print(f'HTTP layer/nginx: {${total[HTTP layer (in memory)]} / ${total[nginx (static file)]}:.2f}')"
fi
