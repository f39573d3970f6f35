#!/bin/bash
# Checks that two builds of folvane-cli export byte for byte the same: every export
# format, with and without --count-links-once, under a few sort orders, scan files
# written, read back, merged and compared, on the benchmark tree and on a hostile
# tree (names of any bytes, a 300-level chain, symbolic and hard links, a FIFO,
# sparse files, unreadable folders). Prints one line per comparison and
# "N of M identical"; exits 1 when any differ.
#
#   bench/same-exports.sh OLD_CLI NEW_CLI [WORKDIR]
#
# WORKDIR (default $FOLVANE_BENCH_DIR/same) holds the trees, the scan files both
# builds open and the outputs of each (old/ and new/); outputs that differ are kept
# there, identical ones removed. The trees are made once and reused.
#
# Settings (environment):
#   FOLVANE_SAME_TREES   which trees (default "bench hostile")
#   FOLVANE_SAME_ENTRIES entries of the benchmark tree (default 300000)
#   FOLVANE_SAME_FORMATS export formats (default "html text csv xml xlsx")
#   FOLVANE_SAME_KEEP    1: keep the identical outputs as well
#   FOLVANE_MAKE_TREE    the tree generator to use instead of building one
#   FOLVANE_BENCH_DIR, FOLVANE_BENCH_SEED, FOLVANE_BENCH_BUILD as for run.sh
#
# What may differ and is not compared: the time a workbook records as its creation
# and modification (docProps/core.xml), the "timestamp" in a scan file's header (the
# moment it was written), and the seconds in the summary line on standard error.
#
# The clock: the age classes (XML's *AgeRange, 1 day to 1 year) count from the moment
# a run finishes its tree, so an entry whose age crosses a bound between the two
# builds' runs would differ. Hence the benchmark tree is run.sh's (same seed, shape,
# names and sizes) with its times in the five years to 2015 instead of to 2026, and
# the hostile tree's times are set far in the past or future. What is left: the
# folders' access times, which the first scan moves to now (relatime; a scan before
# the comparisons does that), and the entries' birth times, which no one can set:
# both stay in the class "one day" unless a run overlaps 1, 3, 7, 30 or 365 days
# after the tree was made (its .made file has that time).
set -euo pipefail
shopt -s inherit_errexit

