/*
 * Shows a MainWindowForm as the main window. The menus, a panel area with a vertical scroll bar, a
 * status bar, the timers and the take history window all mirror the form's fields. Each user
 * action, timer tick or window event calls a form handler and then refresh(), which renders what
 * changed and copies the timers' intervals and running state from the form. While refresh()
 * renders, m_rendering keeps the resize, move and activation handlers from reporting the window's
 * own changes back to the form. A close that the form requests is carried out after the render.
 */
#include "MainWindow.h"

#include "HistoryWindow.h"
#include "PanelWidget.h"
#include "Placement.h"
#include "Platform.h"
#include "Style.h"
#include "Twips.h"
#include "model/Variables.h"
#include "panel/MainWindowForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace {

QAction *addItem(QMenu *menu, const QString &name)
{
    // Items start without text; renderItem gives them their captions from the form.
    QAction *a = menu->addAction(QString());
    a->setObjectName(name);
    return a;
}

void renderItem(QAction *action, const MenuItem &item)
{
    action->setText(item.caption);
    action->setEnabled(item.enabled);
    action->setVisible(item.visible);
    // Only checkable actions take the form's tick, and of these menus only the large-text item is
    // made checkable.
    if (action->isCheckable())
        action->setChecked(item.checked);
}

} // namespace

MainWindow::MainWindow(MainWindowForm &form, QWidget *parent)
    : QMainWindow(parent), m_form(form), m_filter(form.board)
{
    setObjectName(u"MainWindowForm"_s);
    m_client = new QWidget(this);
    m_client->setObjectName(u"client"_s);
    setCentralWidget(m_client);
    m_holder = new QWidget(m_client);
    m_holder->setObjectName(u"picHolder"_s);
    m_holder->setAutoFillBackground(true);
    // Wheel turns and clicks over the holder reach eventFilter.
    m_holder->installEventFilter(this);
    m_scroll = new QScrollBar(Qt::Vertical, m_client);
    m_scroll->setObjectName(u"VScroll1"_s);
    // The value goes into the form before onScrolled reads it. refreshFrame sets the bar with its
    // signals blocked, so rendering the bar never comes back here.
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int value) {
        m_form.scrollBar.value = value;
        m_form.onScrolled();
        refresh();
    });

    buildMenus();
    buildStatusBar();

    m_fileCheck = new QTimer(this);
    m_fileCheck->setObjectName(u"pollTimer"_s);
    // Each timer's tick goes to the form's handler and then refresh(). Whether the timer runs, and
    // how often, is set only by syncTimers from the form's timer fields.
    connect(m_fileCheck, &QTimer::timeout, this, [this] {
        m_form.onPollTimer();
        refresh();
    });
    m_salvoMessage = new QTimer(this);
    m_salvoMessage->setObjectName(u"tmrSalvoMsg"_s);
    connect(m_salvoMessage, &QTimer::timeout, this, [this] {
        m_form.board.onSalvoMessageTimer();
        refresh();
    });
    m_listRebuild = new QTimer(this);
    m_listRebuild->setObjectName(u"tmrListRebuild"_s);
    connect(m_listRebuild, &QTimer::timeout, this, [this] {
        m_form.feed.onListRebuildTimer();
        refresh();
    });
    m_reconnect = new QTimer(this);
    m_reconnect->setObjectName(u"tmrReconnect"_s);
    connect(m_reconnect, &QTimer::timeout, this, [this] {
        m_form.light.onReconnectTimer();
        refresh();
    });
    m_drain = new QTimer(this);
    m_drain->setObjectName(u"drainTimer"_s);
    connect(m_drain, &QTimer::timeout, this, [this] {
        m_form.session.onDrainTimer();
        refresh();
    });
    // The keyboard focus moving to a panel out of view brings the panel into view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // The first panel widget that contains the newly focused widget is reported to the form by
        // its index; a null focus finds none.
        for (int i = 0; now && i < panelWidgetCount(); ++i) {
            if (m_panels[static_cast<size_t>(i)]->isAncestorOf(now)) {
                m_form.panelFocused(i);
                refresh();
                return;
            }
        }
    });

    // A timer with a short pause, not a posted call: the window paints what one turn made
    // before the next turn makes more.
    m_panelMaking = new QTimer(this);
    m_panelMaking->setSingleShot(true);
    m_panelMaking->setInterval(5);
    connect(m_panelMaking, &QTimer::timeout, this, &MainWindow::refresh);

    m_clock = new QTimer(this);
    connect(m_clock, &QTimer::timeout, this, &MainWindow::updateClock);
    m_clock->start(1000);
    // Filled at once rather than a second after the window opens.
    updateClock();
}

