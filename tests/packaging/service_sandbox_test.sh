#!/usr/bin/env bash
# The program under the system service's sandbox, without systemd: the unit's system-call filter and
# address families (through seccomp_exec, libseccomp), its capabilities and no_new_privs (setpriv),
# a user of its own, and, where this machine allows a private mount namespace (unshare), a read-only
# file system with the state folder at /var/lib/pellora and empty /tmp, /home and /root. The values
# are read from the installed unit, so a change to the unit is what gets tried here.
#
# Not tried: systemd itself (no running systemd in CI), its dynamic user and /var/lib/private, the
# ProtectKernel*/ProtectProc/PrivateDevices mounts, MemoryDenyWriteExecute, RestrictNamespaces and
# the other settings that systemd-analyze security scores; the journal (standard output goes to a file).
. "$(dirname "$0")/lib.sh"
need setpriv curl systemd-analyze
if [ "$(id -u)" != 0 ]; then
  echo "service sandbox: skipped, needs root to change user and capabilities"
  exit 77
fi
harness=${PELLORA_SECCOMP_EXEC:-$build/tests/packaging/seccomp_exec}
[ -x "$harness" ] || fail "no seccomp_exec at $harness (build the tests)"

root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >"$work/install.log" || fail "cmake --install: $(cat "$work/install.log")"
unit="$root/usr/lib/systemd/system/pellora.service"
unit_values() { sed -n "s/^$1=//p" "$unit"; }

