#!/usr/bin/env bash
# Builds the Debian package from the build folder with CPack and checks its
# control fields and contents.
#   debian_package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
for tool in cpack dpkg-deb dpkg-shlibdeps file; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed (scripts/install-deps installs it)"
        exit 0
    fi
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cpack -G DEB -B "$work" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/tessaly_"$version"_*.deb)
dpkg-deb --info "$deb"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = tessaly ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ "$(field Section)" = sound ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
# What the binaries link (found by dpkg-shlibdeps) and what Tessaly runs.
for needed in libqt6core6 libqt6widgets6 libqt6multimedia6 libtag1v5 libstdc++6 \
    ffmpeg gstreamer1.0-plugins-good gstreamer1.0-plugins-base; do
    tr ',' '\n' <<<"$depends" | awk '{ print $1 }' | grep -qxF "$needed" ||
        fail "Depends lacks $needed: $depends"
done

dpkg-deb --contents "$deb" >"$work/contents"
has() { grep -qE " \./usr/$1( ->|$)" "$work/contents" || fail "package lacks /usr/$1"; }
has bin/tessaly
has bin/tessaly-cli
has lib/tessaly/tessaly
has lib/tessaly/tessaly-cli
has lib/tessaly/ffmpeg
has share/applications/org.tessaly.Tessaly.desktop
has share/metainfo/org.tessaly.Tessaly.metainfo.xml
has share/icons/hicolor/scalable/apps/org.tessaly.Tessaly.svg
has share/icons/hicolor/512x512/apps/org.tessaly.Tessaly.png
has share/man/man1/tessaly.1.gz
has share/man/man1/tessaly-cli.1.gz
has share/doc/tessaly/copyright
has share/bash-completion/completions/tessaly-cli
grep -q " \./usr/bin/ffmpeg" "$work/contents" && fail "the package puts an ffmpeg into /usr/bin"
grep -q "/usr/lib/tessaly/ffmpeg -> /usr/bin/ffmpeg" "$work/contents" ||
    fail "lib/tessaly/ffmpeg does not link to the system's FFmpeg"
# Nothing from the build or the test suite comes along.
grep -E "_tests|showcase|icon-render|_bench" "$work/contents" && fail "build helpers packaged"

[ "$failures" -eq 0 ] && echo "all checks passed" || echo "$failures checks failed"
[ "$failures" -eq 0 ]
