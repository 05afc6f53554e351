#pragma once

#include "PanelSettings.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

struct Variables;

inline constexpr char kConfigFileName[] = "vazodado.ini";

// What the configuration file keeps of the main window: its poll period, place and size (twips)
// and its display panels. A load fills what it read, in the order it read it: a value it did
// not reach stays empty.
struct WindowSettings
{
    std::optional<int> pollIntervalMs;
    std::optional<int> top;
    std::optional<int> height;
    std::optional<int> left;
    std::optional<int> width;
    std::vector<PanelSettings> panels;
    // Saving: the window is minimized, so the place the store keeps is written instead.
    bool minimized = false;
};

// Reads vazodado.ini from the program's directory into the store and `window`. False when there
// is no file or when it could not be read whole (it is then moved aside to vazodado.ini.bad);
// what was read before the value that failed is kept all the same.
bool loadConfig(Variables &v, WindowSettings &window);

// Rewrites vazodado.ini whole, atomically, readable by its owner only. False when nothing was
// written: in file mode before the data files were read, when a password cannot be stored, or
// when the write failed; `why` then says why (empty when nothing was to be written, as in file
// mode before the data files were read).
bool saveConfig(const Variables &v, const WindowSettings &window, QString *why = nullptr);

// The first character of `text` that the configuration file cannot keep, described for the
// operator ("\"Ł\" (U+0141)", "a tab"): one outside its single-byte code page, or a control
// character (a tab or a line break would cut the value or start another key). Nothing when the
// text can be kept.
std::optional<QString> unstorable(const QString &text);

// Checks a dotted address of four parts and stores its normal form in v.sIPChecked.
bool CheckIPAddress(Variables &v, const QString &text);

// The stored form of a password: each character moved up by its 1-based position in the
// single-byte code page. Nothing when a character cannot be stored that way.
std::optional<QByteArray> scramblePassword(const QString &plain);
std::optional<QString> unscramblePassword(const QByteArray &stored);

// The path of the configuration file and of the copy a failed load leaves behind.
QString configFilePath(const Variables &v);
QString badConfigFilePath(const Variables &v);
