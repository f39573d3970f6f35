#!/bin/sh
# Fails when a C++ source of the repository is not laid out as the committed
# .clang-format says, naming the files; `clang-format-14 -i FILE` lays one out.
set -eu
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || true)
if [ -z "$format" ]; then
    ./scripts/install-deps.sh
    format=$(command -v clang-format-14)
fi
unformatted=""
for f in $(git ls-files '*.cpp' '*.h'); do
    if ! "$format" --dry-run --Werror "$f" >/dev/null 2>&1; then
        unformatted="$unformatted $f"
    fi
done
if [ -n "$unformatted" ]; then
    echo "format-check.sh: not laid out as .clang-format says:$unformatted" >&2
    exit 1
fi
