#!/bin/sh
# Runs clang-tidy (the checks of .clang-tidy) over the sources of every room of src/,
# with the flags of build/compile_commands.json, one file per core at a time; any
# finding fails the run. Files to check may be named, otherwise all of them are.
set -eu
cd "$(dirname "$0")/.."

tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
if [ -z "$tidy" ]; then
    ./scripts/install-deps.sh
    tidy=$(command -v clang-tidy-14 || command -v clang-tidy)
fi

# The flags come from the build, so it must be configured; no source includes a
# header the build generates (moc's output is compiled on its own).
if [ ! -f build/compile_commands.json ]; then
    ./scripts/install-deps.sh
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON
fi

if [ "$#" -eq 0 ]; then
    set -- $(find src -name '*.cpp' | sort)
fi

# Each file's findings are printed in one piece, so those of two files checked at
# once do not interleave; xargs fails when any file did.
printf '%s\n' "$@" | xargs -P "$(nproc)" -I '{}' sh -c '
    out=$("$0" -p build --quiet --warnings-as-errors="*" "$1" 2>&1) && status=0 || status=$?
    [ -z "$out" ] || printf "%s\n" "$out"
    exit "$status"' "$tidy" '{}'
