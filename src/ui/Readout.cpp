/*
 * Builds a JSON picture of the screen and serves it over a local socket. snapshot goes through
 * every visible top-level window, and describe reports each of its widgets with fields that depend
 * on the widget's type. Every rectangle is in global screen coordinates, written as [x, y, width,
 * height]. listen opens a QLocalServer; each client that connects gets one compact snapshot and is
 * then disconnected.
 */
#include "Readout.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QTreeView>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

// Written as an array, so QRect(10, 20, 30, 40) becomes [10, 20, 30, 40].
void putRect(QJsonObject &o, const QString &key, const QRect &r)
{
    o.insert(key, QJsonArray {r.x(), r.y(), r.width(), r.height()});
}

// Only the corner is mapped from the widget's coordinates to the screen's; the size stays the
// same.
QRect toGlobal(const QWidget *w, const QRect &r)
{
    return QRect(w->mapToGlobal(r.topLeft()), r.size());
}

// Menus and menu bars each find an action's place with their own actionGeometry, so it is passed
// in as a callback. Hidden actions and separators are left out, and "checked" appears only on
// checkable actions.
QJsonArray actions(
    const QWidget *w, const QList<QAction *> &list, const std::function<QRect(QAction *)> &geometry)
{
    QJsonArray out;
    for (QAction *a : list) {
        if (!a->isVisible() || a->isSeparator())
            continue;
        QJsonObject o {
            {u"name"_s, a->objectName()}, {u"text"_s, a->text()}, {u"enabled"_s, a->isEnabled()}};
        if (a->isCheckable())
            o.insert(u"checked"_s, a->isChecked());
        putRect(o, u"rect"_s, toGlobal(w, geometry(a)));
        out.append(o);
    }
    return out;
}

// The rows of a view that are in sight, with their places on the screen.
QJsonArray rowsInSight(const QAbstractItemView *view)
{
    QJsonArray out;
    const QWidget *port = view->viewport();
    const auto *tree = qobject_cast<const QTreeView *>(view);
    // Starts with the row under a point just inside the viewport's top-left corner, which is the
    // first row in sight.
    QModelIndex index = view->indexAt(QPoint(2, 2));
    // The walk stops at the first row starting below the viewport, at an invalid index, or after
    // 500 rows, whichever comes first.
    for (int guard = 0; index.isValid() && guard < 500; ++guard) {
        const QRect r = view->visualRect(index);
        if (r.top() >= port->height())
            break;
        QJsonObject o {
            {u"text"_s, index.data().toString()}, {u"current"_s, index == view->currentIndex()}};
        // Clipped to the viewport, so a row that is only partly in sight reports just its visible
        // part.
        putRect(o, u"rect"_s, toGlobal(port, r.intersected(port->rect())));
        // A table's row: every column, tab-separated.
        if (const int columns = view->model()->columnCount(index.parent()); columns > 1) {
            QStringList cells;
            for (int c = 0; c < columns; ++c)
                cells << index.sibling(index.row(), c).data().toString();
            o.insert(u"line"_s, cells.join(u'\t'));
        }
        out.append(o);
        // A tree steps through expanded children in display order; any other view takes the next
        // row of column 0 under the same parent.
        index = tree ? tree->indexBelow(index) : index.sibling(index.row() + 1, 0);
    }
    return out;
}