void MainWindow::buildMenus()
{
    // Menu captions start empty and come from the form at each refresh.
    QMenu *file = menuBar()->addMenu(QString());
    m_fileMenu = file;
    file->setObjectName(u"mnuFile"_s);
    m_connect = addItem(file, u"mnuConnect"_s);
    connect(m_connect, &QAction::triggered, this, [this] {
        m_form.onConnectClicked();
        refresh();
    });
    file->addSeparator();
    m_setup = addItem(file, u"mnuSetup"_s);
    file->addSeparator();
    m_salvoMode = addItem(file, u"mnuSalvoMode"_s);
    file->addSeparator();
    m_exit = addItem(file, u"mnuExit"_s);
    // Connects an action to a MainWindowForm member that takes no arguments, followed by a
    // refresh.
    auto forward = [this](QAction *action, void (MainWindowForm::*handler)()) {
        connect(action, &QAction::triggered, this, [this, handler] {
            (m_form.*handler)();
            refresh();
        });
    };
    forward(m_setup, &MainWindowForm::onSetupClicked);
    connect(m_salvoMode, &QAction::triggered, this, [this] {
        m_form.board.onSalvoModeClicked();
        refresh();
    });
    forward(m_exit, &MainWindowForm::onExitClicked);
    // Opening any menu first closes the panel's open list, as a click on the panel area or status
    // bar does.
    connect(file, &QMenu::aboutToShow, this, [this] {
        m_form.board.closeOpenList();
        refresh();
    });

    m_viewMenu = menuBar()->addMenu(QString());
    m_viewMenu->setObjectName(u"mnuView"_s);
    m_takeHistory = addItem(m_viewMenu, u"mnuTakeHistory"_s);
    m_takeHistory->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    forward(m_takeHistory, &MainWindowForm::onTakeHistoryClicked);
    m_viewMenu->addSeparator();
    m_largeText = addItem(m_viewMenu, u"mnuLargeText"_s);
    // Its tick is the form's: a click toggles it there, and the refresh shows it.
    m_largeText->setCheckable(true);
    forward(m_largeText, &MainWindowForm::onLargeTextClicked);
    connect(m_viewMenu, &QMenu::aboutToShow, this, [this] {
        m_form.board.closeOpenList();
        refresh();
    });

    QMenu *help = menuBar()->addMenu(QString());
    m_helpMenu = help;
    help->setObjectName(u"mnuHelp"_s);
    m_contents = addItem(help, u"mnuContents"_s);
    help->addSeparator();
    m_about = addItem(help, u"mnuAbout"_s);
    forward(m_contents, &MainWindowForm::onHelpContentsClicked);
    forward(m_about, &MainWindowForm::onAboutClicked);
    connect(help, &QMenu::aboutToShow, this, [this] {
        m_form.board.closeOpenList();
        refresh();
    });
}

