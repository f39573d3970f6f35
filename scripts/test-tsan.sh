#!/bin/sh
# Installs what is missing, builds the tests of the code that runs threads with
# ThreadSanitizer (RelWithDebInfo, as it is built for use) into build-tsan/ and runs
# them through CTest: the catalog tests, which scan with several threads; the
# command-line tests, which start folvane-cli to scan; the views and shell tests
# (offscreen), whose windows draw and export on threads of their own. The other rooms
# run on the calling thread. Any report fails
# the run, also one from a folvane-cli a test starts and whose exit status it does
# not look at. Qt's own libraries are not instrumented: a hand-over through them is
# said to the checker with src/files/ThreadHandOff.h, and scripts/tsan.supp is the
# place for a report that lies in them alone, each entry with its reason.
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# FOLVANE_WERROR=ON in the environment makes warnings errors, as in scripts/build.sh.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DFOLVANE_TSAN=ON \
    ${FOLVANE_WERROR:+"-DFOLVANE_WERROR=$FOLVANE_WERROR"}
cmake --build build-tsan --parallel 2 --target catalog_tests folvane-cli cli_tests views_tests shell_tests

# Reports go to files (one per process), so one from a program whose standard error a
# test captures is not lost; they are printed below. The folder is open to all, as
# some tests scan from a child that dropped privileges.
logs="$PWD/build-tsan/tsan-logs"
rm -rf "$logs"
mkdir -p "$logs"
chmod 1777 "$logs"
export LC_ALL=C.UTF-8 TZ=UTC QT_QPA_PLATFORM=offscreen
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:history_size=4:log_path=$logs/tsan:suppressions=$PWD/scripts/tsan.supp"
status=0
ctest --test-dir build-tsan --output-on-failure --parallel 2 -L '^(catalog|cli|views|shell)$' "$@" || status=$?

reports=$(find "$logs" -type f -size +0 | sort)
if [ -n "$reports" ]; then
    for f in $reports; do
        echo "==== ThreadSanitizer report: $f" >&2
        cat "$f" >&2
    done
    echo "test-tsan.sh: ThreadSanitizer reports above" >&2
    [ "$status" -ne 0 ] || status=1
fi
exit "$status"
