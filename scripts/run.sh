#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and starts a desktop program:
#   scripts/run.sh            the rating program (Ordavin)
#   scripts/run.sh borvane    the conditions program (Borvane)
# Without a display it prints the command-line report of the program's worked example instead.
set -euo pipefail
cd "$(dirname "$0")/.."

program=${1:-ordavin}
case "$program" in
    ordavin) analysis=rating ;;
    borvane) analysis=conditions ;;
    *) echo "usage: scripts/run.sh [ordavin|borvane]" >&2; exit 2 ;;
esac

scripts/install-deps.sh
cmake --preset release
cmake --build --preset release --target "$program" sdtfit

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    exec "build/release/apps/$program/$program"
fi
echo "No display to open a window on; the worked example from the command line instead:" >&2
exec build/release/apps/sdtfit/sdtfit "$analysis" "examples/$analysis-example.in"
