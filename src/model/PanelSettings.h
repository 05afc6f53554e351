#pragma once

#include <QString>

// What the configuration file keeps of a display panel. A new panel is an unlocked Control panel
// that hides inhibited sources, on destination channel 0.
struct PanelSettings
{
    qint16 outputChannel = 0; // destination channel
    QString allowControl = QStringLiteral("Yes"); // "Yes" = Control panel, else Monitor
    bool hideInhibits = true;
    bool presetExchange = false;
    // Locked by the operator against accidental takes: it sends nothing until unlocked.
    bool locked = false;
};
