#include "Placement.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

void centreOnParent(QWidget *window)
{
    // Over the window the operator has in front: the one that opened this, whoever owns it.
    const QWidget *parent = QApplication::activeModalWidget();
    if (!parent || parent == window)
        parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    QScreen *screen = parent && parent->isVisible() ? parent->screen() : window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QPoint centre
        = parent && parent->isVisible() ? parent->frameGeometry().center() : area.center();
    // The frame is not known before the window is mapped: the window manager's decoration is
    // the same on every side but the top, which costs a little height at most.
    QRect placed(QPoint(), window->size());
    placed.moveCenter(centre);
    placed.moveRight(std::min(placed.right(), area.right()));
    placed.moveBottom(std::min(placed.bottom(), area.bottom()));
    placed.moveLeft(std::max(placed.left(), area.left()));
    placed.moveTop(std::max(placed.top(), area.top()));
    window->move(placed.topLeft());
}

void keepAbove(QWidget *window, bool above)
{
    if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == above)
        return;
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, above);
    if (QWindow *native = window->windowHandle()) {
        window->overrideWindowFlags(flags);
        native->setFlags(flags);
    } else {
        window->setWindowFlags(flags);
    }
}

void placeBesideParent(QWidget *window)
{
    const QWidget *parent = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    QScreen *screen = parent ? parent->screen() : window->screen();
    if (!parent || !parent->isVisible() || !screen) {
        centreOnParent(window);
        return;
    }
    const QRect area = screen->availableGeometry();
    const QRect beside = parent->frameGeometry();
    // Its frame will be as wide as the parent's.
    const QSize decoration = beside.size() - parent->geometry().size();
    QRect placed(QPoint(), (window->size() + decoration).boundedTo(area.size()));
    placed.moveTop(beside.top());
    if (beside.right() + placed.width() < area.right())
        placed.moveLeft(beside.right() + 1);
    else if (beside.left() - placed.width() > area.left())
        placed.moveRight(beside.left() - 1);
    else
        placed.moveLeft(area.right() - placed.width());
    // The title bar stays in reach.
    placed.moveBottom(std::min(placed.bottom(), area.bottom() - 40));
    placed.moveTop(std::max(placed.top(), area.top()));
    window->resize(placed.size() - decoration);
    window->move(placed.topLeft());
}

void CentreOnShow::watch(QWidget *window)
{
    window->installEventFilter(this);
}

bool CentreOnShow::eventFilter(QObject *watched, QEvent *event)
{
    // The size is settled before the show event, the window is mapped after it.
    if (event->type() == QEvent::Show && watched->isWidgetType())
        centreOnParent(static_cast<QWidget *>(watched));
    return QObject::eventFilter(watched, event);
}
