#!/usr/bin/env bash
# Installs a desktop entry for the built program in the user's applications
# folder and makes it the handler of "selvane://" links (x-scheme-handler/selvane),
# so that a sign-in return link opens in the app. Idempotent.
set -euo pipefail
cd "$(dirname "$0")/.."
bin="$(pwd)/build/native/selvane"
[[ -x $bin ]] || { echo "[desktop-entry] $bin is not built yet: run ./scripts/build.sh first" >&2; exit 1; }

apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"
entry="$apps/selvane.desktop"
tmp="$(mktemp)"
cat > "$tmp" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Selvane
Comment=Surgical procedure preferences for orthopedic teams
Exec="$bin" %u
Icon=$(pwd)/public/app-icon.png
Terminal=false
Categories=Office;MedicalSoftware;
MimeType=x-scheme-handler/selvane;
StartupWMClass=selvane
DESKTOP
if ! cmp -s "$tmp" "$entry" 2>/dev/null; then
  mv "$tmp" "$entry"
  echo "[desktop-entry] installed $entry"
else
  rm -f "$tmp"
fi
if command -v xdg-mime >/dev/null; then
  [[ $(xdg-mime query default x-scheme-handler/selvane 2>/dev/null) == selvane.desktop ]] ||
    xdg-mime default selvane.desktop x-scheme-handler/selvane 2>/dev/null || true
fi
command -v update-desktop-database >/dev/null && update-desktop-database -q "$apps" 2>/dev/null || true
exit 0