void MainWindow::buildStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(u"StatusBar1"_s);
    bar->setSizeGripEnabled(false);
    // Three panels are kept in m_statusPanels in this order: 0 the server location, 1 the link
    // state, 2 the clock. The first two run left to right with the red note after panel 1. The
    // light, its reason and the clock are permanent widgets at the right end, in that order.
    for (int i = 0; i < 3; ++i) {
        auto *label = new QLabel(bar);
        label->setObjectName(u"StatusBar1_Panel"_s + QString::number(i + 1));
        label->setFrameShape(QFrame::Panel);
        label->setFrameShadow(QFrame::Sunken);
        label->setTextFormat(Qt::PlainText);
        // Resizes and clicks on every panel reach eventFilter.
        label->installEventFilter(this);
        // The server location takes the room the others leave, cut short when it must be.
        if (i == 0)
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        if (i < 2) {
            bar->addWidget(label, i == 0 ? 1 : 0);
        } else {
            // The link at a glance, beside the clock: a coloured light and its reason.
            m_statusLight = new QLabel(u"\u25cf"_s, bar);
            m_statusLight->setObjectName(u"StatusBar1_Light"_s);
            m_statusLight->setTextFormat(Qt::PlainText);
            bar->addPermanentWidget(m_statusLight);
            m_statusReason = new QLabel(bar);
            m_statusReason->setObjectName(u"StatusBar1_Reason"_s);
            m_statusReason->setTextFormat(Qt::PlainText);
            bar->addPermanentWidget(m_statusReason);
            bar->addPermanentWidget(label);
        }
        m_statusPanels.push_back(label);
        if (i == 1) {
            m_statusNote = new QLabel(bar);
            m_statusNote->setObjectName(u"StatusBar1_Note"_s);
            m_statusNote->setTextFormat(Qt::PlainText);
            m_statusNote->setFrameShape(QFrame::Panel);
            m_statusNote->setFrameShadow(QFrame::Sunken);
            QPalette pal = m_statusNote->palette();
            pal.setColor(QPalette::WindowText, QColor(192, 0, 0));
            m_statusNote->setPalette(pal);
            // It shares the room the server location leaves, cut short rather than laid over
            // the link state; its tool tip holds it whole.
            m_statusNote->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            m_statusNote->hide();
            bar->addWidget(m_statusNote, 1);
        }
    }
}

void MainWindow::updateClock()
{
    QLabel *clock = m_statusPanels[2];
    // Sized once for its font, for the widest time it can show: a new second repaints the
    // clock alone, without measuring its text or laying the status bar out again.
    if (clock->maximumSize() != clock->minimumSize() || clock->font() != m_clockFont) {
        const QFontMetrics fm = clock->fontMetrics();
        QChar widest = u'0';
        // Finds the digit with the widest advance. The sample is eight of that digit with colons
        // at positions 2 and 5, so with 8 widest it reads 88:88:88. The fixed size makes the
        // minimum and maximum equal, so only a font change brings the measuring back.
        for (char16_t d = u'1'; d <= u'9'; ++d) {
            if (fm.horizontalAdvance(QChar(d)) > fm.horizontalAdvance(widest))
                widest = QChar(d);
        }
        clock->setText(QString(8, widest).replace(2, 1, u':').replace(5, 1, u':'));
        clock->setFixedSize(clock->sizeHint());
        m_clockFont = clock->font();
    }
    clock->setText(QTime::currentTime().toString(u"HH:mm:ss"_s));
}

bool MainWindow::start()
{
    m_form.onLoad();
    // When the window has begun closing while the form loaded, it is never shown.
    if (m_closing)
        return false;
    // Measured before show for the first layout, and measured again after show, when the frame may
    // have changed.
    syncNonClientSize();
    // A saved position off every screen would leave the panel out of reach.
    const Twips t(this);
    const QRect wanted(t.toPixelsX(m_form.left), t.toPixelsY(m_form.top), t.toPixelsX(m_form.width),
        t.toPixelsY(m_form.height));
    bool onScreen = false;
    for (const QScreen *screen : QGuiApplication::screens())
        onScreen = onScreen || screen->availableGeometry().intersects(wanted);
    // Off every screen, the window moves to the primary screen's top-left corner, handed to the
    // form as top and then left, in twips.
    if (!onScreen && QGuiApplication::primaryScreen()) {
        const QPoint corner = QGuiApplication::primaryScreen()->availableGeometry().topLeft();
        m_form.windowMoved(t.fromPixelsY(corner.y()), t.fromPixelsX(corner.x()));
    }
    refresh();
    show();
    syncNonClientSize();
    m_form.Show();
    refresh();
    // False when the window began closing while it was being shown.
    return !m_closing;
}

void MainWindow::syncNonClientSize()
{
    const Twips t(this);
    const int frameW = frameGeometry().width() - geometry().width();
    const int frameH = frameGeometry().height() - geometry().height();
    m_form.nonClientWidth = t.fromPixelsX(frameW);
    // The width and height of the frame around the client area, in twips, with the menu bar's
    // height counted as frame too. A frame of 16 by 39 pixels and a menu bar 22 high give 16 and
    // 61 pixels before conversion.
    m_form.nonClientHeight = t.fromPixelsY(frameH + menuBar()->sizeHint().height());
}

