// The main window's display panels: made, rendered, their menu and the keys that move between
// them.

#include "MainWindow.h"
#include "PanelWidget.h"
#include "Twips.h"
#include "model/Variables.h"
#include "panel/MainWindowForm.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Panels made in one turn of the event loop: at least these, then more while the turn is short.
constexpr int kPanelsMadeAtLeast = 4;
constexpr int kPanelMakingMs = 4;

} // namespace

PanelWidget *MainWindow::makePanel(int i)
{
    auto *w = new PanelWidget(i, m_holder);
    // Each event goes to the form, then the window shows what the form made of it.
    auto forward = [this, w](auto handler) {
        return [this, w, handler] {
            handler();
            w->forgetRendered();
            refresh();
        };
    };
    connect(w, &PanelWidget::presetClicked, this, [this, i, w](bool byKey) {
        m_form.board.onStandByClicked(i);
        w->forgetRendered();
        refresh();
        // The list takes the focus, by mouse as by key: the keys then work the list, and the
        // next key press can never reach a TAKE that had the focus before.
        if (w->sourceList->isVisible())
            w->sourceList->setFocus(byKey ? Qt::OtherFocusReason : Qt::MouseFocusReason);
    });
    connect(w, &PanelWidget::frameClicked, this, forward([this] { m_form.board.closeOpenList(); }));
    connect(w, &PanelWidget::currentInputClicked, this,
        forward([this] { m_form.board.closeOpenList(); }));
    connect(
        w, &PanelWidget::headingClicked, this, forward([this] { m_form.board.closeOpenList(); }));
    connect(w, &PanelWidget::presetHeadingClicked, this,
        forward([this] { m_form.board.closeOpenList(); }));
    connect(w, &PanelWidget::listLostFocus, this,
        forward([this, i] { m_form.board.onSourceListFocusLost(i); }));
    connect(w, &PanelWidget::lockKey, this, [this, i] { lockPanel(i); });
    connect(w, &PanelWidget::takeBackKey, this, [this, i] { takeBackByKey(i); });
    connect(w, &PanelWidget::moveWanted, this, [this, i](int dx, int dy) { moveFocus(i, dx, dy); });
    connect(w, &PanelWidget::menuWanted, this,
        [this, i](const QPoint &where, bool byKey) { showPanelMenu(i, where, byKey); });
    connect(
        w, &PanelWidget::takePressed, this, forward([this, i] { m_form.board.onTakePressed(i); }));
    connect(
        w, &PanelWidget::takeClicked, this, forward([this, i] { m_form.board.onTakeClicked(i); }));
    // The entry chosen is named by its place among those in sight: the filter knows which of
    // the list's entries that is.
    connect(w, &PanelWidget::sourceChosen, this, [this, i, w](int shown) {
        m_filter.choose(i, shown);
        w->forgetRendered();
        refresh();
    });
    connect(w, &PanelWidget::filterTyped, this, [this, i](const QString &text) {
        m_filter.type(i, text);
        refresh();
    });
    connect(w, &PanelWidget::filterBackspace, this, [this, i] {
        m_filter.backspace(i);
        refresh();
    });
    connect(w, &PanelWidget::filterEscape, this, [this, i] {
        m_filter.escape(i);
        refresh();
    });
    connect(w, &PanelWidget::listDropped, this, [this, i] {
        m_filter.reset(i);
        refresh();
    });
    // Queued: a click or Enter closes the drop-down before it reports the entry chosen, which
    // is named by its place among those in sight until then.
    connect(
        w, &PanelWidget::listClosedUp, this,
        [this, i] {
            m_filter.reset(i);
            refresh();
        },
        Qt::QueuedConnection);
    return w;
}

void MainWindow::showPanelMenu(int i, const QPoint &where, bool byKey)
{
    const PanelBoard::PanelMenu items = m_form.board.panelMenu(i);
    QMenu menu(this);
    menu.setObjectName(u"mnuPanel"_s);
    const auto add = [&menu](const MenuItem &item, const QString &name, const QString &key) {
        QAction *a = menu.addAction(item.caption + u'\t' + key);
        a->setObjectName(name);
        a->setEnabled(item.enabled);
        return a;
    };
    QAction *lock = add(items.lock, u"mnuLockPanel"_s, u"Ctrl+L"_s);
    lock->setCheckable(true);
    lock->setChecked(items.lock.checked);
    QAction *back = add(items.takeBack, u"mnuTakeBack"_s, u"Ctrl+Z"_s);
    QAction *chosen = menu.exec(where);
    // The menu waited for the operator; the panel may have gone meanwhile.
    if (!chosen || !panel(i))
        return;
    if (chosen == lock) {
        lockPanel(i);
        return;
    }
    if (chosen == back) {
        if (byKey) {
            takeBackByKey(i);
            return;
        }
        m_form.board.onTakeBackClicked(i, true);
    }
    panel(i)->forgetRendered();
    refresh();
}

