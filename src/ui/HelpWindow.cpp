/*
 * Shows a local HTML help file in a separate top-level window that holds a single text browser
 * filling it.
 */
#include "HelpWindow.h"

#include "Placement.h"

#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

HelpWindow::HelpWindow(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(u"HelpWindow"_s);
    setWindowTitle(u"VEQ Orbisel Help"_s);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(u"helpText"_s);
    m_browser->setOpenExternalLinks(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(640, 720);
}

void HelpWindow::showFile(const QString &path)
{
    m_browser->setSource(QUrl::fromLocalFile(path));
    // Opened the first time beside the panel, all of it on the screen.
    if (!m_placed) {
        m_placed = true;
        // On first use the default 640 by 720 is cut to nine tenths of the screen's available
        // area: with 1366 by 728 available, it becomes 640 by 655.
        if (const QScreen *s = screen())
            resize(size().boundedTo(s->availableGeometry().size() * 9 / 10));
        placeBesideParent(this);
    }
    show();
    raise();
    activateWindow();
}
