#!/bin/sh
# Opens a copy of one of Lazarus's own dialogs in the real program in a virtual
# X display, works it as a user would (Abbruch, a key to reopen, Autoassign, OK)
# and saves screenshots of the form and the optimizer before and after.
#   tools/formfile-screenshots.sh [build-dir] [output-dir] [form-file]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-docs}
form=${3:-/usr/lib/lazarus/2.2.6/ide/findreplacedialog.lfm}

. tools/need-packages.sh
need_packages xvfb xauth xdotool imagemagick lazarus-src-2.2
mkdir -p "$out"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
work=$(mktemp -d)
cp "$form" "$work/"
copy="$work/$(basename "$form")"

xvfb-run -a -s "-screen 0 1024x768x24" sh -eu -c '
    program=$1; out=$2; copy=$3
    "$program" "$copy" & pid=$!
    window() { xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1; }
    click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.5; }
    dialog=$(window Quellmar); sleep 1
    import -window "$dialog" "$out/file-dialog.png"
    click "$dialog" 452 53                 # Abbruch
    preview=$(window "$(basename "$copy")"); sleep 0.5
    import -window "$preview" "$out/file-form.png"
    xdotool key --window "$preview" space  # a key opens the optimizer again
    dialog=$(window Quellmar); sleep 1
    click "$dialog" 452 101                # Autoassign
    import -window "$dialog" "$out/file-dialog-autoassigned.png"
    click "$dialog" 452 21                 # OK saves into the file
    import -window "$preview" "$out/file-form-after.png"
    kill "$pid"
' sh "$build/quellmar" "$out" "$copy"
diff -u "$form" "$copy" || true
rm -r "$work"
echo "Screenshots in $out/"