void MainWindow::syncGeometry()
{
    const Twips t(this);
    const int frameW = frameGeometry().width() - geometry().width();
    const int frameH = frameGeometry().height() - geometry().height();
    // The form's sizes include the frame: a form width that converts to 816 pixels, with a frame
    // 16 wide, gives a client width of 800.
    const QSize size(t.toPixelsX(m_form.width) - frameW, t.toPixelsY(m_form.height) - frameH);
    const QPoint pos(t.toPixelsX(m_form.left), t.toPixelsY(m_form.top));
    setMinimumSize(t.toPixelsX(MainWindowForm::kMinWidth) - frameW,
        t.toPixelsY(MainWindowForm::kMinHeight) - frameH);
    // The minimum still follows the form while minimized; size and position wait until the window
    // is restored.
    if (m_form.minimized)
        return;
    // Resized and moved only when different, so an unchanged form raises no resize or move event.
    if (this->size() != size)
        resize(size);
    if (this->pos() != pos)
        move(pos);
}

void MainWindow::syncTimers()
{
    const auto sync = [](QTimer *qt, const Timer &timer) {
        // Setting the interval restarts a running timer: only a new one may do that.
        const int interval = std::max(timer.intervalMs, 1);
        if (qt->interval() != interval)
            qt->setInterval(interval);
        // A timer runs exactly while its form timer is enabled. Start and stop are called only on
        // a change, so a running timer is not restarted.
        if (timer.enabled && !qt->isActive())
            qt->start();
        else if (!timer.enabled && qt->isActive())
            qt->stop();
    };
    sync(m_fileCheck, m_form.pollTimer);
    sync(m_drain, m_form.session.drainTimer());
    sync(m_salvoMessage, m_form.board.salvoMessageTimer);
    sync(m_listRebuild, m_form.feed.listRebuildTimer);
    sync(m_reconnect, m_form.light.reconnectTimer);
}

// Holds everything refreshFrame draws from, plus the client size and the horizontal logical dpi,
// so a resize or a dpi change also redraws the frame.
MainWindow::Shown MainWindow::shownNow() const
{
    const MainWindowForm &f = m_form;
    return {f.caption, f.stayOnTop,
        {f.fileMenu, f.helpMenu, f.connectItem, f.setupItem, f.board.salvoModeItem, f.exitItem,
            f.contentsItem, f.aboutItem, f.viewMenu, f.takeHistoryItem, f.largeTextItem},
        f.statusText, f.statusDescription, f.statusNote, f.light.color, f.light.reason,
        {f.left, f.top, f.width, f.height}, f.minimized, f.panelHolder, f.scrollBar, size(),
        logicalDpiX()};
}

void MainWindow::refresh()
{
    m_rendering = true;
    const Twips t(this);
    const Shown now = shownNow();
    // The frame, menus and status bar are redrawn only when the snapshot differs from the last
    // one. Panels, history and timers are brought up to date every time.
    if (!m_shown || *m_shown != now) {
        m_shown = now;
        refreshFrame(t);
    }
    refreshPanels(t);
    showHistory();
    syncTimers();
    m_rendering = false;
    // Runs after m_rendering is cleared, so the window's own events are handled normally again.
    closeIfRequested();
}

void MainWindow::showHistory()
{
    if (!m_form.history.visible) {
        if (m_historyWindow && m_historyWindow->isVisible())
            m_historyWindow->hide();
        return;
    }
    // Made on first need and placed beside the main window once; later hides keep the window and
    // its place.
    if (!m_historyWindow) {
        m_historyWindow = new HistoryWindow(m_form.history, this);
        placeBesideParent(m_historyWindow);
    }
    // Called on every refresh; render itself skips when the revision and filter are unchanged.
    m_historyWindow->render(m_form.takes.tracker.revision());
    // Shown, raised and activated only when it is not already showing, so refreshes do not pull
    // focus to it.
    if (!m_historyWindow->isVisible()) {
        m_historyWindow->show();
        m_historyWindow->raise();
        m_historyWindow->activateWindow();
    }
}

