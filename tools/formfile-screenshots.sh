#!/bin/sh
# Opens copies of Lazarus's own forms in the real program in a virtual X display
# and works them as a user would. For the search dialog: Abbruch, a key to
# reopen, Autoassign, OK, with screenshots of the form and the optimizer before
# and after. For it and two more forms (an options dialog with pages, a window
# with a menu): a row chosen in the optimizer, its control framed in the form
# (for the menu's item, its menu opened), both windows in one screenshot.
#   tools/formfile-screenshots.sh [build-dir] [output-dir]
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-docs}
corpus=/usr/lib/lazarus/2.2.6

. tools/need-packages.sh
need_packages xvfb xauth xdotool imagemagick lazarus-src-2.2
mkdir -p "$out"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
work=$(mktemp -d)
for form in ide/findreplacedialog.lfm ide/runparamsopts.lfm components/fpcunit/guitestrunner.lfm; do
    cp "$corpus/$form" "$work/"
done

xvfb-run -a -s "-screen 0 1280x800x24" sh -eu -c '
    program=$1; out=$2; work=$3
    # Windows by the end of their title: the dialog names its file after
    # "Quellmar", the form after its own caption.
    window() { xdotool search --sync --onlyvisible --name "$1" | head -n 1; }
    click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.5; }
    # The dialog opens as wide as its columns need; its buttons keep to its right edge.
    button() {
        width=$(xdotool getwindowgeometry --shell "$1" | sed -n "s/^WIDTH=//p")
        click "$1" $((width - 53)) "$2"
    }
    # The screen without its empty border: the form and the dialog beside it.
    both() { import -window root "$work/screen.png"; convert "$work/screen.png" -trim +repage "$1"; }
    # Opens a form, chooses its first row and goes down the given number of rows.
    chosen() {
        "$program" "$work/$1" & pid=$!
        dialog=$(window "^Quellmar .* $1\$"); sleep 1
        click "$dialog" 100 29
        i=0; while [ "$i" -lt "$2" ]; do xdotool key --window "$dialog" Down; i=$((i + 1)); done
        sleep 0.5
        both "$out/$3"
        kill "$pid"; wait "$pid" 2>/dev/null || true
    }
    chosen findreplacedialog.lfm 5 file-chosen.png
    chosen runparamsopts.lfm 11 file-chosen-pages.png   # a check box on the third page
    chosen guitestrunner.lfm 4 file-chosen-menu.png     # an item of the main menu

    copy=findreplacedialog.lfm
    "$program" "$work/$copy" & pid=$!
    dialog=$(window "^Quellmar .* $copy\$"); sleep 1
    import -window "$dialog" "$out/file-dialog.png"
    button "$dialog" 53                    # Abbruch
    preview=$(window "$copy\$"); sleep 0.5
    import -window "$preview" "$out/file-form.png"
    xdotool key --window "$preview" space  # a key opens the optimizer again
    dialog=$(window "^Quellmar .* $copy\$"); sleep 1
    button "$dialog" 101                   # Autoassign
    import -window "$dialog" "$out/file-dialog-autoassigned.png"
    button "$dialog" 21                    # OK saves into the file
    sleep 0.5
    import -window "$preview" "$out/file-form-after.png"
    kill "$pid"
' sh "$build/quellmar" "$out" "$work"
diff -u "$corpus/ide/findreplacedialog.lfm" "$work/findreplacedialog.lfm" || true
rm -r "$work"
echo "Screenshots in $out/"
