#!/bin/sh
# Runs the real program in a virtual X display, clicks through it as a user would
# and saves screenshots of the demo form and of the dialog after Autoassign.
#   tools/screenshots.sh [build-dir] [output-dir]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-docs}

. tools/need-packages.sh
need_packages xvfb xauth xdotool imagemagick
mkdir -p "$out"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"

xvfb-run -a -s "-screen 0 1024x768x24" sh -eu -c '
    program=$1; out=$2
    "$program" & pid=$!
    window() { xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1; }
    # Clicks at a point of a window given in its client coordinates.
    click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.5; }
    form=$(window ttestform); sleep 1
    import -window "$form" "$out/demo-form.png"
    click "$form" 311 139                  # the speed button
    dialog=$(window Quellmar); sleep 1
    import -window "$dialog" "$out/dialog.png"
    click "$dialog" 452 101                # Autoassign
    import -window "$dialog" "$out/dialog-autoassigned.png"
    click "$dialog" 452 21                 # OK writes the captions back
    import -window "$form" "$out/demo-form-after.png"
    click "$form" 396 170                  # abbruch ends the program
    wait "$pid"
' sh "$build/quellmar" "$out"
echo "Screenshots in $out/"
