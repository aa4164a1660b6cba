# Shared by the packaging checks: arguments, temporary folders removed at the end, the build's
# options, and running the installed program on a loopback port. Sourced, not run.
set -euo pipefail

build=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/pellora-packaging-XXXXXX")
cleanups=()
cleanup() {
  local status=$?
  for command in "${cleanups[@]}"; do eval "$command" || true; done
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

need() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is missing (bash scripts/install-deps.sh installs it)"
  done
}

cache_value() {
  sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"
}

gui=$(cache_value PELLORA_GUI)
case "$gui" in ON | on | TRUE | true | 1 | YES | yes) gui=ON ;; *) gui=OFF ;; esac
if [ "$gui" = ON ]; then package=pellora; else package=pellora-server; fi

# The files an install holds below its prefix, sorted; the desktop ones only with the window.
expected_files() {
  {
    echo bin/pellora
    echo lib/systemd/system/pellora.service
    echo "share/doc/$package/changelog.gz"
    echo "share/doc/$package/copyright"
    echo share/man/man1/pellora.1.gz
    if [ "$gui" = ON ]; then
      echo share/applications/pellora.desktop
      echo share/icons/hicolor/32x32/apps/pellora.png
      echo share/icons/hicolor/scalable/apps/pellora.svg
      echo share/metainfo/example.pellora.Pellora.metainfo.xml
    fi
  } | LC_ALL=C sort
}

# The program under a sanitizer reports leaks at exit by tracing its own threads (ptrace), which no
# service filter allows and an unprivileged user may not do; the release program makes no such call.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# start_background LOG PROGRAM ARGS...: starts the program with its output in LOG.out and LOG.err,
# sets server_pid.
start_background() {
  local log=$1
  shift
  "$@" >"$log.out" 2>"$log.err" &
  server_pid=$!
  cleanups+=("kill -KILL $server_pid 2>/dev/null")
}

# run_server LOG PROGRAM ARGS...: starts the program in the background on the port in its settings
# file, waits for its activity line, and sets server_pid. Gives 1 when activation failed (port in use).
run_server() {
  local log=$1
  start_background "$@"
  for _ in $(seq 1 150); do
    if grep -q '> server activated\.' "$log.out" 2>/dev/null; then return 0; fi
    if grep -q '> failed to activate server\.' "$log.out" 2>/dev/null; then
      stop_server || true
      return 1
    fi
    kill -0 "$server_pid" 2>/dev/null || fail "the program ended at start-up: $(cat "$log.out" "$log.err")"
    sleep 0.1
  done
  fail "no activity line within 15 s: $(cat "$log.out" "$log.err")"
}

# wait_end: the exit status of the background program once it ends by itself, 124 when it did not
# end within 15 s (it is killed then).
wait_end() {
  for _ in $(seq 1 150); do
    if ! kill -0 "$server_pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  if kill -0 "$server_pid" 2>/dev/null; then
    kill -KILL "$server_pid"
    wait "$server_pid" || true
    return 124
  fi
  local status=0
  wait "$server_pid" || status=$?
  return "$status"
}

# wait_output LOG TEXT: waits until the server's standard output holds TEXT (lines come once a second).
wait_output() {
  for _ in $(seq 1 100); do
    if grep -qF -- "$2" "$1.out" 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  fail "no '$2' in the output within 10 s: $(cat "$1.out" "$1.err")"
}

# stop_server: SIGTERM, then the exit status (128 + signal when a signal ended it), bounded.
stop_server() {
  kill -TERM "$server_pid" 2>/dev/null || true
  for _ in $(seq 1 300); do
    if ! kill -0 "$server_pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  local status=0
  wait "$server_pid" || status=$?
  return "$status"
}

# A port for one run, from `first` to `last`; a run whose port turns out to be taken tries another.
pick_port() {
  echo $(($1 + RANDOM % ($2 - $1 + 1)))
}

# http_get PORT PATH: the reply's body; fails unless the status is 200.
http_get() {
  curl --silent --show-error --fail --max-time 10 "http://127.0.0.1:$1$2"
}