usage() { echo "usage: $0 OLD_CLI NEW_CLI [WORKDIR]" >&2; exit 2; }
[ $# -ge 2 ] && [ $# -le 3 ] || usage
die() { echo "same-exports.sh: $*" >&2; exit 2; }
log() { echo ">> $*" >&2; }

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${FOLVANE_BENCH_BUILD:-$ROOT/build-bench}
DIR=${FOLVANE_BENCH_DIR:-/tmp/folvane-bench}
SEED=${FOLVANE_BENCH_SEED:-1}
ENTRIES=${FOLVANE_SAME_ENTRIES:-300000}
TREES=${FOLVANE_SAME_TREES:-bench hostile}
KEEP=${FOLVANE_SAME_KEEP:-0}

OLD=$(realpath "$1")
NEW=$(realpath "$2")
WORK=$(realpath -m "${3:-$DIR/same}")
[ -x "$OLD" ] || die "$1 is not a program"
[ -x "$NEW" ] || die "$2 is not a program"
command -v unzip >/dev/null || die "unzip is missing (the workbooks are compared part by part)"

# Both builds run in the same surroundings: time zone, locale, and a home of their
# own, so no configuration or state of the user's is read or written.
export TZ=UTC LC_ALL=C.UTF-8
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_DATA_HOME=$WORK/home/.local/share
mkdir -p "$WORK/shared" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"

# ---------------------------------------------------------------------------------
# The trees

# The generator as run.sh makes it, unless one is given or already built.
make_tree_program() {
    if [ -n "${FOLVANE_MAKE_TREE:-}" ]; then
        echo "$FOLVANE_MAKE_TREE"
    elif [ -x "$BUILD/bench/folvane-make-tree" ]; then
        echo "$BUILD/bench/folvane-make-tree"
    else
        log "building folvane-make-tree in $BUILD"
        cmake -S "$ROOT" -B "$BUILD" -G Ninja -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
        cmake --build "$BUILD" --target folvane-make-tree >/dev/null
        echo "$BUILD/bench/folvane-make-tree"
    fi
}

# The benchmark tree of run.sh with its times moved back: from 2010 to 2015 instead
# of the five years to 2026, so no age nears a class bound during a run.
BENCH_NOW=1420070400 # 2015-01-01 UTC

bench_tree() {
    local tree=$WORK/tree-$ENTRIES-s$SEED-now$BENCH_NOW
    if [ ! -f "$tree.made" ]; then
        local generator
        generator=$(make_tree_program)
        rm -rf "$tree"
        log "making $tree"
        "$generator" --entries "$ENTRIES" --seed "$SEED" --now "$BENCH_NOW" "$tree" >"$tree.tmp"
        mv "$tree.tmp" "$tree.made"
    fi
    echo "$tree"
}

# The names of the hostile tree, as printf formats (one a line: a trailing "\n" is a
# name that ends in a line break). Each is made as a file and as a folder.
HOSTILE_NAMES='\377\376 not UTF-8
caf\351 latin-1
overlong \300\257 slash
surrogate \355\240\200 half
line\nbreak
ends in a line break\n
\ttab\tinside
"double quotes"
'"'"'single quotes'"'"'
<tag attr="1">a<b>c
a & b &amp; c &#0;
comma,separated,,
 leading blank
trailing blank 
  
\357\273\277opens with U+FEFF
\001\002\037 control bytes
\033[31mescape sequence
delete \177
C1 \302\205 next line
line\342\200\250separator
percent %%s %%n %%d
back\\slash
=1+2 formula
@SUM(A1)
-dash first
]]> cdata end
<?xml version="1.0"?>
{"json": [1, "two"]}
\\u0000 escaped nul
$(echo not run) `here`
*?[glob]
#hash ~tilde
.hidden
...
no-dot
trailing dot.
archive.tar.gz
.bashrc
Case
case
e\314\201 decomposed
\303\251 composed
emoji \360\237\230\200 four bytes
right-to-left \342\200\256txt.exe
zero\342\200\213width
no\302\240break
noncharacters \357\277\276\357\277\277'

