# The .debs, made by CPack from the install rules (scripts/package.sh runs it), one
# for each install component (packaging/CMakeLists.txt):
# - folvane-cli_<version>_<arch>.deb: folvane-cli alone, for servers and scripts; its
#   dependencies are Qt Core and the libraries of the scan and the exports, no Qt Gui
#   or Widgets;
# - folvane_<version>_<arch>.deb: the window with its help page, launcher entry,
#   metadata and icons, depending on folvane-cli of the same version.
# Each one's library dependencies are computed by dpkg-shlibdeps from the programs it
# holds rather than listed by hand.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME folvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Folvane developers")
set(CPACK_PACKAGE_CONTACT "${FOLVANE_PACKAGE_MAINTAINER}")
# CPACK_PACKAGE_DESCRIPTION_SUMMARY is left alone: CPack would put it above both
# packages' descriptions. The first line of each description is its summary.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli window)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SOURCE folvane) # the name the changelog gives
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's package depends on folvane-cli of its own version (cpack_add_component
# below).
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME folvane-cli)
set(CPACK_DEBIAN_CLI_DESCRIPTION "fast disk-space scanner for servers and scripts, without a window
folvane-cli walks a folder on many threads at once (as many as the disk
can serve, so a first scan of a disk keeps it busy) and reports what lies
below it: entries, files, folders and bytes, and the folders it could not
read, with names escaped so that none can drive the terminal.

It exports the whole tree or one folder's entries, sorted by any column,
in five formats: HTML, text, CSV, an XML catalog and an Excel workbook,
written without a spreadsheet program. It saves scans as ncdu-compatible
JSON files (compressed on request), reads those of ncdu and gdu, merges
scans of several machines into one tree and compares a scan with an
earlier one to show what grew.

It needs Qt Core only, none of the window's libraries. The window,
with charts and a treemap, is in the package folvane.")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME folvane)
set(CPACK_DEBIAN_WINDOW_DESCRIPTION "disk-space analyzer with a treemap: see which folders and files fill a disk
Folvane scans a folder fast, on many threads at once, and shows where the
space goes: the whole scan as a tree, the current folder as a list, a
chart and a cushion treemap, and its files broken down by age, by size
and by type, with sizes in files and on disk.

Scans can be saved as ncdu-compatible JSON files, opened from ncdu and
gdu, merged from several machines into one tree, and compared with an
earlier scan to show what grew and what is new. Entries can be moved to
the trash or deleted from the lists, safely: one question names them and
their size, links are never followed, no other file system is entered,
and an entry that is no longer what the scan found is left alone. Every
list exports to HTML, text, CSV, an XML catalog or an Excel workbook.

The command-line scanner folvane-cli, in a package of its own, is
installed with it.")
# Nothing here is found by looking at the programs' libraries: Adwaita's icons stand
# in where a desktop names no icon theme, Qt's Wayland plug-in lets the window run
# natively there (it falls back to X11 without it), and xdg-open opens the help page,
# the browser and the file manager.
set(CPACK_DEBIAN_WINDOW_PACKAGE_RECOMMENDS "adwaita-icon-theme, qt6-wayland, xdg-utils")
# Directories the package makes are 0755 whatever the umask of the build.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

include(CPack)
cpack_add_component(cli DISPLAY_NAME "folvane-cli")
cpack_add_component(window DISPLAY_NAME "Folvane" DEPENDS cli)
