#!/bin/sh
# Builds the Debian package from a build tree as scripts/package does, unpacks
# it into a scratch root with dpkg-deb -x, and checks that every file is in its
# place, that the dependencies come from dpkg-shlibdeps, and that the programs
# run from there without a display. Lintian, where installed, reports no error.
# Usage: check_deb.sh BUILD_DIR
set -eu
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/qvdeb.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack could not build the package"
fi
deb=$(ls "$work"/out/*.deb)
dpkg-deb -x "$deb" "$work/root"

expected="./usr/bin/quorvane
./usr/bin/quorvane-html2text
./usr/bin/quorvane-search
./usr/share/applications/quorvane.desktop
./usr/share/doc/quorvane/changelog.gz
./usr/share/doc/quorvane/copyright"
for size in 128 16 22 24 256 32 48 64; do
  expected="$expected
./usr/share/icons/hicolor/${size}x${size}/apps/quorvane.png"
done
expected="$expected
./usr/share/icons/hicolor/scalable/apps/quorvane.svg
./usr/share/man/man1/quorvane-html2text.1.gz
./usr/share/man/man1/quorvane-search.1.gz
./usr/share/man/man1/quorvane.1.gz"
actual=$(cd "$work/root" && find . ! -type d | LC_ALL=C sort)
expected=$(printf '%s\n' "$expected" | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "the package holds:
$actual
instead of:
$expected"

for program in quorvane quorvane-html2text quorvane-search; do
  file "$work/root/usr/bin/$program" | grep -q ", stripped" || fail "$program is not stripped"
done
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6gui6 libqt6core6 libstdc++6 libc6; do
  echo "$depends" | grep -q "$library" || fail "Depends lacks $library: $depends"
done

# The installed programs answer without a display or the build tree.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$work/root/usr/bin/quorvane" --version) \
  || fail "quorvane --version failed"
[ "$version" = "quorvane $(dpkg-deb -f "$deb" Version)" ] || fail "quorvane --version says: $version"
"$work/root/usr/bin/quorvane-search" --help | grep -q "^usage: quorvane-search " || fail "quorvane-search --help"
gzip -dc "$work/root/usr/share/man/man1/quorvane.1.gz" | grep -q "^\.TH QUORVANE 1" || fail "the man page is not the editor's"

if command -v lintian >/dev/null; then
  lintian --fail-on error "$deb" || fail "lintian reports errors"
else
  echo "lintian is not installed: its check is skipped"
fi
echo "ok: $deb"