// Every widget gets its name, class, visibility, enabled state and focus; "rect" and "seen" are
// added only while it is visible.
QJsonObject describe(const QWidget *w)
{
    QJsonObject o {{u"name"_s, w->objectName()},
        {u"class"_s, QString::fromLatin1(w->metaObject()->className())},
        {u"visible"_s, w->isVisible()}, {u"enabled"_s, w->isEnabled()},
        {u"focus"_s, w->hasFocus()}};
    if (!w->toolTip().isEmpty())
        o.insert(u"toolTip"_s, w->toolTip());
    if (w->isVisible()) {
        putRect(o, u"rect"_s, toGlobal(w, w->rect()));
        // Where a click lands on it: the part its parents and siblings leave in sight.
        putRect(o, u"seen"_s, toGlobal(w, w->visibleRegion().boundingRect()));
    }
    if (auto *label = qobject_cast<const QLabel *>(w)) {
        o.insert(u"text"_s, label->text());
        // How large it is written, and how wide the text runs in that font.
        o.insert(u"fontPixels"_s, QFontInfo(label->font()).pixelSize());
        o.insert(u"textWidth"_s, label->fontMetrics().horizontalAdvance(label->text()));
    } else if (auto *button = qobject_cast<const QAbstractButton *>(w)) {
        o.insert(u"text"_s, button->text());
        if (button->isCheckable())
            o.insert(u"checked"_s, button->isChecked());
    } else if (auto *edit = qobject_cast<const QLineEdit *>(w)) {
        // For any echo mode other than Normal, only the text's length is reported, never the text
        // itself.
        if (edit->echoMode() == QLineEdit::Normal)
            o.insert(u"text"_s, edit->text());
        else
            o.insert(u"length"_s, edit->text().size());
    } else if (auto *combo = qobject_cast<const QComboBox *>(w)) {
        o.insert(u"text"_s, combo->currentText());
        o.insert(u"index"_s, combo->currentIndex());
        o.insert(u"count"_s, combo->count());
        // The popup counts as dropped only when the combo's view sits in a window of its own and
        // that window is visible.
        const QWidget *popup = combo->view()->window();
        o.insert(u"dropped"_s, popup != combo->window() && popup->isVisible());
    } else if (auto *group = qobject_cast<const QGroupBox *>(w)) {
        o.insert(u"text"_s, group->title());
    } else if (auto *bar = qobject_cast<const QScrollBar *>(w)) {
        o.insert(u"value"_s, bar->value());
        o.insert(u"maximum"_s, bar->maximum());
    } else if (auto *menu = qobject_cast<const QMenu *>(w)) {
        o.insert(u"actions"_s,
            actions(w, menu->actions(), [menu](QAction *a) { return menu->actionGeometry(a); }));
    } else if (auto *menuBar = qobject_cast<const QMenuBar *>(w)) {
        o.insert(u"actions"_s, actions(w, menuBar->actions(), [menuBar](QAction *a) {
            return menuBar->actionGeometry(a);
        }));
    }
    // Item views get their visible rows whatever branch above matched, but only while they are on
    // screen.
    if (auto *view = qobject_cast<const QAbstractItemView *>(w); view && w->isVisible())
        o.insert(u"rows"_s, rowsInSight(view));
    return o;
}

// The object name if it has one, else the class name; empty for null.
QString nameOf(const QWidget *w)
{
    if (!w)
        return {};
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                     : w->objectName();
}

} // namespace

QByteArray Readout::snapshot()
{
    QJsonArray windows;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        QJsonObject o = describe(top);
        o.insert(u"title"_s, top->windowTitle());
        o.insert(u"active"_s, top->isActiveWindow());
        o.insert(u"modal"_s, top->isModal());
        // A window id exists only once a native window has been made, and it is written as a
        // decimal string.
        if (top->internalWinId())
            o.insert(u"winId"_s, QString::number(top->internalWinId()));
        // frameGeometry includes the window manager's decoration, unlike "rect" from describe.
        putRect(o, u"frame"_s, top->frameGeometry());
        QJsonArray children;
        // findChildren searches all descendants. A widget in a separate top-level window parented
        // here, such as a dialog, is skipped, because it is listed under its own window.
        for (const QWidget *child : top->findChildren<QWidget *>()) {
            if (child->window() == top)
                children.append(describe(child));
        }
        o.insert(u"widgets"_s, children);
        windows.append(o);
    }
    const QJsonObject all {{u"focus"_s, nameOf(QApplication::focusWidget())},
        {u"active"_s, nameOf(QApplication::activeWindow())},
        {u"popup"_s, nameOf(QApplication::activePopupWidget())},
        {u"modal"_s, nameOf(QApplication::activeModalWidget())},
        {u"platform"_s, QGuiApplication::platformName()}, {u"windows"_s, windows}};
    return QJsonDocument(all).toJson(QJsonDocument::Compact);
}

bool Readout::listen(const QString &path)
{
    m_server = new QLocalServer(this);
    // UserAccessOption limits the socket to the user who runs the panel.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Clears a socket left at the path by an earlier run; otherwise listen could fail.
    QLocalServer::removeServer(path);
    if (!m_server->listen(path))
        return false;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // Empties the queue of pending connections. Each client is deleted once it has
        // disconnected.
        while (QLocalSocket *client = m_server->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            client->write(snapshot());
            client->disconnectFromServer();
        }
    });
    return true;
}