# Makes the hostile tree at $1 and, beside it at $2, the files outside it that some of
# its hard links share. Every time stamp is set, far in the past or the future.
make_hostile() {
    local top=$1 outside=$2 name pattern i=0
    [ -d "$top" ] && chmod -R u+rwx "$top"
    rm -rf "$top" "$outside"
    mkdir -p "$top/names" "$top/folders" "$outside"

    # The names, each a file of its own size (its number in the list) and a folder
    # holding one file; command substitution drops trailing line breaks, hence the X.
    while IFS= read -r pattern; do
        i=$((i + 1))
        # shellcheck disable=SC2059 # the line is the format
        name=$(printf -- "${pattern}X")
        name=${name%X}
        head -c "$i" /dev/zero >"$top/names/$name"
        mkdir "$top/folders/$name"
        printf 'inside\n' >"$top/folders/$name/file"
    done <<<"$HOSTILE_NAMES"
    name=$(printf 'L%.0s' $(seq 251)).txt # 255 bytes, the longest a name may be
    printf 'long\n' >"$top/names/$name"

    # A chain of 300 folders with a file at the bottom, made one level at a time.
    (
        cd "$top"
        mkdir deep && cd deep
        for i in $(seq -w 300); do mkdir "level-$i" && cd "level-$i"; done
        printf 'bottom\n' >file
    )

    # Symbolic links: to a file and a folder, a loop of two, one to itself, a dangling
    # one, to the root, to the parent, absolute, and to a hostile name.
    mkdir "$top/links"
    printf 'target\n' >"$top/links/file"
    ln -s file "$top/links/to-file"
    ln -s ../names "$top/links/to-folder"
    ln -s loop-b "$top/links/loop-a"
    ln -s loop-a "$top/links/loop-b"
    ln -s self "$top/links/self"
    ln -s does-not-exist "$top/links/dangling"
    ln -s / "$top/links/to-root"
    ln -s .. "$top/links/to-parent"
    ln -s "$top/links/file" "$top/links/absolute"
    ln -s "$(printf '../names/line\nbreak')" "$top/links/to-line-break"

    # Hard links: two in one folder, three across folders, one to a file outside the
    # tree, a sparse file linked twice, and a second link to a symbolic link.
    mkdir -p "$top/hard/same" "$top/hard/a" "$top/hard/b/c"
    head -c 1000 /dev/zero >"$top/hard/same/one"
    ln "$top/hard/same/one" "$top/hard/same/two"
    head -c 3000 /dev/zero >"$top/hard/a/shared"
    ln "$top/hard/a/shared" "$top/hard/b/shared"
    ln "$top/hard/a/shared" "$top/hard/b/c/again"
    head -c 5000 /dev/zero >"$outside/kept"
    ln "$outside/kept" "$top/hard/outside"
    truncate -s 3G "$top/hard/a/sparse"
    ln "$top/hard/a/sparse" "$top/hard/b/sparse"
    ln -P "$top/links/to-file" "$top/hard/symlink-again"

    # Special files, sparse files, empty ones, and equal sizes and times to tie on.
    mkdir "$top/special" "$top/sparse" "$top/empty" "$top/ties" "$top/times"
    mkfifo "$top/special/fifo"
    mknod "$top/special/null" c 1 3 2>/dev/null || true # root only
    truncate -s 5G "$top/sparse/five-gib"
    truncate -s 1T "$top/sparse/one-tib"
    printf 'x' | dd of="$top/sparse/hole-then-byte" bs=1 seek=1048576 conv=notrunc status=none
    : >"$top/sparse/empty-file"
    for i in 17 3 42 8 25 11 30 1 9 50; do head -c 100 /dev/zero >"$top/ties/tie-$i"; done

    # Everything far in the past, then a few times at the edges.
    find "$top" "$outside" -exec touch -h -d '2001-02-03 04:05:06.123456789 UTC' {} +
    for stamp in '1960-06-01 UTC' '1970-01-01 00:00:00 UTC' '1999-12-31 23:59:59.999999999 UTC' \
        '2038-01-19 03:14:08 UTC' '2100-01-01 UTC'; do
        name=$top/times/$(echo "$stamp" | tr ' :' '_-')
        printf '%s\n' "$stamp" >"$name"
        touch -d "$stamp" "$name"
    done
    touch -h -d '2001-02-03 04:05:06.123456789 UTC' "$top/times"

    # A folder that cannot be listed and one whose entries cannot be looked at.
    mkdir "$top/locked" "$top/unsearchable"
    printf 'hidden\n' >"$top/locked/file"
    printf 'hidden\n' >"$top/unsearchable/file"
    touch -d '2001-02-03 04:05:06 UTC' "$top/locked" "$top/locked/file" "$top/unsearchable" \
        "$top/unsearchable/file"
    chmod 000 "$top/locked"
    chmod 644 "$top/unsearchable"
    touch -d '2001-02-03 04:05:06 UTC' "$top" # made to hold all of the above
}

hostile_tree() {
    local tree=$WORK/hostile
    if [ ! -f "$tree.made" ]; then
        log "making $tree"
        make_hostile "$tree" "$WORK/outside"
        { find "$tree" -mindepth 1 2>/dev/null || true; } | wc -l >"$tree.made" # entries made
    fi
    [ "$(id -u)" -ne 0 ] || log "note: as root the locked and unsearchable folders are read all the same"
    echo "$tree"
}

# ---------------------------------------------------------------------------------
# The runs and their comparison

SAME=0
TOTAL=0
REFUSED=0
LATER=()

# The bytes about OFFSET in FILE, on one line, control bytes made visible.
show_bytes() {
    printf '    %s: ' "$3"
    dd if="$1" bs=1 skip=$(($2 > 60 ? $2 - 61 : 0)) count=140 status=none | cat -v | tr '\n' ' '
    echo
}

