#pragma once

#include <QDialog>

class QTextBrowser;

// The help page in a window of the program's own, for a desktop with no web browser
// to show it. Links within the page move to their place in it; links to the web go to
// the desktop.
class HelpWindow : public QDialog
{
    Q_OBJECT

public:
    HelpWindow(const QString &page, QWidget *parent);

    QTextBrowser *browser() const { return m_browser; }

    // Shows the one help window on `page`, made on first use and brought to the front
    // afterwards; it is deleted when closed.
    static HelpWindow *showPage(const QString &page, QWidget *parent);

private:
    QTextBrowser *m_browser = nullptr;
};
