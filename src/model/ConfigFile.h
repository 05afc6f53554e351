#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

struct Variables;
class MainWindowHost;

inline constexpr char kConfigFileName[] = "vazodado.ini";

// Reads vazodado.ini from the program's directory into the store and applies it to the main
// window. False when there is no file, when it could not be read (it is then moved aside to
// vazodado.ini.bad) or when it names neither a server directory nor the TCP/IP mode.
bool loadConfig(Variables &v, MainWindowHost &window);

// Rewrites vazodado.ini whole, atomically, readable by its owner only. False when nothing was
// written: in file mode before the data files were read, when a password cannot be stored, or
// when the write failed.
bool saveConfig(const Variables &v, const MainWindowHost &window);
// The same; when the file could not be written, `why` says why (empty when nothing was to be
// written, as in file mode before the data files were read).
bool saveConfig(const Variables &v, const MainWindowHost &window, QString *why);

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
