#!/usr/bin/env bash
# Redraws the application icons (our own artwork: a white "V" chevron on a violet rounded square).
# Needs ImageMagick; the PNG, ICO and ICNS files it writes are committed, so builds do not run it.
set -euo pipefail
cd "$(dirname "$0")"

draw() { # size output
  local s=$1 r=$(( $1 / 5 )) w=$(( $1 / 9 ))
  convert -size "${s}x${s}" xc:none \
    -fill '#5b3fd6' -draw "roundrectangle 0,0 $((s - 1)),$((s - 1)) $r,$r" \
    -stroke white -strokewidth "$w" -fill none -draw \
      "stroke-linejoin round stroke-linecap round polyline $((s * 27 / 100)),$((s * 30 / 100)) $((s / 2)),$((s * 72 / 100)) $((s * 73 / 100)),$((s * 30 / 100))" \
    -depth 8 "PNG32:$2"
}

draw 32 32x32.png
draw 128 128x128.png
draw 256 128x128@2x.png

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
for s in 16 24 32 48 64 256; do draw "$s" "$tmp/$s.png"; done
convert "$tmp"/{16,24,32,48,64,256}.png -define icon:format=png icon.ico

# ICNS: the "icns" header and one PNG entry each for 128 (ic07) and 256 (ic08) pixels, lengths big-endian.
be32() { printf '%08x' "$1" | sed 's/../\\x&/g'; }
entry() { printf 'ic0%s' "$1"; printf "$(be32 $(( $(stat -c %s "$2") + 8 )))"; cat "$2"; }
{ entry 7 128x128.png; entry 8 128x128@2x.png; } > "$tmp/body"
{ printf 'icns'; printf "$(be32 $(( $(stat -c %s "$tmp/body") + 8 )))"; cat "$tmp/body"; } > icon.icns