void MainWindow::lockPanel(int i)
{
    PanelWidget *w = panel(i);
    // The window's focus, also while the context menu holds it for a moment.
    const bool keysHere = w && focusWidget() && w->isAncestorOf(focusWidget());
    m_form.board.onLockClicked(i);
    if (!w)
        return;
    w->forgetRendered();
    refresh();
    // A locked TAKE takes no focus, and the list it closed has none either: the keys stay on
    // the panel, to unlock it again.
    if (keysHere && !(focusWidget() && w->isAncestorOf(focusWidget())))
        w->standByLabel->setFocus(Qt::OtherFocusReason);
}

void MainWindow::takeBackByKey(int i)
{
    // Nothing to take back is said by a beep; a source the panel hides, by the form's message.
    const bool any = m_form.board.canTakeBack(i);
    const bool standingBy = m_form.board.onTakeBackClicked(i, false);
    PanelWidget *w = panel(i);
    if (w)
        w->forgetRendered();
    refresh();
    if (!any)
        QApplication::beep();
    else if (standingBy && w && w->takeButton->isEnabled())
        w->takeButton->setFocus(Qt::OtherFocusReason);
}

void MainWindow::moveFocus(int i, int dx, int dy)
{
    const PanelWidget *from = panel(i);
    const bool onTake = from && QApplication::focusWidget() == from->takeButton;
    const auto takesFocus = [](const QWidget *w) {
        return w->isVisible() && w->isEnabled();
    };
    for (int k = m_form.board.neighbourPanel(i, dx, dy); k >= 0;
         k = m_form.board.neighbourPanel(k, dx, dy)) {
        PanelWidget *to = panel(k);
        if (!to)
            return;
        QWidget *first = onTake ? static_cast<QWidget *>(to->takeButton) : to->standByLabel;
        QWidget *second = onTake ? static_cast<QWidget *>(to->standByLabel) : to->takeButton;
        for (QWidget *target : {first, second}) {
            if (takesFocus(target)) {
                target->setFocus(Qt::OtherFocusReason);
                return;
            }
        }
    }
}

PanelWidget *MainWindow::panel(int i) const
{
    return i >= 0 && i < panelWidgetCount() ? m_panels[static_cast<size_t>(i)] : nullptr;
}

void MainWindow::refreshPanels(const Twips &t)
{
    const int count = m_form.panelCount();
    while (panelWidgetCount() > count) {
        delete m_panels.back();
        m_panels.pop_back();
    }
    const int dpi = logicalDpiX();
    const auto renderPanel = [this, &t, dpi](int i) {
        const DisplayPanel &p = m_form.panels[static_cast<size_t>(i)].controls;
        PanelWidget *w = m_panels[static_cast<size_t>(i)];
        const Frame &f = p.panelFrame;
        const QRect place = t.toPixels(f.left, f.top, f.width, f.height);
        if (w->geometry() != place)
            w->setGeometry(place);
        w->render(p, dpi);
    };
    for (int i = 0; i < panelWidgetCount(); ++i)
        renderPanel(i);
    // Panels are created in index order, which is their reading order, so the focus moves
    // through them left to right and then down. Sixty made, rendered and shown at once would
    // hold the event loop too long (the window's first showing above all): a few are made
    // now, the next few in a turn of the event loop to come, after the window has painted
    // these; the refreshes in between make none.
    if (m_panelMaking->isActive())
        return;
    QElapsedTimer spent;
    spent.start();
    for (int made = 0; panelWidgetCount() < count
         && (made < kPanelsMadeAtLeast || spent.elapsed() < kPanelMakingMs);
         ++made) {
        m_panels.push_back(makePanel(panelWidgetCount()));
        renderPanel(panelWidgetCount() - 1);
    }
    if (panelWidgetCount() < count && !m_panelMaking->isActive())
        m_panelMaking->start();
}
