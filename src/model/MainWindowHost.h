#pragma once

#include "PanelSettings.h"

#include <QtGlobal>

#include <vector>

// What the configuration file and start-up do to the main window. The main window's form
// implements it; the model sees nothing else of the window.
class MainWindowHost
{
public:
    virtual ~MainWindowHost() = default;

    // Outer position and size of the main window in twips. Setting one runs the window's
    // resize sequence, as a real window would.
    virtual int windowTop() const = 0;
    virtual int windowLeft() const = 0;
    virtual int windowWidth() const = 0;
    virtual int windowHeight() const = 0;
    virtual void setWindowTop(int twips) = 0;
    virtual void setWindowLeft(int twips) = 0;
    virtual void setWindowWidth(int twips) = 0;
    virtual void setWindowHeight(int twips) = 0;
    virtual bool isMinimized() const = 0;

    // Interval of the poll timer in milliseconds.
    virtual void setPollInterval(int ms) = 0;
    // Always-on-top state: -1 above other windows, -2 not.
    virtual void applyZOrder(qint32 insertAfter) = 0;

    // Display panels, from 0 up, and their settings.
    virtual int panelCount() const = 0;
    virtual PanelSettings panelSettings(int i) const = 0;
    // One panel per entry, with its settings: panels missing are created, panels beyond the
    // list removed from the end, and those that stay keep what they show.
    virtual void setPanels(const std::vector<PanelSettings> &settings) = 0;
    virtual void showSwitcherAvailable(bool connected) = 0;
    virtual void arrangePanels() = 0;
};
