#!/usr/bin/env bash
# The system service's unit, installed as the package installs it (prefix /usr) into a temporary
# root: `systemd-analyze verify` finds nothing to say, and `systemd-analyze security` rates it OK or
# better. Neither needs a running systemd.
. "$(dirname "$0")/lib.sh"
need systemd-analyze man

root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >"$work/install.log" || fail "cmake --install: $(cat "$work/install.log")"
unit="$root/usr/lib/systemd/system/pellora.service"
grep -qx 'ExecStart=/usr/bin/pellora --no-window --data-dir /var/lib/pellora' "$unit" || fail "ExecStart: $(grep ExecStart "$unit")"
# The unit is ordered after targets every Debian system has; the root gets the host's copies of them.
mkdir -p "$root/lib/systemd/system"
cp /lib/systemd/system/*.target "$root/lib/systemd/system/"

# Documentation=man:pellora(1) is checked with man, which finds the page in the root through MANPATH.
verify_output=$(MANPATH="$root/usr/share/man" systemd-analyze verify --root="$root" pellora.service 2>&1) ||
  fail "systemd-analyze verify: $verify_output"
[ -z "$verify_output" ] || fail "systemd-analyze verify said: $verify_output"
echo "systemd-analyze verify --root: clean"

security=$(LC_ALL=C systemd-analyze security --offline=yes --root="$root" --no-pager pellora.service 2>&1) ||
  fail "systemd-analyze security: $security"
overall=$(grep 'Overall exposure level' <<<"$security")
echo "$security" | grep -E '^- ' || true
echo "$overall"
grep -qE 'exposure level for pellora\.service: [0-9.]+ (PERFECT|SAFE|OK)' <<<"$overall" ||
  fail "the unit is rated worse than OK"
echo "service unit: passed"
