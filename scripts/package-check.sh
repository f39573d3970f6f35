#!/bin/sh
# Builds the two .debs (scripts/package.sh, from the build folder given, if any) and
# checks them as a machine that installs them would meet them: each unpacked into a
# temporary root of its own holds every file it promises and nothing of the other;
# folvane-cli's package, alone, needs no window library (neither its dependencies
# nor `ldd` of its program name Qt Gui or Widgets), and its folvane-cli prints the
# packages' version and scans a folder, keeping its configuration in the user's
# folder; the window's package depends on folvane-cli of its version;
# desktop-file-validate, appstreamcli and lintian find no error in the launcher
# entry, the metadata and the packages (lintian's warnings are printed).
set -eu
cd "$(dirname "$0")/.."
debs=$(./scripts/package.sh "$@")
cli_deb=$(printf '%s\n' "$debs" | grep '/folvane-cli_[^/]*\.deb$')
window_deb=$(printf '%s\n' "$debs" | grep '/folvane_[^/]*\.deb$')
echo "package-check.sh: checking $cli_deb and $window_deb" >&2

work=$(mktemp -d "${TMPDIR:-/tmp}/folvane-package.XXXXXX")
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT INT TERM
cli_root="$work/cli"
root="$work/window"
dpkg-deb -x "$cli_deb" "$cli_root"
dpkg-deb -x "$window_deb" "$root"
version=$(dpkg-deb -f "$window_deb" Version)

status=0
fail() {
    echo "package-check.sh: $*" >&2
    status=1
}

[ "$(dpkg-deb -f "$cli_deb" Version)" = "$version" ] || fail "the two packages give different versions"
# Every file of each package, and nothing more.
expect_files() {
    unpacked="$1"
    shift
    for f in "$@"; do
        [ -s "$unpacked$f" ] || fail "missing or empty: $f"
    done
}
expect_files "$cli_root" /usr/bin/folvane-cli /usr/share/man/man1/folvane-cli.1.gz \
    /usr/share/doc/folvane-cli/copyright /usr/share/doc/folvane-cli/changelog.gz
extra=$(cd "$cli_root" && find . -type f | sed 's/^\.//' | grep -v -x -e /usr/bin/folvane-cli \
    -e /usr/share/man/man1/folvane-cli.1.gz -e /usr/share/doc/folvane-cli/copyright \
    -e /usr/share/doc/folvane-cli/changelog.gz || true)
[ -z "$extra" ] || fail "folvane-cli's package holds more than folvane-cli: $extra"
[ ! -e "$root/usr/bin/folvane-cli" ] || fail "the window's package holds folvane-cli as well"

# The launcher entry names the program's desktop name; the metadata and icons go by it.
set -- "$root"/usr/share/applications/*.desktop
[ "$#" -eq 1 ] && [ -f "$1" ] || fail "not one launcher entry in /usr/share/applications: $*"
desktop="$1"
id=$(basename "$desktop" .desktop)
metainfo="$root/usr/share/metainfo/$id.metainfo.xml"
expect_files "$root" /usr/bin/folvane /usr/share/folvane/Help.htm \
    "/usr/share/metainfo/$id.metainfo.xml" "/usr/share/icons/hicolor/scalable/apps/$id.svg" \
    /usr/share/man/man1/folvane.1.gz /usr/share/doc/folvane/copyright /usr/share/doc/folvane/changelog.gz
for size in 16 22 24 32 48 64 128 256; do
    png="$root/usr/share/icons/hicolor/${size}x$size/apps/$id.png"
    file "$png" | grep -q "PNG image data, $size x $size," || fail "not a $size x $size PNG: $png"
done
grep -qx "Exec=folvane %f" "$desktop" || fail "the launcher entry does not pass a folder to folvane"
# Listing inode/directory would make Folvane the folders' default on a desktop that names none.
! grep -q "^MimeType=.*inode/directory" "$desktop" || fail "the launcher entry claims folders"
grep -q "version=\"$version\"" "$metainfo" || fail "the metadata does not name release $version"
for page in "$root/usr/share/man/man1/folvane.1.gz" "$cli_root/usr/share/man/man1/folvane-cli.1.gz"; do
    LC_ALL=C.UTF-8 man --warnings -l "$page" >/dev/null 2>"$work/man.err" && [ ! -s "$work/man.err" ] \
        || fail "manual page $(basename "$page" .gz): $(cat "$work/man.err")"
done

# The dependencies: the window's package pulls in folvane-cli of its own version;
# folvane-cli's names no library of the window, nor does its program load one.
dpkg-deb -f "$window_deb" Depends | grep -q "folvane-cli (= $version)" \
    || fail "folvane does not depend on folvane-cli (= $version): $(dpkg-deb -f "$window_deb" Depends)"
cli_depends=$(dpkg-deb -f "$cli_deb" Depends)
echo "package-check.sh: folvane-cli depends on: $cli_depends" >&2
if printf '%s\n' "$cli_depends" | grep -q -i -e 'qt6gui' -e 'qt6widgets' -e 'qt6charts' -e 'libgl' -e 'libx11'; then
    fail "folvane-cli's package depends on a window library: $cli_depends"
fi
cli="$cli_root/usr/bin/folvane-cli"
ldd "$cli" >"$work/ldd" 2>&1 || fail "ldd $cli: $(cat "$work/ldd")"
if grep -q -e 'libQt6Gui' -e 'libQt6Widgets' -e 'libQt6Charts' "$work/ldd"; then
    fail "folvane-cli loads a window library: $(grep -e Gui -e Widgets -e Charts "$work/ldd")"
fi

# The unpacked programs run with Debian's libraries. The trees are made read-only, as
# an installed program's folder is to its user: the configuration goes to the
# user's folder, and nothing is written into the tree. folvane-cli runs from its own
# package's tree, with nothing of the window's beside it.
chmod -R a-w "$cli_root" "$root"
[ "$("$cli" --version)" = "folvane-cli $version" ] || fail "folvane-cli --version does not say $version"
mkdir -p "$work/folder/sub" "$work/home"
head -c 1000 /dev/zero >"$work/folder/a"
head -c 234 /dev/zero >"$work/folder/sub/b"
if HOME="$work/home" XDG_CONFIG_HOME='' "$cli" --format csv --output "$work/scan.csv" "$work/folder" \
    2>"$work/scan.err"; then
    grep -q "^Scanned 3 entries (2 files, 1 folders), 1234 bytes" "$work/scan.err" \
        || fail "folvane-cli's summary: $(cat "$work/scan.err")"
    grep -q "sub" "$work/scan.csv" || fail "folvane-cli's export lacks the folder: $(cat "$work/scan.csv")"
    [ -f "$work/home/.config/Folvane/FolvaneConfig.xml" ] \
        || fail "folvane-cli kept its configuration elsewhere than the user's folder"
else
    fail "folvane-cli could not scan a folder: $(cat "$work/scan.err")"
fi

desktop-file-validate "$desktop" || fail "desktop-file-validate: $desktop"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate: $metainfo"
# lintian refuses nothing as root but says so; its warnings are shown, its errors fail.
for deb in "$cli_deb" "$window_deb"; do
    lintian --fail-on error --display-info "$deb" || fail "lintian found errors in $deb"
done

[ "$status" -eq 0 ] && echo "package-check.sh: $cli_deb and $window_deb passed" >&2
exit "$status"
