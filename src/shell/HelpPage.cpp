#include "HelpPage.h"

#include "DesktopApps.h"
#include "HelpWindow.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>

#ifndef FOLVANE_WEB_ADDRESS
#define FOLVANE_WEB_ADDRESS ""
#endif
#ifndef FOLVANE_MAIL_ADDRESS
#define FOLVANE_MAIL_ADDRESS ""
#endif
// The installed data folder as seen from the installed program's folder.
#ifndef FOLVANE_DATA_FROM_BIN
#define FOLVANE_DATA_FROM_BIN "../share/folvane"
#endif

namespace {

UrlOpener &opener()
{
    static UrlOpener replaced;
    return replaced;
}

struct Addresses
{
    QString web;
    QString mail;
};

std::optional<Addresses> &replacedAddresses()
{
    static std::optional<Addresses> replaced;
    return replaced;
}

bool openUrl(const QUrl &url)
{
    if (const UrlOpener &replaced = opener())
        return replaced(url);
    return QDesktopServices::openUrl(url);
}

} // namespace

QString HelpFilePathFrom(const QString &executableDir)
{
    const QDir folder(executableDir);
    QString beside = folder.filePath(QStringLiteral("Help.htm"));
    if (QFileInfo(beside).isFile())
        return beside;
    // An installed program lies in bin/, its page in share/folvane/ beside bin/;
    // found from the program's own folder, so an unpacked package finds its own.
    const QString installed =
        QDir::cleanPath(folder.filePath(QStringLiteral(FOLVANE_DATA_FROM_BIN "/Help.htm")));
    return QFileInfo(installed).isFile() ? installed : beside;
}

QString HelpFilePath()
{
    return HelpFilePathFrom(QCoreApplication::applicationDirPath());
}

bool OpenHelp(QWidget *parent)
{
    const QString path = HelpFilePath();
    // A missing page would only make the browser show its own error page.
    if (!QFileInfo(path).isFile())
        return false;
    // The desktop opens HTML with its default application for it, which may be an
    // editor: the page goes to the desktop only when that is a web browser, to
    // another browser that handles HTML when there is one, else to our own window.
    const DesktopApps apps;
    const QStringList ids = apps.handlers(QStringLiteral("text/html"));
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const std::optional<DesktopEntry> entry = apps.entry(ids[i]);
        if (!entry || !entry->isWebBrowser())
            continue;
        if (i == 0 ? openUrl(QUrl::fromLocalFile(path)) : Launch(*entry, QFile::encodeName(path)))
            return true;
        break;
    }
    HelpWindow::showPage(path, parent);
    return true;
}

QString WebAddress()
{
    if (replacedAddresses())
        return replacedAddresses()->web;
    return QStringLiteral(FOLVANE_WEB_ADDRESS).trimmed();
}

QString MailAddress()
{
    if (replacedAddresses())
        return replacedAddresses()->mail;
    return QStringLiteral(FOLVANE_MAIL_ADDRESS).trimmed();
}

QUrl WebPageUrl()
{
    const QString address = WebAddress();
    // fromUserInput turns "example.org" into an http URL instead of a relative path.
    return address.isEmpty() ? QUrl() : QUrl::fromUserInput(address);
}

QUrl MailUrl()
{
    const QString address = MailAddress();
    return address.isEmpty() ? QUrl() : QUrl(QStringLiteral("mailto:") + address);
}

bool OpenWebPage()
{
    const QUrl url = WebPageUrl();
    return url.isValid() && openUrl(url);
}

bool OpenMailLink()
{
    const QUrl url = MailUrl();
    return url.isValid() && openUrl(url);
}

void SetUrlOpenerForTests(UrlOpener replacement)
{
    opener() = std::move(replacement);
}

void SetMakerAddressesForTests(const QString &web, const QString &mail)
{
    replacedAddresses() = Addresses {web, mail};
}

void ResetMakerAddressesForTests()
{
    replacedAddresses().reset();
}
