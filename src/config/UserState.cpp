/*
 * Keeps the window's remembered choices in an INI file beside the configuration file, with an
 * in-memory table for this run as the fallback. value() looks in the table before the file, so a
 * write that could not be saved is still read back for the rest of the run.
 */
#include "UserState.h"

#include "TConfig.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSettings>

namespace {

// Values of this run: what was written where no file takes it.
QHash<QString, QVariant> &unsaved()
{
    static QHash<QString, QVariant> values;
    return values;
}

} // namespace

namespace UserState {

QString fileName()
{
    const QString config = GetConfig().FileName();
    if (config.isEmpty())
        return {};
    return QFileInfo(config).dir().filePath(QStringLiteral("FolvaneState.ini"));
}

QVariant value(const QString &key, const QVariant &fallback)
{
    if (const auto kept = unsaved().constFind(key); kept != unsaved().constEnd())
        return *kept;
    const QString file = fileName();
    if (file.isEmpty())
        return fallback;
    const QSettings settings(file, QSettings::IniFormat);
    return settings.value(key, fallback);
}

void setValue(const QString &key, const QVariant &value)
{
    const QString file = fileName();
    if (!file.isEmpty()) {
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue(key, value);
        settings.sync();
        // Only a confirmed save drops the kept copy, so later reads go to the file rather than an
        // older value held in memory.
        if (settings.status() == QSettings::NoError) {
            unsaved().remove(key);
            return;
        }
    }
    unsaved().insert(key, value);
}

} // namespace UserState