void MainWindow::refreshFrame(const Twips &t)
{
    setWindowTitle(m_form.caption);
    keepAbove(this, m_form.stayOnTop);

    renderItem(m_fileMenu->menuAction(), m_form.fileMenu);
    renderItem(m_viewMenu->menuAction(), m_form.viewMenu);
    renderItem(m_takeHistory, m_form.takeHistoryItem);
    renderItem(m_largeText, m_form.largeTextItem);
    renderItem(m_helpMenu->menuAction(), m_form.helpMenu);
    renderItem(m_connect, m_form.connectItem);
    renderItem(m_setup, m_form.setupItem);
    renderItem(m_salvoMode, m_form.board.salvoModeItem);
    renderItem(m_exit, m_form.exitItem);
    renderItem(m_contents, m_form.contentsItem);
    renderItem(m_about, m_form.aboutItem);

    statusBar()->setFixedHeight(t.toPixelsY(MainWindowForm::kStatusBarHeight));
    for (int i = 0; i < 2; ++i) {
        QLabel *label = m_statusPanels[static_cast<size_t>(i)];
        // Panel 0 goes through showServerLocation so that it is shortened; the tool tips carry
        // each panel's description.
        if (i == 0)
            showServerLocation();
        else
            label->setText(m_form.statusText[static_cast<size_t>(i)]);
        label->setToolTip(m_form.statusDescription[static_cast<size_t>(i)]);
    }
    m_statusNote->setText(m_form.statusNote);
    m_statusNote->setToolTip(m_form.statusNote);
    m_statusNote->setVisible(!m_form.statusNote.isEmpty());
    {
        QPalette pal = m_statusLight->palette();
        pal.setColor(QPalette::WindowText, toColor(m_form.light.color));
        m_statusLight->setPalette(pal);
        const QString state = u"Link: "_s + m_form.light.reason;
        m_statusLight->setToolTip(state);
        m_statusLight->setAccessibleName(state);
        m_statusReason->setText(m_form.light.reason);
        // The legacy panels keep their room: the reason shows only where it fits whole, and
        // the light's tool tip holds it always.
        const QFontMetrics fm = m_statusReason->fontMetrics();
        const int need = fm.horizontalAdvance(m_form.light.reason) + 8;
        m_statusReason->setFixedWidth(need);
        const int others = fm.horizontalAdvance(m_form.statusText[0])
            + fm.horizontalAdvance(m_form.statusText[1]) + m_statusPanels[2]->sizeHint().width()
            + m_statusLight->sizeHint().width() + 60;
        // Example: a reason text 120 pixels wide gives need 128. With panel texts of 200 and 150,
        // a clock of 70 and a light of 12, others is 492, so the reason shows once the window is
        // 620 pixels wide.
        m_statusReason->setVisible(others + need <= width());
        m_statusReason->setToolTip(state);
    }
    // The link state is never cut short; the server location may be.
    QLabel *linkState = m_statusPanels[1];
    // At least its text width plus 12 pixels, so the stretching server location gives way first.
    linkState->setMinimumWidth(linkState->fontMetrics().horizontalAdvance(linkState->text()) + 12);

    syncGeometry();

    const PictureBox &holder = m_form.panelHolder;
    QPalette pal = m_holder->palette();
    pal.setColor(QPalette::Window, toColor(holder.backColor));
    m_holder->setPalette(pal);
    m_holder->setGeometry(t.toPixels(holder.left, holder.top, holder.width, holder.height));

    const ScrollBar &bar = m_form.scrollBar;
    {
        const QSignalBlocker block(m_scroll);
        m_scroll->setGeometry(t.toPixels(bar.left, bar.top, bar.width, bar.height));
        // The bar is hidden when its left edge lies at or beyond the form's scale width.
        m_scroll->setVisible(bar.left < m_form.scaleWidth());
        // A maximum below the minimum is raised to it: min 0 and max -3 give the range 0 to 0.
        m_scroll->setRange(bar.min, std::max(bar.min, bar.max));
        m_scroll->setSingleStep(bar.smallChange);
        m_scroll->setPageStep(bar.largeChange);
        m_scroll->setValue(bar.value);
    }
}

void MainWindow::closeIfRequested()
{
    // Closed on the next turn of the event loop, not inside the handler that asked. Once unload
    // has run, no more closes are queued.
    if (m_form.closeRequested && !m_closing)
        QTimer::singleShot(0, this, &QWidget::close);
}