# The allowed calls: systemd's groups expanded; the first SystemCallFilter= line allows, a later
# line with "~" takes away. systemd always lets these through as well.
expand() {
  local item
  for item in "$@"; do
    if [[ "$item" == @* ]]; then
      # The group's own name heads its listing; nested groups follow as "@name" lines.
      expand $(systemd-analyze syscall-filter "$item" | sed -e 's/#.*//' -e 's/^ *//' | sed 1d | grep -v '^$')
    else
      echo "$item"
    fi
  done
}
: >"$work/allowed"
first=1
while read -r line; do
  if [ "$first" = 1 ]; then
    [[ "$line" != ~* ]] || fail "the unit's filter should be an allow list"
    expand $line execve exit exit_group getrlimit rt_sigreturn sigreturn >>"$work/allowed"
    first=0
  elif [[ "$line" == ~* ]]; then
    expand ${line#\~} | sort -u >"$work/denied"
    grep -vxF -f "$work/denied" "$work/allowed" >"$work/kept" || true
    mv "$work/kept" "$work/allowed"
  else
    expand $line >>"$work/allowed"
  fi
done < <(unit_values SystemCallFilter)
sort -u -o "$work/allowed" "$work/allowed"
grep -qx accept4 "$work/allowed" || fail "the filter lost accept4"
families=$(unit_values RestrictAddressFamilies | tr ' ' ',')
caps=$(unit_values AmbientCapabilities | tr 'A-Z' 'a-z' | sed 's/cap_//g; s/ /,+/g')
[ "$(unit_values CapabilityBoundingSet)" = "$(unit_values AmbientCapabilities)" ] ||
  fail "bounding set and ambient capabilities differ; this check assumes they match"
unit_values NoNewPrivileges | grep -qx yes || fail "NoNewPrivileges is not set"
echo "unit: $(wc -l <"$work/allowed") system calls allowed, families $families, capabilities +$caps"

# A user of its own, like DynamicUser= (the first number of systemd's dynamic range).
uid=61184
state="$work/state"
mkdir -m 0700 "$state"
chown "$uid:$uid" "$state"
chmod 0711 "$work"

mounts=no
if unshare --mount --propagation private true 2>/dev/null; then mounts=yes; fi

# sandboxed START LOG CAPS ALLOWED-FILE: runs the installed program as the service would, in the
# background, through START (run_server or start_background).
sandboxed() {
  local start=$1 log=$2 run_caps=$3 allowed=$4
  local run=(setpriv --reuid=$uid --regid=$uid --clear-groups --inh-caps="-all$run_caps"
    --ambient-caps="-all$run_caps" --bounding-set="-all$run_caps" --no-new-privs env -i)
  # A sanitized build keeps its options (see lib.sh); a release build has none to pass.
  [ -z "${ASAN_OPTIONS:-}" ] || run+=("ASAN_OPTIONS=$ASAN_OPTIONS")
  [ -z "${UBSAN_OPTIONS:-}" ] || run+=("UBSAN_OPTIONS=$UBSAN_OPTIONS")
  if [ "$mounts" = yes ]; then
    # ProtectSystem=strict, StateDirectory=, PrivateTmp=, ProtectHome=: the programs are copied to a
    # private /srv first, since /tmp (where this test's files are) is hidden afterwards.
    "$start" "$log" unshare --mount --propagation private bash -c '
      set -e
      mount -t tmpfs -o mode=0755 tmpfs /srv
      cp "$1" /srv/seccomp_exec; cp "$2" /srv/pellora; cp "$3" /srv/allowed
      mount -t tmpfs -o mode=0755 tmpfs /var/lib
      mkdir /var/lib/pellora
      mount --bind "$4" /var/lib/pellora
      mount -o remount,bind,ro /
      for hidden in /tmp /var/tmp /home /root; do mount -t tmpfs -o mode=0755 tmpfs "$hidden"; done
      families=$5
      shift 5
      exec "$@" /srv/seccomp_exec /srv/allowed "$families" -- /srv/pellora --no-window --data-dir /var/lib/pellora
    ' sandbox "$harness" "$root/usr/bin/pellora" "$allowed" "$state" "$families" "${run[@]}"
  else
    "$start" "$log" "${run[@]}" "$harness" "$allowed" "$families" -- "$root/usr/bin/pellora" --no-window \
      --data-dir "$state"
  fi
}

settings() {
  printf '[settings]\nserviceport=%s\n' "$1" >"$state/pellora.ini"
  chown "$uid:$uid" "$state/pellora.ini"
}

# First a filter without listen(): the program must die of SIGSYS when it activates the server,
# which shows that the filter is really applied and kills as systemd's does.
grep -vx listen "$work/allowed" >"$work/without-listen"
settings "$(pick_port 20000 59999)"
sandboxed start_background "$work/control" "" "$work/without-listen"
status=0
# Quietly: the shell reports a child that a signal ended, which is what this run expects.
{ wait_end || status=$?; } 2>/dev/null
[ "$status" = 159 ] || fail "a filter without listen() gave status $status, not 159 (SIGSYS): $(cat "$work/control.err")"
echo "control: a filter without listen() ends the program at activation (as it should)"

# The real run: a port below 1024, which only the capability opens to this user.
started=0
for attempt in 1 2 3 4 5; do
  port=$(pick_port 600 999)
  settings "$port"
  if sandboxed run_server "$work/run$attempt" ",+$caps" "$work/allowed"; then
    started=1
    break
  fi
done
[ "$started" = 1 ] || fail "could not activate on a port below 1024: $(cat "$work/run$attempt.out" "$work/run$attempt.err")"
log="$work/run$attempt"
status_file=$(cat "/proc/$server_pid/status")
for expected in "Uid:.$uid" "NoNewPrivs:.1" "Seccomp:.2" "CapEff:.0000000000000400" "CapBnd:.0000000000000400" \
  "CapAmb:.0000000000000400"; do
  grep -qE "^${expected/./[[:space:]]+}" <<<"$status_file" || fail "the process status lacks $expected"
done
page=$(http_get "$port" /) || fail "GET / on 127.0.0.1:$port"
grep -q '<html>' <<<"$page" || fail "GET / gave no page"
http_get "$port" /about | grep -q 'Revision' || fail "no about page"
curl --silent --fail --max-time 10 --data 'task=sandboxed&person=Ann&date=1.1.2027' "http://127.0.0.1:$port/add" \
  >/dev/null || fail "POST /add"
wait_output "$log" '> posted new task (sandboxed).'
status=0
stop_server || status=$?
[ "$status" = 0 ] || fail "exit status $status (159 is SIGSYS: a call outside the filter): $(cat "$log.err")"
[ -s "$state/pellora.dat" ] || fail "the task list was not saved in the state folder"
grep -q "serviceport=$port" "$state/pellora.ini" || fail "the settings were not written back"
echo "sandboxed run (mount namespace: $mounts): uid $uid, seccomp filter, only cap_$caps;" \
  "served 127.0.0.1:$port, saved, exit 0"

# Without the capability the same port is refused, so it was the capability that opened it.
if [ "$(cat /proc/sys/net/ipv4/ip_unprivileged_port_start)" -gt "$port" ]; then
  settings "$port"
  if sandboxed run_server "$work/nocap" "" "$work/allowed"; then
    stop_server || true
    fail "port $port opened without the capability"
  fi
  grep -q 'Permission denied' "$work/nocap.err" || fail "no reason given: $(cat "$work/nocap.err")"
  echo "control: without cap_net_bind_service port $port is refused (permission denied)"
fi
echo "service sandbox: passed"