# Compares two export files; prints nothing when alike, else the first difference.
differ_files() {
    local a=$1 b=$2 where offset
    [ -e "$a" ] || [ -e "$b" ] || return 0
    [ -e "$a" ] || { echo "only the new build wrote $(basename "$b")"; return; }
    [ -e "$b" ] || { echo "only the old build wrote $(basename "$a")"; return; }
    cmp -s "$a" "$b" && return 0
    where=$(cmp "$a" "$b" 2>&1 | head -1 | sed 's/.*differ: //;s/.*EOF on [^ ]*/end of file/') || true
    echo "$where (sizes $(stat -c %s "$a") and $(stat -c %s "$b"))"
    offset=$(echo "$where" | sed -nE 's/^byte ([0-9]+).*/\1/p;s/.*after byte ([0-9]+).*/\1/p' | head -1)
    if [ -n "$offset" ]; then
        show_bytes "$a" "$offset" old
        show_bytes "$b" "$offset" new
    fi
}

# A workbook is a zip archive: the same parts in the same order, each part alike
# but for the times of docProps/core.xml.
differ_workbooks() {
    local a=$1 b=$2 part problem
    [ -e "$a" ] && [ -e "$b" ] || { differ_files "$a" "$b"; return; }
    rm -rf "$a.parts" "$b.parts"
    unzip -q "$a" -d "$a.parts" && unzip -q "$b" -d "$b.parts" || { echo "cannot unzip"; return; }
    if [ "$(unzip -Z1 "$a")" != "$(unzip -Z1 "$b")" ]; then
        echo "the parts differ: $(unzip -Z1 "$a" | tr '\n' ' ') against $(unzip -Z1 "$b" | tr '\n' ' ')"
        return
    fi
    for part in "$a.parts/docProps/core.xml" "$b.parts/docProps/core.xml"; do
        [ -f "$part" ] && sed -i -E 's#(<dcterms:(created|modified)[^>]*>)[^<]*#\1#g' "$part"
    done
    while IFS= read -r part; do
        problem=$(differ_files "$a.parts/$part" "$b.parts/$part")
        [ -z "$problem" ] || { echo "$part: $problem"; break; }
    done < <(unzip -Z1 "$a")
    rm -rf "$a.parts" "$b.parts"
}

# A scan file's header holds the moment it was written.
untimed_scan_file() {
    sed -E '1s/"timestamp":[0-9]+/"timestamp":0/' "$1" >"$1.untimed"
}

differ_scan_files() {
    local a=$1 b=$2
    [ -e "$a" ] && [ -e "$b" ] || { differ_files "$a" "$b"; return; }
    untimed_scan_file "$a"
    untimed_scan_file "$b"
    differ_files "$a.untimed" "$b.untimed"
    rm -f "$a.untimed" "$b.untimed"
}

# What a run said on standard error, but for the seconds it took.
untimed_messages() {
    sed -E 's/ in [0-9]+\.[0-9]+ s$/ in * s/' "$1"
}

