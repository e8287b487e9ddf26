#!/usr/bin/env bash
# Draws the sign-in screen's background — dark, with soft red glows and a
# sheaf of curved strands, an abstract picture of our own — with ImageMagick
# and writes it as public/login-bg.jpg (1186 x 1448 px: the sign-in screen's
# picture pane keeps this aspect ratio). The picture is committed; run this
# only to change it. The same seed draws the same picture.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v convert >/dev/null && convert -version 2>/dev/null | grep -q ImageMagick ||
  { echo "[login-bg] ImageMagick's convert is needed to draw the picture" >&2; exit 1; }

W=1186
H=1448
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Ground: near-black with two deep red glows.
convert -size ${W}x${H} xc:black \
  \( -size 1500x1500 radial-gradient:'#5a0f18'-black -geometry -420-180 \) -compose screen -composite \
  \( -size 1100x1100 radial-gradient:'#3b0a12'-black -geometry +420+700 \) -compose screen -composite \
  "$work/ground.png"

# Strands: cubic curves fanning from the upper left to the lower right, each a
# little offset from the last, like fibres of a muscle.
draw=()
for i in $(seq 0 46); do
  x0=$(( -80 + i * 9 ));        y0=$(( 120 + i * 22 ))
  x1=$(( 380 + i * 7 ));        y1=$(( -60 + i * 31 ))
  x2=$(( 640 - i * 4 ));        y2=$(( 1180 - i * 9 ))
  x3=$(( W + 60 ));             y3=$(( 560 + i * 19 ))
  a=$(( 18 + (i * 37) % 40 ))
  draw+=(-stroke "rgba(214,40,57,0.$a)" -draw "bezier $x0,$y0 $x1,$y1 $x2,$y2 $x3,$y3")
done
convert -size ${W}x${H} xc:none -fill none -strokewidth 2 "${draw[@]}" "$work/strands.png"

# A few bright accents along the sheaf, and a faint pale counter-curve.
convert -size ${W}x${H} xc:none -fill none \
  -stroke 'rgba(255,92,92,0.85)' -strokewidth 3 -draw "bezier 40,520 470,300 700,1010 $W,980" \
  -stroke 'rgba(255,120,110,0.6)' -strokewidth 2 -draw "bezier 120,860 520,620 760,1260 $W,1230" \
  -stroke 'rgba(240,220,210,0.16)' -strokewidth 2 -draw "bezier -40,1380 380,900 820,1500 $W,420" \
  "$work/accents.png"

convert "$work/strands.png" "$work/accents.png" -compose over -composite "$work/lines.png"
convert "$work/lines.png" -blur 0x14 "$work/glow.png"

convert "$work/ground.png" \
  "$work/glow.png" -compose screen -composite \
  "$work/lines.png" -compose over -composite \
  -seed 1186 -attenuate 0.25 +noise Gaussian \
  -fill black -colorize 8% \
  -strip -interlace Plane -sampling-factor 4:2:0 -quality 82 public/login-bg.jpg
echo "[login-bg] wrote public/login-bg.jpg ($(identify -format '%wx%h' public/login-bg.jpg))"
