#!/usr/bin/env bash
# Installs the build into a temporary prefix, moves the tree elsewhere and
# runs the installed programs from there: the tree must be relocatable and
# complete (FFmpeg link, icons, desktop entry, AppStream data, man pages,
# completion).
#   install_tree_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

cmake --install "$build" --prefix "$work/first" >/dev/null
# A prefix with a space, reached only by moving the installed tree.
mv "$work/first" "$work/moved prefix"
P="$work/moved prefix"
app_id=org.tessaly.Tessaly

# Layout: the executables and the FFmpeg link live together; P/bin only
# starts them.
[ -e "$P/bin/ffmpeg" ] && fail "P/bin holds an ffmpeg" || pass "no ffmpeg in P/bin"
[ -x "$P/lib/tessaly/ffmpeg" ] && [ -L "$P/lib/tessaly/ffmpeg" ] &&
    pass "lib/tessaly/ffmpeg links to $(readlink "$P/lib/tessaly/ffmpeg")" ||
    fail "lib/tessaly/ffmpeg is missing or not a link to an executable"

# Runs from another folder with no FFmpeg on PATH: only the link can serve.
export XDG_CACHE_HOME="$work/cache" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
cd "$work"
out=$(env PATH=/nonexistent "$P/bin/tessaly-cli" --version)
[ "$out" = "tessaly-cli $version" ] && pass "tessaly-cli --version" ||
    fail "tessaly-cli --version printed '$out', expected 'tessaly-cli $version'"

# The window's program answers --help and --version without a display.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$P/bin/tessaly" --version)
[ "$out" = "tessaly $version" ] && pass "tessaly --version" ||
    fail "tessaly --version printed '$out'"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$P/bin/tessaly" --help x.mp3)
grep -q '^Usage: tessaly \[options\] \[FILE\.\.\.\]' <<<"$out" && pass "tessaly --help" ||
    fail "tessaly --help printed '$out'"

# A plan of a generated book: a tone with a one-second pause every 13 s.
"$build/bin/ffmpeg" -v error -y -f lavfi \
    -i 'aevalsrc=0.5*sin(2*PI*440*t)*lt(mod(t\,13)\,12):s=44100:d=38' \
    -c:a libmp3lame -q:a 6 "$work/book.mp3"
out=$(env PATH=/nonexistent "$P/bin/tessaly-cli" --plan --target 10 book.mp3 2>"$work/err") || {
    cat "$work/err"
    fail "installed tessaly-cli --plan failed"
}
grep -q '^3 tracks, 0:38.0 in total; nothing written' <<<"$out" &&
    grep -qE '^2 +02 book +0:12\.8 +0:13\.0' <<<"$out" && pass "installed tessaly-cli --plan" ||
    fail "unexpected plan: $out"

# Icons: the logo as SVG and a PNG of each size with those pixels.
[ -s "$P/share/icons/hicolor/scalable/apps/$app_id.svg" ] && pass "scalable icon" ||
    fail "no scalable icon"
for size in 16 22 24 32 48 64 128 256 512; do
    png="$P/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    # The PNG header holds width and height as big-endian words at 16 and 20.
    dims=$(od -An -tu1 -j16 -N8 "$png" 2>/dev/null |
        awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }')
    [ "$dims" = "${size}x${size}" ] || fail "icon $size is '$dims'"
done
pass "PNG icons 16-512"

desktop="$P/share/applications/$app_id.desktop"
grep -qx 'Exec=tessaly %F' "$desktop" && grep -qx "Icon=$app_id" "$desktop" &&
    pass "desktop entry starts tessaly with files" || fail "desktop entry Exec/Icon"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$desktop" && pass "desktop-file-validate" || fail "desktop-file-validate"
else
    echo "skipped: desktop-file-validate is not installed"
fi
metainfo="$P/share/metainfo/$app_id.metainfo.xml"
grep -q "<release version=\"$version\"" "$metainfo" && pass "metainfo release $version" ||
    fail "metainfo has no release $version"
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$metainfo" >"$work/as" 2>&1 && pass "appstreamcli validate" ||
        { cat "$work/as"; fail "appstreamcli validate"; }
else
    echo "skipped: appstreamcli is not installed"
fi

# Man pages render without a warning and name every option of --help.
if command -v man >/dev/null; then
    for page in tessaly tessaly-cli; do
        file="$P/share/man/man1/$page.1.gz"
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=100 man --warnings -l "$file" 2>&1 >"$work/$page.txt")
        [ -z "$warnings" ] || fail "man $page warns: $warnings"
    done
    for option in $("$P/bin/tessaly-cli" --help | grep -oE '^  (-o, )?--[a-z-]+' | grep -oE -- '--[a-z-]+'); do
        grep -q -- "$option" "$work/tessaly-cli.txt" || fail "tessaly-cli(1) lacks $option"
    done
    pass "man pages"
else
    echo "skipped: man is not installed"
fi

# Bash completion: presets follow the format given earlier on the line.
helpers=/usr/share/bash-completion/bash_completion
if [ -r "$helpers" ]; then
    complete_words() {
        bash -c '
            source "$1"; source "$2"; shift 2
            COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
            COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
            _tessaly_cli tessaly-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
            printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "
        ' _ "$helpers" "$P/share/bash-completion/completions/tessaly-cli" "$@"
    }
    got=$(complete_words tessaly-cli --format opus --preset '')
    [ "$got" = "keep_source opus_128 opus_48 opus_64 opus_96 " ] ||
        fail "opus presets completed as '$got'"
    got=$(complete_words tessaly-cli --format flac --preset '')
    [ "$got" = "lossless " ] || fail "flac presets completed as '$got'"
    got=$(complete_words tessaly-cli --sp)
    [ "$got" = "--span --split " ] || fail "options completed as '$got'"
    touch "$work/a.mp3" "$work/b.OPUS" "$work/notes.txt"
    got=$(cd "$work" && complete_words tessaly-cli --plan '')
    [[ "$got" == *"a.mp3"* && "$got" == *"b.OPUS"* && "$got" != *"notes.txt"* ]] ||
        fail "audio files completed as '$got'"
    pass "bash completion"
else
    echo "skipped: bash-completion is not installed"
fi

[ "$failures" -eq 0 ] && echo "all checks passed" || echo "$failures checks failed"
[ "$failures" -eq 0 ]