# pair NAME ARGS...: runs both builds with ARGS in their own folders (old/, new/), so
# a relative name there is each build's own file. The export file NAME (when ARGS
# write one: --output NAME), standard output, the exit status and the messages are
# compared.
pair() {
    local name=$1 side cli status problem=""
    shift
    for side in old new; do
        [ $side = old ] && cli=$OLD || cli=$NEW
        mkdir -p "$WORK/$side"
        status=0
        (cd "$WORK/$side" && "$cli" "$@" >"$name.stdout" 2>"$name.stderr") || status=$?
        echo "$status" >"$WORK/$side/$name.status"
    done
    local a=$WORK/old/$name b=$WORK/new/$name
    case $name in
        *.xlsx) problem=$(differ_workbooks "$a" "$b") ;;
        *.json) problem=$(differ_scan_files "$a" "$b") ;;
        *) problem=$(differ_files "$a" "$b") ;;
    esac
    [ -n "$problem" ] || problem=$(differ_files "$a.stdout" "$b.stdout")
    if [ -z "$problem" ] && [ "$(cat "$a.status")" != "$(cat "$b.status")" ]; then
        problem="exit status $(cat "$a.status") and $(cat "$b.status")"
    fi
    if [ -z "$problem" ] && ! cmp -s <(untimed_messages "$a.stderr") <(untimed_messages "$b.stderr"); then
        problem="messages: $(untimed_messages "$a.stderr" | head -1) / $(untimed_messages "$b.stderr" | head -1)"
    fi
    # Alike, but nothing exported: said on the line and in the summary, as such a
    # comparison shows no more than that both builds refuse alike.
    local status_a note=""
    status_a=$(cat "$a.status")
    if [ "$status_a" != 0 ] && [ "$status_a" != 3 ]; then
        note=" (no export: both builds end with exit status $status_a: $(head -1 "$a.stderr"))"
    fi
    TOTAL=$((TOTAL + 1))
    if [ -z "$problem" ]; then
        SAME=$((SAME + 1))
        [ -z "$note" ] || REFUSED=$((REFUSED + 1))
        printf 'same     %s%s\n' "$name" "$note"
        if [ "$KEEP" != 1 ]; then
            rm -f "$a".* "$b".*
            # Scan files are read by later runs; they go with the tree's other outputs.
            case $name in *.json) LATER+=("$a" "$b") ;; *) rm -f "$a" "$b" ;; esac
        fi
    else
        printf 'DIFFERS  %s: %s\n' "$name" "$problem"
    fi
}

# pair, writing the export to NAME.
export_pair() {
    local name=$1
    shift
    pair "$name" "$@" --output "$name"
}

# An earlier scan made up from a scan file: every seventh size doubled and one more
# byte, every seventh from the third halved, every eleventh entry under another name
# (so it is removed and its own name new). One entry a line after the header; the top
# (line 2) is left alone.
made_up_earlier_scan() {
    awk 'NR > 2 && NR % 7 == 0 && match($0, /"asize":[0-9]+/) {
             n = substr($0, RSTART + 8, RLENGTH - 8); $0 = substr($0, 1, RSTART + 7) sprintf("%.0f", 2 * n + 1) substr($0, RSTART + RLENGTH) }
         NR > 2 && NR % 7 == 3 && match($0, /"asize":[0-9]+/) {
             n = substr($0, RSTART + 8, RLENGTH - 8); $0 = substr($0, 1, RSTART + 7) sprintf("%.0f", int(n / 2)) substr($0, RSTART + RLENGTH) }
         NR > 2 && NR % 11 == 0 { sub(/"name":"/, "\"name\":\"earlier-") }
         { print }' "$1" >"$2"
}

FORMATS=${FOLVANE_SAME_FORMATS:-html text csv xml xlsx}
# Sort column and its option, if any.
SORTS=("File Name|" "File Size|--descending" "Write Time|--mixed")

