#!/usr/bin/env bash
# Requests per second of Pellora's task list against nginx serving the same page bytes as a static
# file, both on loopback with the same listen queue (15), measured with wrk: "Connection: close" (one
# request per connection, as Pellora always does), a fixed duration each. The servers take turns,
# ROUNDS times, so that a change in the machine's load hits both alike. Before timing, nginx must
# answer 200 with exactly the page's bytes.
#
# With COST=1 it also prints, for each server, where the time goes: CPU time per request (perf stat
# -e task-clock over a timed run), system calls per request (strace -c -f over a short run; strace
# slows the server down, so its run is not timed) and TCP segments per request, both directions
# (nstat over a short run; it counts the whole machine, so run it on a quiet one).
#
# A third figure, when the build has it, is the HTTP layer alone (bench/http_static_page) serving the
# same bytes from memory: the difference to Pellora is the cost of building the page per request.
#
# Usage: bench/http_vs_nginx.sh [path/to/pellora]
#   Without a path, a Release build is made in build/bench-release.
#   DURATION (seconds per run, default 10), ROUNDS (3), CONNECTIONS (64), THREADS (2), TASKS (100),
#   COST (0).
# The two figures the README gives: TASKS=100 CONNECTIONS=64, and TASKS=10000 CONNECTIONS=16.
set -euo pipefail
cd "$(dirname "$0")/.."

duration=${DURATION:-10}
rounds=${ROUNDS:-3}
connections=${CONNECTIONS:-64}
threads=${THREADS:-2}
tasks=${TASKS:-100}
cost=${COST:-0}

exe=${1:-}
if [[ -z "$exe" ]]; then
    cmake -S . -B build/bench-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELLORA_GUI=OFF \
        -DPELLORA_BUILD_TESTS=OFF -DPELLORA_BUILD_BENCHMARKS=ON >/dev/null
    cmake --build build/bench-release -j2 --target pellora http_static_page >/dev/null
    exe=build/bench-release/app/pellora
fi
exe=$(realpath "$exe")
static_page=$(dirname "$exe")/../bench/http_static_page
for tool in wrk nginx curl python3; do
    command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done
if [[ "$cost" == 1 ]]; then
    for tool in perf strace nstat; do
        command -v "$tool" >/dev/null || { echo "COST=1 needs $tool" >&2; exit 1; }
    done
fi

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
pellora_pid=$!
pids+=("$pellora_pid")
wait_for_port "$pellora_port"

# The tasks, added the way browsers add them (one form post each).
python3 - "$pellora_port" "$tasks" <<'PY'
import http.client, sys, urllib.parse
port, count = int(sys.argv[1]), int(sys.argv[2])
for i in range(1, count + 1):
    body = urllib.parse.urlencode({"date": f"{i % 28 + 1}.3.2024", "person": f"Person {i}",
                                   "task": f"Task number {i}: buy milk, call back & file the report"})
    connection = http.client.HTTPConnection("127.0.0.1", port)
    connection.request("POST", "/add", body, {"Content-Type": "application/x-www-form-urlencoded"})
    connection.getresponse().read()
    connection.close()
PY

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
        listen 127.0.0.1:$nginx_port backlog=15;
        root $work/www;
        location / { try_files /index.html =404; }
    }
}
CONF
nginx -c "$work/nginx.conf" -p "$work" &
nginx_master=$!
pids+=("$nginx_master")
wait_for_port "$nginx_port"
status=$(curl -s -o "$work/nginx-answer" -w '%{http_code}' "http://127.0.0.1:$nginx_port/")
if [[ "$status" != 200 ]] || ! cmp -s "$work/nginx-answer" "$work/www/index.html"; then
    echo "nginx did not answer 200 with the page's bytes (status $status)" >&2
    exit 1
fi

static_port=""
if [[ -x "$static_page" ]]; then
    static_port=$(free_port)
    "$static_page" "$work/www/index.html" "$static_port" &
    pids+=($!)
    wait_for_port "$static_port"
fi

