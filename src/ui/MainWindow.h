#pragma once

#include "panel/Controls.h"

#include <QFont>
#include <QMainWindow>

#include <array>
#include <optional>
#include <vector>

class MainWindowForm;
class Twips;
class PanelWidget;
class HistoryWindow;
class QAction;
class QLabel;
class QScrollBar;
class QTimer;

// The main window: renders MainWindowForm and hands the operator's and the timers' events to it.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(MainWindowForm &form, QWidget *parent = nullptr);

    // Copies the form's state into the widgets.
    void refresh();
    // Runs the form's load event and shows the window as the form placed it. False when the
    // program was closed during the start.
    bool start();
    // Runs the form's unload, which saves the configuration: once, whichever way the program
    // ends (the window closed, the application quitting without it).
    void unload();

    PanelWidget *panel(int i) const;
    // The panels made so far: many are made over several turns of the event loop.
    int panelWidgetCount() const { return static_cast<int>(m_panels.size()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    PanelWidget *makePanel(int i);
    // Panel i's context menu, at `where` on the screen; opened by the keyboard, its Take Back
    // only puts the source on stand-by, for the panel's TAKE.
    void showPanelMenu(int i, const QPoint &where, bool byKey);
    // Locks or unlocks panel i; the focus stays on the panel.
    void lockPanel(int i);
    // Take back on panel i from the keyboard: the source goes on stand-by and the focus to TAKE.
    void takeBackByKey(int i);
    // The focus to the panel an arrow key points to from panel i, the same control there when
    // it has one; panels without a control to take the focus are passed over.
    void moveFocus(int i, int dx, int dy);
    void buildMenus();
    void buildStatusBar();
    void syncTimers();
    void syncGeometry();
    void syncNonClientSize();
    void reportGeometry();
    void followFrame();
    void closeIfRequested();
    void updateClock();
    void showServerLocation();

    MainWindowForm &m_form;
    // Typing into the panels' open lists.
    SourceFilter m_filter;
    QWidget *m_client = nullptr;
    QWidget *m_holder = nullptr;
    QScrollBar *m_scroll = nullptr;
    std::vector<PanelWidget *> m_panels;
    std::vector<QLabel *> m_statusPanels;
    // The form's note of its own (a take not confirmed), shown while there is one.
    QLabel *m_statusNote = nullptr;
    QLabel *m_statusLight = nullptr;
    QLabel *m_statusReason = nullptr;
    QTimer *m_fileCheck = nullptr;
    QTimer *m_drain = nullptr;
    QTimer *m_reconnect = nullptr;
    QTimer *m_salvoMessage = nullptr;
    QTimer *m_listRebuild = nullptr;
    QTimer *m_clock = nullptr;
    // The font the clock's fixed size was measured in.
    QFont m_clockFont;
    // Makes the panels still to be made, a few in each turn of the event loop.
    QTimer *m_panelMaking = nullptr;
    QAction *m_connect = nullptr;
    QAction *m_setup = nullptr;
    QAction *m_salvoMode = nullptr;
    QAction *m_exit = nullptr;
    QAction *m_contents = nullptr;
    QAction *m_about = nullptr;
    QMenu *m_fileMenu = nullptr;
    QMenu *m_viewMenu = nullptr;
    QMenu *m_helpMenu = nullptr;
    QAction *m_takeHistory = nullptr;
    QAction *m_largeText = nullptr;
    HistoryWindow *m_historyWindow = nullptr;
    void showHistory();
    // What the window showed outside the panels at the last refresh: ten refreshes a second
    // mostly find it the same and leave it alone.
    struct Shown
    {
        QString caption;
        bool stayOnTop = false;
        std::array<MenuItem, 11> menus;
        std::array<QString, 3> statusText;
        std::array<QString, 3> statusDescription;
        QString statusNote;
        quint32 statusLightColor = 0;
        QString statusReason;
        std::array<int, 4> geometry {};
        bool minimized = false;
        PictureBox holder;
        ScrollBar bar;
        QSize size;
        int dpi = 0;
        bool operator==(const Shown &) const = default;
    };
    Shown shownNow() const;
    void refreshFrame(const Twips &t);
    void refreshPanels(const Twips &t);
    std::optional<Shown> m_shown;
    bool m_rendering = false;
    bool m_closing = false;
    QSize m_frame;
};
