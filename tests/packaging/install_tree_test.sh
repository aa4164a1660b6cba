#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: exactly the expected files, each one valid for its own
# validator, and the installed program runs from there on a folder of its own and serves the page.
. "$(dirname "$0")/lib.sh"
need desktop-file-validate appstreamcli man groff curl file

prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || fail "cmake --install: $(cat "$work/install.log")"

actual=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
if [ "$actual" != "$(expected_files)" ]; then
  diff <(expected_files) <(echo "$actual") >&2 || true
  fail "the install tree differs from the expected files (- expected, + installed)"
fi
echo "install tree: $(echo "$actual" | wc -l) files as expected"
[ -x "$prefix/bin/pellora" ] || fail "bin/pellora is not executable"
grep -qx "ExecStart=$prefix/bin/pellora --no-window --data-dir /var/lib/pellora" \
  "$prefix/lib/systemd/system/pellora.service" || fail "the unit's ExecStart does not name the installed program"

# The manual page: no groff warnings (as lintian checks it), and every option and settings key named.
man_warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
  "$prefix/share/man/man1/pellora.1.gz" 2>&1 >/dev/null)
[ -z "$man_warnings" ] || fail "man page warnings: $man_warnings"
man_text=$(MANWIDTH=200 man -l "$prefix/share/man/man1/pellora.1.gz" 2>/dev/null)
help_text=$("$prefix/bin/pellora" --help)
for word in $(echo "$help_text" | grep -o -- '--[a-z-]*' | sort -u) serviceport startonwindows left top width height \
  SIGTERM SIGHUP /var/lib/pellora XDG_DATA_HOME "EXIT STATUS"; do
  grep -q -- "$word" <<<"$man_text" || fail "the manual page does not mention $word"
done
echo "man page: no warnings; names $(echo "$help_text" | grep -o -- '--[a-z-]*' | sort -u | tr '\n' ' ')"

if [ "$gui" = ON ]; then
  desktop-file-validate "$prefix/share/applications/pellora.desktop" || fail "desktop-file-validate"
  grep -qx 'Exec=pellora --user' "$prefix/share/applications/pellora.desktop" || fail "the launcher must run pellora --user"
  echo "desktop-file-validate: clean"
  appstreamcli validate --no-net "$prefix/share/metainfo/example.pellora.Pellora.metainfo.xml" ||
    fail "appstreamcli validate"
  file "$prefix/share/icons/hicolor/32x32/apps/pellora.png" | grep -q 'PNG image data, 32 x 32' ||
    fail "the 32x32 icon is not a 32 x 32 PNG"
  grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/pellora.svg" || fail "the scalable icon is no SVG"
fi

# The installed program: its version, then a run on a data folder of its own.
version=$("$prefix/bin/pellora" --version)
[[ "$version" =~ ^Pellora\ Revision\ [0-9]+\.[0-9]+\.[0-9]+\ \([0-9]+\)$ ]] || fail "--version says '$version'"
echo "installed program: $version"
data="$work/data"
mkdir "$data"
started=0
for attempt in 1 2 3 4 5; do
  port=$(pick_port 20000 59999)
  printf '[settings]\nserviceport=%s\n' "$port" >"$data/pellora.ini"
  if run_server "$work/run$attempt" "$prefix/bin/pellora" --no-window --data-dir "$data"; then
    started=1
    break
  fi
done
[ "$started" = 1 ] || fail "no free port in five tries"
page=$(http_get "$port" /) || fail "GET / on 127.0.0.1:$port"
grep -q '<html>' <<<"$page" || fail "GET / gave no page: $page"
curl --silent --fail --max-time 10 --data 'task=installed+run&person=Ann&date=1.1.2027' \
  "http://127.0.0.1:$port/add" >/dev/null || fail "POST /add"
wait_output "$work/run$attempt" '> posted new task (installed run).'
status=0
stop_server || status=$?
[ "$status" = 0 ] || fail "exit status $status after SIGTERM: $(cat "$work/run$attempt.err")"
[ -s "$data/pellora.dat" ] || fail "the task list was not saved in the data folder"
grep -q "serviceport=$port" "$data/pellora.ini" || fail "the settings were not written back"
actual_after=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
[ "$actual_after" = "$actual" ] || fail "the run wrote into the install prefix"
echo "installed program served 127.0.0.1:$port and kept its files in the data folder"
echo "install tree: passed"
