#pragma once

#include "Desktop.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <memory>

// One program start against one emulator, on the shared desktop.
class DesktopTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The emulator on the example studio switcher unless `extra` says otherwise.
    void startSwitcher(bool tcp, const QStringList &extra = {});
    // Writes the configuration and starts the program; returns when its window is up and the
    // panels show the switcher.
    void startPanel(PanelConfig config);
    // Ends the program as the desktop does, when it still runs, and starts it again on the
    // configuration it keeps; returns as startPanel does.
    void restartPanel();
    PanelConfig config(bool tcp, QList<PanelConfig::Output> outputs) const;
    // The window manager may still move a window that has just come up, once it knows its
    // frame: a click aimed by the first position would miss. Waits until the main window
    // stays put.
    void untilPlaced();

    Seen seen() { return panel->read(); }
    Seen until(const std::function<bool(const Seen &)> &condition, int ms = 5000)
    {
        return panel->until(condition, ms);
    }
    // Clicks the middle of what the widget shows on screen; fails when it is not on screen.
    void clickOn(const QString &name);
    void clickOn(const QJsonObject &widget);
    // Stand-by label, then the list (it drops down), then the entry: the mouse path.
    void chooseByMouse(int p, const QString &source);
    // The list dropped down on panel p stays down.
    void dropList(int p);
    // The window as it stands once the window manager has framed and placed it: found again by
    // its object name, else its title, until its frame stays put.
    QJsonObject settled(const QJsonObject &window);
    // Opens a menu of the menu bar and clicks its item.
    void menu(const QString &menuName, const QString &item);
    // Waits for the emulator to report this take, destination <- source, after the first
    // `from` takes.
    bool takeArrives(int from, int destination, int source, int ms = 5000);
    int takeCount() { return static_cast<int>(sim.takes().size()); }
    void shot(const QString &name);

    static QString n(const char *prefix, int p)
    {
        return QString::fromLatin1(prefix) + QString::number(p);
    }

    // More environment for the program started next.
    QProcessEnvironment programEnvironment;
    Desktop &desk = Desktop::instance();
    QTemporaryDir dir;
    QString serverDir;
    Switcher sim;
    std::unique_ptr<Panel> panel;
};

#define ASSERT_SEEN(condition, ...)                                                                \
    do {                                                                                           \
        const Seen s_                                                                              \
            = until([&]([[maybe_unused]] const Seen &s) { return (condition); }, ##__VA_ARGS__);   \
        ASSERT_TRUE([&]([[maybe_unused]] const Seen &s) {                                          \
            return (condition);                                                                    \
        }(s_))                                                                                     \
            << s_.dump().constData();                                                              \
    } while (0)
