/*
 * A dialog showing one local HTML page in a text browser. showPage keeps at most one instance
 * through a guarded pointer.
 */
#include "HelpWindow.h"

#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

HelpWindow::HelpWindow(const QString &page, QWidget *parent) : QDialog(parent, Qt::Window)
{
    setObjectName(QStringLiteral("HelpWindow"));
    // Deleted when closed, which clears the QPointer in showPage so that the next call makes a new
    // window.
    setAttribute(Qt::WA_DeleteOnClose);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("HelpBrowser"));
    m_browser->setOpenExternalLinks(true);
    m_browser->setSource(QUrl::fromLocalFile(page));
    // Read after setSource, so the page's own title is used when it has one.
    const QString title = m_browser->documentTitle();
    setWindowTitle(title.isEmpty() ? QStringLiteral("Folvane help") : title);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(760, 640);
}

HelpWindow *HelpWindow::showPage(const QString &page, QWidget *parent)
{
    static QPointer<HelpWindow> shown;
    if (!shown)
        shown = new HelpWindow(page, parent);
    else if (shown->m_browser->source() != QUrl::fromLocalFile(page))
        shown->m_browser->setSource(QUrl::fromLocalFile(page));
    shown->show();
    shown->raise();
    shown->activateWindow();
    return shown;
}
