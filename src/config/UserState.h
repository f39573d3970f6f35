#pragma once

#include <QString>
#include <QVariant>

// Choices the window remembers between starts that belong to no configuration
// document: the window's size and place, the switches of its menus. They live in an
// INI file of their own, FolvaneState.ini beside the configuration file in use, so
// the configuration document stays exactly as the user or the program wrote it.
//
// Keys are "group/name" ("window/geometry", "scan/countHardLinksOnce"). Every write
// is saved at once (QSettings writes a temporary file and renames it over the old
// one). A file that cannot be read or written costs only the remembering: value()
// gives the default, setValue() keeps the value for this run.
namespace UserState {

// The file: FolvaneState.ini in the folder of GetConfig()'s file, or none (nothing is
// read or written) when the configuration is the built-in one tied to no file.
QString fileName();

QVariant value(const QString &key, const QVariant &fallback = {});
void setValue(const QString &key, const QVariant &value);

} // namespace UserState