void MainWindow::showServerLocation()
{
    QLabel *label = m_statusPanels[0];
    const QString &text = m_form.statusText[0];
    // Too long for its panel, the middle of it gives way: the start and the directory's own
    // name stay in sight.
    const QString shown = label->fontMetrics().elidedText(
        text, Qt::ElideMiddle, std::max(0, label->contentsRect().width() - label->margin() * 2));
    if (label->text() != shown)
        label->setText(shown);
    label->setAccessibleName(text);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The wheel anywhere over the panels scrolls them, as it would any view.
    if (event->type() == QEvent::Wheel && watched == m_holder) {
        // Sent to the bar only while it shows, and consumed then; otherwise the event is passed
        // on.
        if (m_scroll->isVisible()) {
            QCoreApplication::sendEvent(m_scroll, event);
            return true;
        }
        return false;
    }
    // A new size of the server location panel shortens its text again.
    if (event->type() == QEvent::Resize && !m_statusPanels.empty() && watched == m_statusPanels[0])
        showServerLocation();
    if (event->type() == QEvent::MouseButtonRelease) {
        // A mouse release on the panel area or on any status panel closes the open list; the event
        // still goes on to the base class.
        if (watched == m_holder) {
            m_form.board.closeOpenList();
            refresh();
        }
        for (size_t i = 0; i < m_statusPanels.size(); ++i) {
            if (watched == m_statusPanels[i]) {
                m_form.board.closeOpenList();
                refresh();
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::unload()
{
    // Runs once: a second close or call leaves the form's unload alone.
    if (m_closing)
        return;
    m_closing = true;
    m_form.onUnload();
    // The timers are set to the form's state after unloading, which stops those the form disabled.
    syncTimers();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    unload();
    event->accept();
    // Every other window goes with the main window.
    QTimer::singleShot(0, this, &QApplication::closeAllWindows);
}

void MainWindow::reportGeometry()
{
    // Wayland tells no program where its window is: the stored position stays, for the next
    // start on a desktop that puts the window back there.
    if (Platform::isWayland(QGuiApplication::platformName()))
        return;
    const Twips t(this);
    const QRect frame = frameGeometry();
    // The frame's top-left corner goes to the form, in twips, as top and then left.
    m_form.windowMoved(t.fromPixelsY(frame.top()), t.fromPixelsX(frame.left()));
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (m_rendering || !isVisible())
        return;
    const Twips t(this);
    const int frameW = frameGeometry().width() - geometry().width();
    const int frameH = frameGeometry().height() - geometry().height();
    const QSize wanted(t.toPixelsX(m_form.width) - frameW, t.toPixelsY(m_form.height) - frameH);
    // A size equal to the one the form asked for leaves only the frame to check. Any other size is
    // reported to the form as its new outer size.
    if (event->size() == wanted) {
        followFrame();
        return;
    }
    syncNonClientSize();
    // The frame is added back: a client area of 600 by 400 with a frame of 16 by 39 reports 616 by
    // 439 pixels, in twips.
    m_form.windowResized(t.fromPixelsX(event->size().width() + frameW),
        t.fromPixelsY(event->size().height() + frameH));
    refresh();
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    if (m_rendering || !isVisible())
        return;
    // A move can come with a new frame, so the frame is checked before the position is reported.
    followFrame();
    reportGeometry();
}

void MainWindow::followFrame()
{
    // The window manager adds its frame some time after the window is shown: until then the
    // title bar is not known, and the panels would be laid out as if it were not there.
    const QSize frame = frameGeometry().size() - geometry().size();
    // Only a change in frame size lays the panels out again; m_frame holds the last frame size
    // seen.
    if (frame == m_frame)
        return;
    m_frame = frame;
    syncNonClientSize();
    m_form.onResize();
    refresh();
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // The operator leaving for another program closes the open list; the window's own popups
    // (the list dropped down) and its modal windows take the activation without that.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && !m_rendering
        && !QApplication::activePopupWidget() && !QApplication::activeModalWidget()) {
        m_form.board.closeOpenList();
        refresh();
        return;
    }
    if (event->type() != QEvent::WindowStateChange)
        return;
    const bool minimized = isMinimized();
    if (minimized == m_form.minimized)
        return;
    m_form.minimized = minimized;
    // On restore the form lays out again, since syncGeometry left size and position alone while
    // the window was minimized.
    if (!minimized) {
        m_form.onResize();
        refresh();
    }
}