# The processes that serve each port: Pellora itself, nginx's workers.
server_pids() { # name
    case "$1" in
    pellora) echo "$pellora_pid" ;;
    nginx*) pgrep -P "$nginx_master" | paste -sd, ;;
    esac
}

declare -A total=()
measure() { # name port
    local out rate
    out=$(wrk -t"$threads" -c"$connections" -d"${duration}s" -H 'Connection: close' "http://127.0.0.1:$2/")
    rate=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
    printf '  %-22s %10s requests/s\n' "$1" "$rate"
    grep -E 'Socket errors|Non-2xx' <<<"$out" | sed 's/^/    /' || true
    total[$1]=$(python3 -c "print(${total[$1]:-0} + $rate)")
}

# CPU per request: task-clock of the server's processes over one timed run.
measure_cpu() { # name port
    local out requests cpu_ms
    perf stat -e task-clock -p "$(server_pids "$1")" -o "$work/perf.txt" -- sleep $((duration + 1)) &
    local perf_pid=$!
    sleep 0.5
    out=$(wrk -t"$threads" -c"$connections" -d"${duration}s" -H 'Connection: close' "http://127.0.0.1:$2/")
    wait "$perf_pid"
    requests=$(awk '/requests in/ {print $1}' <<<"$out")
    cpu_ms=$(awk '/task-clock/ {gsub(",", "", $1); print $1}' "$work/perf.txt")
    python3 -c "print(f'  {\"$1\":22s} {$cpu_ms * 1000 / $requests:8.1f} µs of CPU per request')"
}

# System calls per request, by call, over a short run under strace.
measure_calls() { # name port
    local out requests args=()
    for pid in $(server_pids "$1" | tr , ' '); do args+=(-p "$pid"); done
    timeout -s INT $((duration / 2 + 2)) strace -c -f "${args[@]}" -o "$work/strace.txt" 2>/dev/null &
    local strace_pid=$!
    sleep 1
    out=$(wrk -t"$threads" -c"$connections" -d"$((duration / 2))s" -H 'Connection: close' "http://127.0.0.1:$2/")
    wait "$strace_pid" || true
    requests=$(awk '/requests in/ {print $1}' <<<"$out")
    python3 - "$1" "$requests" "$work/strace.txt" <<'PY'
import sys
name, requests, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
calls = {}
for line in open(path):
    parts = line.split()
    if len(parts) >= 5 and parts[0][0].isdigit() and parts[-1] != "total":
        calls[parts[-1]] = int(parts[3])
shown = ", ".join(f"{call} {count / requests:.2f}" for call, count in sorted(calls.items(), key=lambda c: -c[1])
                  if count / requests >= 0.05)
print(f"  {name:22s} {sum(calls.values()) / requests:6.2f} system calls per request: {shown}")
PY
}

# TCP segments per request over a short run, both directions (the client's and the server's).
measure_segments() { # name port
    local out requests segments
    nstat -n >/dev/null
    out=$(wrk -t"$threads" -c"$connections" -d"$((duration / 2))s" -H 'Connection: close' "http://127.0.0.1:$2/")
    segments=$(nstat -z TcpOutSegs | awk '/TcpOutSegs/ {print $2}')
    requests=$(awk '/requests in/ {print $1}' <<<"$out")
    python3 -c "print(f'  {\"$1\":22s} {$segments / $requests:8.2f} TCP segments per request')"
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

if [[ "$cost" == 1 ]]; then
    echo "CPU time per request (perf stat -e task-clock, the server's processes only):"
    measure_cpu "pellora" "$pellora_port"
    measure_cpu "nginx (static file)" "$nginx_port"
    echo "system calls per request (strace -c -f; calls made at least once every 20 requests):"
    measure_calls "pellora" "$pellora_port"
    measure_calls "nginx (static file)" "$nginx_port"
    echo "TCP segments per request (nstat, both directions):"
    measure_segments "pellora" "$pellora_port"
    measure_segments "nginx (static file)" "$nginx_port"
fi
