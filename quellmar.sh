#!/bin/sh
# Sets up a Debian 12 machine for Quellmar, builds it and starts it or tests it.
#   ./quellmar.sh run [FILE]   install what is missing, build, start the program
#                              (on FILE, a form file, when given)
#   ./quellmar.sh test   install what is missing, build, run every test headless
set -eu

action=${1:-run}
[ $# -gt 0 ] && shift
# The program's arguments name files from where the script was started; an
# option's value (--encoding windows-1251) is passed as it is.
if [ "$action" = run ]; then
    for argument in "$@"; do
        shift
        case $argument in
        -* | /*) set -- "$@" "$argument" ;;
        *) if [ -e "$argument" ]; then set -- "$@" "$PWD/$argument"; else set -- "$@" "$argument"; fi ;;
        esac
    done
fi
cd "$(dirname "$0")"

# Fonts matter: without one, Qt measures text wrongly and says nothing.
packages="cmake g++ make qt6-base-dev libxkbcommon-dev libtomlplusplus-dev fonts-dejavu-core fonts-liberation"
# The tests read real form files that no one here wrote: Lazarus's own.
# The test command also keeps the code in one style.
[ "$action" = test ] && packages="$packages lazarus-src-2.2 clang-format"

missing=""
for package in $packages; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
        missing="$missing $package"
done
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
fi

jobs=$(nproc 2>/dev/null || echo 2)
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"

case "$action" in
run)
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
    cmake --build build -j "$jobs" --target quellmar
    exec ./build/quellmar "$@"
    ;;
test)
    # Nothing may be left for clang-format to change (.clang-format has the style).
    if ! find src tests bench \( -name '*.cpp' -o -name '*.h' \) -print0 |
        xargs -0 clang-format --dry-run --Werror; then
        echo "Unformatted code: run clang-format -i on the files named above." >&2
        exit 1
    fi
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON
    cmake --build build -j "$jobs"
    ctest --test-dir build --output-on-failure -j "$jobs"
    # The same tests once more under AddressSanitizer, UndefinedBehaviorSanitizer
    # and LeakSanitizer.
    cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DQUELLMAR_SANITIZE=ON -DQUELLMAR_BENCHMARK=OFF
    cmake --build build-sanitize -j "$jobs"
    ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$(pwd)/tests/lsan.supp:print_suppressions=0" \
        UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
    ;;
*)
    echo "usage: $0 run [FILE] | test" >&2
    exit 2
    ;;
esac