run_tree() {
    local label=$1 tree=$2 config=$WORK/shared/all-columns.xml
    local base=$WORK/shared/$label.json earlier=$WORK/shared/$label-earlier.json
    local format links sort column order slug
    set -- --quiet --config "$config"

    # A first scan moves the folders' access times to now (relatime does once a day):
    # after it, every scan sees the same times.
    "$OLD" "$@" "$tree" || [ $? -eq 3 ]
    # One scan both builds open, and an earlier state of it for merges and comparisons.
    "$OLD" "$@" --format ncdu --output "$base" "$tree" || [ $? -eq 3 ]
    made_up_earlier_scan "$base" "$earlier"

    # Every format, with and without --count-links-once, in a few orders, of the scan
    # file both open.
    for format in $FORMATS; do
        for links in "" --count-links-once; do
            for sort in "${SORTS[@]}"; do
                column=${sort%%|*}
                order=${sort#*|}
                slug=$(echo "$column$order" | tr 'A-Z ' 'a-z-')${links:+-links-once}
                # shellcheck disable=SC2086 # no option is left as an empty word
                export_pair "$label-open-$slug.$format" "$@" --from "$base" $links \
                    --sort "$column" $order --format "$format"
            done
        done
    done
    export_pair "$label-open-folder-list.csv" "$@" --from "$base" --list folder --format csv
    pair "$label-open-to-stdout.text" "$@" --from "$base" --format text

    # Direct scans of the tree, in every format.
    for format in $FORMATS; do
        export_pair "$label-scan.$format" "$@" --format "$format" "$tree"
    done
    export_pair "$label-scan-links-once.csv" "$@" --count-links-once --format csv "$tree"
    export_pair "$label-scan-one-thread.csv" "$@" --threads 1 --format csv "$tree"
    # Many ties (equal times): the order among them must not depend on the threads.
    export_pair "$label-scan-write-time--mixed.csv" "$@" --sort "Write Time" --mixed --format csv "$tree"

    # Scan files: written by each build, read back by it and saved and exported again,
    # merged, compared.
    export_pair "$label-scan.json" "$@" --format ncdu "$tree"
    export_pair "$label-resaved.json" "$@" --from "$base" --format ncdu
    export_pair "$label-resaved-read.csv" "$@" --from "$label-resaved.json" --format csv
    export_pair "$label-merged.json" "$@" --from "$base" --from "$earlier" --format ncdu
    export_pair "$label-merged.csv" "$@" --from "$base" --from "$earlier" --format csv
    export_pair "$label-merged-links-once.csv" "$@" --from "$base" --from "$earlier" --count-links-once --format csv
    export_pair "$label-merged-read-links-once.csv" "$@" --from "$label-merged.json" --count-links-once --format csv
    export_pair "$label-compared.json" "$@" --from "$base" --compare "$earlier" --format ncdu
    export_pair "$label-compared-read.csv" "$@" --from "$label-compared.json" --format csv
    for format in $FORMATS; do
        export_pair "$label-compared.$format" "$@" --from "$base" --compare "$earlier" --format "$format"
    done
    export_pair "$label-compared-links-once.csv" "$@" --from "$base" --compare "$earlier" \
        --count-links-once --sort "Size Change" --format csv
    export_pair "$label-compared-hide-removed.csv" "$@" --from "$base" --compare "$earlier" \
        --hide-removed --format csv
    [ "${#LATER[@]}" -eq 0 ] || rm -f "${LATER[@]}"
    LATER=()
}

# The configuration: the built-in one as the old build writes it, with every column
# shown (those a comparison fills as well).
if [ ! -f "$WORK/shared/all-columns.xml" ]; then
    mkdir -p "$WORK/shared/empty"
    "$OLD" --quiet --config "$WORK/shared/built-in.xml" "$WORK/shared/empty"
    columns='<node Name="Disk Usage" Visible="True" Index="15" DefaultExport="True" Width="84" ReadOnly="True" Align="right"/>'
    columns+='<node Name="Size Change" Visible="True" Index="16" DefaultExport="True" Width="100" ReadOnly="True" Align="right"/>'
    columns+='<node Name="Change" Visible="True" Index="17" DefaultExport="True" Width="100" ReadOnly="True" Align="left"/>'
    sed -e 's/Visible="False"/Visible="True"/g' -e "s#</nodes>#$columns</nodes>#" \
        "$WORK/shared/built-in.xml" >"$WORK/shared/all-columns.xml"
fi

START=$(date +%s)
rm -rf "$WORK/old" "$WORK/new"
echo "old: $OLD"
echo "new: $NEW"
for label in $TREES; do
    case $label in
        bench) tree=$(bench_tree) ;;
        hostile) tree=$(hostile_tree) ;;
        *) die "no tree \"$label\" (bench, hostile)" ;;
    esac
    echo "tree $label: $tree"
    run_tree "$label" "$tree"
done
summary="$SAME of $TOTAL identical"
[ "$REFUSED" -eq 0 ] || summary+=" ($REFUSED of them without an export: both builds refused alike)"
echo "$summary, in $(($(date +%s) - START)) s"
[ "$SAME" -eq "$TOTAL" ] || { echo "differing outputs kept in $WORK/old and $WORK/new"; exit 1; }
