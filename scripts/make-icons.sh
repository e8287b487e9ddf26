#!/usr/bin/env bash
# Draws the app icon — a white cross in a ring on a teal rounded square — with
# ImageMagick and writes every size the app uses:
#   public/app-icon.png                  256 px, served to the page as /app-icon.png
#   native/config/icons/32x32.png        the window icon (compiled in as RGBA)
#   native/config/icons/128x128.png, 128x128@2x.png, icon.ico, icon.icns   installer icons
# The pictures are committed; run this only to change the icon.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v convert >/dev/null || { echo "[icons] ImageMagick's convert is needed to draw the icon" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
convert -size 512x512 xc:none \
  -fill '#0f766e' -draw 'roundrectangle 16,16 495,495 96,96' \
  -stroke white -strokewidth 36 -fill none -draw 'circle 256,256 256,104' \
  -stroke none -fill white \
  -draw 'roundrectangle 224,150 288,362 14,14' -draw 'roundrectangle 150,224 362,288 14,14' \
  "PNG32:$work/512.png"

icons=native/config/icons
mkdir -p "$icons"
size() { convert "$work/512.png" -resize "$1x$1" -strip "PNG32:$2"; }
size 256 public/app-icon.png
size 32 "$icons/32x32.png"
size 128 "$icons/128x128.png"
size 256 "$icons/128x128@2x.png"
convert "$work/512.png" -define icon:auto-resize=16,32,48,256 "$icons/icon.ico"

# ICNS: "icns", the file length, then (type, length, PNG) per size.
size 128 "$work/ic07.png"
size 256 "$work/ic08.png"
cp "$work/512.png" "$work/ic09.png"
python3 - "$work" "$icons/icon.icns" <<'PY'
import struct, sys
work, out = sys.argv[1], sys.argv[2]
body = b''
for kind in ('ic07', 'ic08', 'ic09'):
    png = open(f'{work}/{kind}.png', 'rb').read()
    body += kind.encode() + struct.pack('>I', len(png) + 8) + png
open(out, 'wb').write(b'icns' + struct.pack('>I', len(body) + 8) + body)
PY
echo "[icons] wrote public/app-icon.png and $icons/"
