#!/usr/bin/env bash
# The Debian package CPack builds from this build folder: its control fields, its exact contents, a
# stripped program that still runs and knows its version, the maintainer scripts, and lintian
# without errors (its other findings are printed).
. "$(dirname "$0")/lib.sh"
need cpack dpkg-deb dpkg-shlibdeps lintian file

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || fail "cpack: $(cat "$work/cpack.log")"
debs=("$work/out"/*.deb)
[ "${#debs[@]}" = 1 ] && [ -f "${debs[0]}" ] || fail "cpack made ${#debs[@]} packages"
deb=${debs[0]}
version=$(cache_value CMAKE_PROJECT_VERSION)
[ "$(basename "$deb")" = "${package}_${version}_$(dpkg --print-architecture).deb" ] || fail "package file $(basename "$deb")"
echo "package: $(basename "$deb")"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = "$package" ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
depends=$(field Depends)
# dpkg-shlibdeps worked the dependencies out from the program's libraries.
for library in libc6 libstdc++6; do grep -q "$library (>=" <<<"$depends" || fail "Depends lacks $library: $depends"; done
if "$build/app/pellora" --version >/dev/null && ldd "$build/app/pellora" | grep -q libQt6; then
  grep -q libqt6 <<<"$depends" || fail "the program links Qt but Depends lacks it: $depends"
fi
description=$(field Description)
[ "$(wc -l <<<"$description")" -ge 4 ] || fail "the description has no long part"
echo "control: Package $package, Version $version, Depends $depends"

# The contents: the install tree under /usr, nothing else.
contents=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | LC_ALL=C sort)
if [ "$contents" != "$(expected_files)" ]; then
  diff <(expected_files) <(echo "$contents") >&2 || true
  fail "the package's files differ from the install tree (- expected, + packaged)"
fi
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print "  " $1, $6 }'

dpkg-deb --extract "$deb" "$work/tree"
program="$work/tree/usr/bin/pellora"
file "$program" | grep -q ', stripped' || fail "the program is not stripped: $(file "$program")"
"$program" --version | grep -q '^Pellora Revision ' || fail "the packaged program does not show its version"
grep -qx 'ExecStart=/usr/bin/pellora --no-window --data-dir /var/lib/pellora' "$work/tree/usr/lib/systemd/system/pellora.service" ||
  fail "the packaged unit does not run /usr/bin/pellora"
zcat "$work/tree/usr/share/doc/$package/changelog.gz" | head -1 | grep -q "^pellora ($version) " ||
  fail "the changelog's first entry is not version $version"
dpkg-deb --ctrl-tarfile "$deb" | tar -x -C "$work" ./postinst ./prerm ./postrm
grep -q 'setcap cap_net_bind_service=+ep /usr/bin/pellora' "$work/postinst" || fail "postinst does not grant the port capability"
for script in postinst prerm postrm; do sh -n "$work/$script" || fail "$script is no valid shell script"; done
echo "stripped program runs, unit and changelog in place, maintainer scripts valid"

# Errors fail; warnings and the rest are shown. Lintian warns when run as root; that line is noise here.
status=0
lintian --fail-on error --display-info --pedantic "$deb" >"$work/lintian.log" 2>&1 || status=$?
grep -v 'running with root privileges is not recommended' "$work/lintian.log" || true
[ "$status" = 0 ] || fail "lintian found errors"
echo "lintian: no errors"
echo "debian package: passed"
