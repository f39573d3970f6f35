#!/bin/bash
# Peak memory of merging many small scan files (folvane-cli --from A --from B ...),
# against a scan of the same entries and against one scan file holding them all: a
# merge should cost what its entries cost, whatever the number of files. Prints a
# Markdown report and keeps it as bench/results/<date>-<time>-merge.md. See
# bench/README.md ("Merging small scan files").
#
# Settings (environment): FOLVANE_BENCH_DIR, FOLVANE_BENCH_BUILD as for run.sh;
# FOLVANE_BENCH_MERGE_FILES numbers of files merged (default "100 300");
# FOLVANE_BENCH_MERGE_ENTRIES entries of each file, its top folder and its files
# (default 4); FOLVANE_BENCH_ROUNDS runs of each (default 3, the median is given).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${FOLVANE_BENCH_BUILD:-$ROOT/build-bench}
DIR=${FOLVANE_BENCH_DIR:-/tmp/folvane-bench}
COUNTS=${FOLVANE_BENCH_MERGE_FILES:-100 300}
ENTRIES=${FOLVANE_BENCH_MERGE_ENTRIES:-4}
ROUNDS=${FOLVANE_BENCH_ROUNDS:-3}

log() { echo ">> $*" >&2; }

if [ -z "${FOLVANE_BENCH_BUILD:-}" ]; then
    log "building Release in $BUILD"
    cmake -S "$ROOT" -B "$BUILD" -G Ninja -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$BUILD" --target folvane-cli --parallel 2 >/dev/null
fi
CLI=$BUILD/src/cli/folvane-cli

median() { sort -n | awk '{v[NR] = $1} END {if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
# Median peak KiB of ROUNDS runs of a command; a run that fails stops the bench.
peak() {
    local peaks=""
    for _ in $(seq "$ROUNDS"); do
        /usr/bin/time -f '%M' -o "$work/time.txt" "$@" >/dev/null 2>"$work/err.txt" \
            || { cat "$work/err.txt" >&2; exit 1; }
        peaks+="$(cat "$work/time.txt")"$'\n'
    done
    printf '%s' "$peaks" | median
}

row() { # name, what, entries, command...
    local name=$1 what=$2 entries=$3
    shift 3
    log "$name"
    local kib
    kib=$(peak "$@")
    printf '| %s | %s | %s | %s | %.1f |\n' "$name" "$what" "$entries" "$kib" \
        "$(awk -v p="$kib" 'BEGIN {print p / 1024}')"
}

work=$DIR/merge
rm -rf "$work"
mkdir -p "$work"

report=$(
    echo "# Merging small scan files"
    echo
    echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $ROUNDS runs (median), peak resident memory"
    echo "(/usr/bin/time's %M). Each file is one folder of $ENTRIES entries (the folder and its files),"
    echo "saved by folvane-cli; every run writes the tree it made as a scan file to /dev/null."
    echo
    echo "| run | what | entries | peak KiB | peak MiB |"
    echo "|---|---|---|---|---|"
    for count in $COUNTS; do
        tree=$work/tree-$count
        files=$work/files-$count
        mkdir -p "$tree" "$files"
        from=()
        for i in $(seq -w 1 "$count"); do
            mkdir "$tree/d$i"
            for f in $(seq 2 "$ENTRIES"); do
                printf '%*s' "$f" '' >"$tree/d$i/f$f"
            done
            "$CLI" --quiet --format ncdu --output "$files/d$i.json" "$tree/d$i"
            from+=(--from "$files/d$i.json")
        done
        "$CLI" --quiet --format ncdu --output "$work/all-$count.json" "$tree"
        all=$((count * ENTRIES + 1))
        row "scan" "folvane-cli --format ncdu TREE ($count folders)" "$all" \
            "$CLI" --quiet --format ncdu "$tree"
        row "open one file" "folvane-cli --from ALL.json --format ncdu (the same scan saved)" "$all" \
            "$CLI" --quiet --format ncdu --from "$work/all-$count.json"
        row "merge $count files" "folvane-cli --from d001.json ... --from d$count.json --format ncdu" "$all" \
            "$CLI" --quiet --format ncdu "${from[@]}"
    done
)
rm -rf "$work" # made again by the next run
echo "$report"
mkdir -p "$ROOT/bench/results"
echo "$report" >"$ROOT/bench/results/$(date -u +%Y-%m-%d-%H%M)-merge.md"
