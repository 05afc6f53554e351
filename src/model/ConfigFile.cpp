/*
 * Loads and saves the program's INI settings file, reading it through SimpleIni, decoding values
 * from the code page and parsing numbers with NumericText. loadConfig reads the whole file and
 * hands it to readConfig, which fills Variables and WindowSettings value by value and stops at the
 * first value that does not convert; the file is then moved to its .bad name. saveConfig checks
 * that every text can be stored, builds a fresh INI and writes it through QSaveFile with
 * owner-only permissions. Passwords are stored with each byte shifted by scramblePassword and
 * restored by unscramblePassword.
 */
#include "ConfigFile.h"

#include "CodePage.h"
#include "Diagnostics.h"
#include "NumericText.h"
#include "Variables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <SimpleIni.h>
#include <cmath>
#include <limits>
#include <string>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// Section and key names are the stored format, spelling included.
constexpr const char *kSetup = "SETUP";
constexpr const char *kServer = "SERVER";
constexpr const char *kTcpIp = "TCP/IP";
constexpr const char *kConfig = "CONFIG";
constexpr const char *kSecurity = "SECURITY";
constexpr const char *kWindow = "WINDOW POSITION";
// Settings of this program only, after every section the legacy panel knows: it ignores them.
constexpr const char *kOwn = "ORBISEL";

constexpr qint64 kInt32Min = std::numeric_limits<qint32>::min();
constexpr qint64 kInt32Max = std::numeric_limits<qint32>::max();

// Panels count from 0 here and from 1 in the file, so panel 0 is section OUTPUT1.
QByteArray outputSection(int panel)
{
    return "OUTPUT" + QByteArray::number(panel + 1);
}

// The INI file as text values; sections and keys are found without regard to case and kept
// in the order they were written.
class IniFile
{
public:
    // SimpleIni is set to non-UTF-8 data, one value per key and no multi-line values, and to write
    // key=value with no spaces, so the bytes round-trip as they are.
    IniFile() : m_ini(false, false, false) { m_ini.SetSpaces(false); }

    bool load(const QByteArray &data)
    {
        // SimpleIni reports errors as negative codes.
        return m_ini.LoadData(data.constData(), static_cast<size_t>(data.size())) >= 0;
    }

    // A missing key reads as the empty text.
    QString text(const char *section, const char *key) const
    {
        const char *value = m_ini.GetValue(section, key, nullptr);
        // Values are decoded from the code page here. bytes() below gives them raw, which
        // passwords need because they are unscrambled before they are decoded.
        return value ? CodePage::decode(QByteArray(value)) : QString();
    }

    QByteArray bytes(const char *section, const char *key) const
    {
        const char *value = m_ini.GetValue(section, key, nullptr);
        return value ? QByteArray(value) : QByteArray();
    }

    void set(const char *section, const char *key, const QByteArray &value)
    {
        m_ini.SetValue(section, key, value.constData());
    }

    std::optional<QByteArray> serialize() const
    {
        std::string out;
        // The false argument means no byte-order mark is written.
        if (m_ini.Save(out, false) < 0)
            return std::nullopt;
        return QByteArray::fromStdString(out);
    }

private:
    CSimpleIniA m_ini;
};

QByteArray yesNo(bool yes)
{
    return yes ? "Yes" : "No";
}

std::optional<QByteArray> encodeText(const QString &text)
{
    return CodePage::encode(text);
}

void moveAside(const QString &path, const QString &badPath)
{
    // Any older set-aside file is replaced. If the rename fails, the file is deleted so that the
    // next start does not try to load it again.
    QFile::remove(badPath);
    if (!QFile::rename(path, badPath))
        QFile::remove(path);
}

// A value of the file that stops the load. A password's value stays out of the log.
bool refused(const IniFile &ini, const char *section, const char *key)
{
    // Any key containing Password is treated as a secret.
    const bool secret = QByteArray(key).contains("Password");
    qCInfo(lcInput).nospace().noquote() << "configuration: [" << section << "] " << key << "="
                                        << (secret ? u"(not shown)"_s : ini.text(section, key))
                                        << " cannot be read; the file is set aside";
    // Always returns false, so a caller can return it directly and stop the load.
    return false;
}

// A value of the file that the panel uses in another form.
void adjusted(const IniFile &ini, const char *section, const char *key, qint64 used)
{
    const QString stored = ini.text(section, key);
    const auto number = NumericText::plainNumber(stored);
    // Stays silent when the stored text is a plain number that, rounded half to even, equals the
    // value used. A stored 0 for a range starting at 1 is therefore logged along with the 1 that
    // is used.
    if (number && NumericText::roundHalfEven(*number) == static_cast<double>(used))
        return;
    qCInfo(lcInput).nospace().noquote()
        << "configuration: [" << section << "] " << key << "=" << stored
        << " cannot be used as it stands; " << used << " is used";
}

// Reads every value into the store and the window's settings as it comes. False at the first
// value that does not convert.
bool readConfig(const IniFile &ini, Variables &v, WindowSettings &window)
{
    using NumericText::wholeNumber;
    // Limited to [lo, hi], and said so when it had to be.
    const auto clampedWholeNumber = [&ini](const char *section, const char *key, qint64 lo,
                                        qint64 hi) -> std::optional<qint64> {
        const auto n = NumericText::clampedWholeNumber(ini.text(section, key), lo, hi);
        // Each value it returns goes through adjusted, which logs it only when it differs from the
        // stored text.
        if (n)
            adjusted(ini, section, key, *n);
        return n;
    };

    // The comparison is exact and case-sensitive: only Yes turns it on.
    v.bTCPMode = ini.text(kSetup, "TCP/IP Mode") == u"Yes"_s;

    v.sServerPath = ini.text(kServer, "Server path");
    const auto refresh = clampedWholeNumber(kServer, "Refresh Rate", 1, 32500);
    if (!refresh)
        return refused(ini, kServer, "Refresh Rate");
    v.iRefreshRate = static_cast<qint16>(*refresh);
    // In file mode the refresh rate is the poll interval in milliseconds; in TCP mode the IP poll
    // period, in seconds, replaces it below.
    if (!v.bTCPMode)
        window.pollIntervalMs = v.iRefreshRate;
    const auto timeOut = clampedWholeNumber(kServer, "Time Out", 1, 3600);
    if (!timeOut)
        return refused(ini, kServer, "Time Out");
    v.iTimeOut = static_cast<qint16>(*timeOut);
    // The number of polls that fit in the time-out: a refresh of 250 and a time-out of 10 give 40.
    v.iTimeOutCount
        = static_cast<qint32>(NumericText::roundHalfEven((1000.0 / v.iRefreshRate) * v.iTimeOut));

    const QString address = ini.text(kTcpIp, "IP Address");
    v.sIPAddress = CheckIPAddress(v, address) ? v.sIPChecked : u"0.0.0.0"_s;
    if (v.sIPAddress == u"0.0.0.0"_s && !address.isEmpty())
        qCInfo(lcInput).nospace().noquote()
            << "configuration: [" << kTcpIp << "] IP Address=" << address
            << " is not an address; 0.0.0.0 is used";
    const auto port = wholeNumber(ini.text(kTcpIp, "IP Port"), kInt32Min, kInt32Max);
    if (!port)
        return refused(ini, kTcpIp, "IP Port");
    // Any whole number is read, and one outside 1 to 65535 falls back to 1250, which adjusted then
    // logs.
    v.lIPPort = (*port < 1 || *port > 65535) ? 1250 : static_cast<qint32>(*port);
    adjusted(ini, kTcpIp, "IP Port", v.lIPPort);
    const auto pollPeriod = wholeNumber(ini.text(kTcpIp, "IP Poll Period"), kInt32Min, kInt32Max);
    if (!pollPeriod)
        return refused(ini, kTcpIp, "IP Poll Period");
    // Read over the full 32-bit range and then clamped, so an out-of-range value is narrowed and
    // logged rather than refused.
    v.iIPPollPeriod = static_cast<qint16>(std::clamp<qint64>(*pollPeriod, 1, 3600));
    adjusted(ini, kTcpIp, "IP Poll Period", v.iIPPollPeriod);
    if (v.bTCPMode)
        window.pollIntervalMs = v.iIPPollPeriod * 1000;
    const auto ipTimeOut = wholeNumber(ini.text(kTcpIp, "Time Out"), kInt32Min, kInt32Max);
    if (!ipTimeOut)
        return refused(ini, kTcpIp, "Time Out");
    v.iIPTimeOut = static_cast<qint16>(std::clamp<qint64>(*ipTimeOut, 1, 3600));
    adjusted(ini, kTcpIp, "Time Out", v.iIPTimeOut);
    const auto ipPassword = unscramblePassword(ini.bytes(kTcpIp, "IP Password"));
    if (!ipPassword)
        return refused(ini, kTcpIp, "IP Password");
    v.sIPPassword = *ipPassword;

    const auto displays = clampedWholeNumber(kConfig, "Display", 1, 60);
    if (!displays)
        return refused(ini, kConfig, "Display");
    v.lStayOnTop = ini.text(kConfig, "Stay On Top") == u"Yes"_s ? Variables::kStayOnTop
                                                                : Variables::kNotOnTop;

    v.sUserName = ini.text(kSecurity, "User Name");
    const auto password = unscramblePassword(ini.bytes(kSecurity, "Password"));
    if (!password)
        return refused(ini, kSecurity, "Password");
    v.sPassword = *password;

    // Window position: Top and Left as they stand, Height and Width no smaller than the
    // smallest window. Each must fit the window system's coordinates.
    const auto top = wholeNumber(ini.text(kWindow, "Top"), kInt32Min, kInt32Max);
    if (!top)
        return refused(ini, kWindow, "Top");
    window.top = static_cast<int>(*top);
    const auto height = clampedWholeNumber(kWindow, "Height", 3400, kInt32Max);
    if (!height)
        return refused(ini, kWindow, "Height");
    window.height = static_cast<int>(*height);
    const auto left = wholeNumber(ini.text(kWindow, "Left"), kInt32Min, kInt32Max);
    if (!left)
        return refused(ini, kWindow, "Left");
    window.left = static_cast<int>(*left);
    const auto width = clampedWholeNumber(kWindow, "Width", 3255, kInt32Max);
    if (!width)
        return refused(ini, kWindow, "Width");
    window.width = static_cast<int>(*width);

    std::vector<PanelSettings> &panels = window.panels;
    // Display lies between 1 and 60, so the panel list gets that many default entries before each
    // section fills one.
    panels.assign(static_cast<size_t>(*displays), PanelSettings());
    for (int p = 0; p < *displays; ++p) {
        const QByteArray section = outputSection(p);
        PanelSettings &panel = panels[static_cast<size_t>(p)];
        // The operator counts outputs from 1; only the number at the start counts.
        const double channel = NumericText::roundHalfEven(
            NumericText::value(ini.text(section.constData(), "Output")) - 1.0);
        // An output beyond the qint16 range stops the load. A stored 3 gives channel 2, and
        // anything that reads as 1 or less gives channel 0.
        if (channel > std::numeric_limits<qint16>::max())
            return refused(ini, section.constData(), "Output");
        panel.outputChannel = channel < 0 ? 0 : static_cast<qint16>(channel);
        panel.allowControl = ini.text(section.constData(), "Allow control");
        panel.hideInhibits = ini.text(section.constData(), "Hide Inhibits") == u"Yes"_s;
        panel.presetExchange = ini.text(section.constData(), "Preset Exhchange") == u"Yes"_s;
    }
    // On unless turned off: a file the legacy panel wrote has no such key.
    v.bAutoReconnect = ini.text(kOwn, "Auto Reconnect").compare(u"No"_s, Qt::CaseInsensitive) != 0;
    // Off unless turned on.
    v.bLargeText = ini.text(kOwn, "Large Text").compare(u"Yes"_s, Qt::CaseInsensitive) == 0;
    // The locked panels by their numbers, from 1. A number that names no panel is passed over:
    // a lock never stops the load.
    const QString locked = ini.text(kOwn, "Locked Panels");
    // A list such as 1, 3 locks panels 0 and 2. An entry that is not a number, or is out of range,
    // is logged.
    for (const QStringView item : QStringView(locked).split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int number = item.trimmed().toInt(&ok);
        if (ok && number >= 1 && number <= *displays)
            panels[static_cast<size_t>(number - 1)].locked = true;
        else
            qCInfo(lcInput).nospace().noquote()
                << "configuration: [" << kOwn << "] Locked Panels names no panel by "
                << item.toString() << "; passed over";
    }
    return true;
}

#ifdef Q_OS_UNIX
// Files created while it lives are readable and writable by their owner only.
class OwnerOnlyFiles
{
public:
    // The old mask is kept and put back on destruction; copying is deleted so that it is put back
    // only once.
    OwnerOnlyFiles() : m_old(::umask(077)) { }
    ~OwnerOnlyFiles() { ::umask(m_old); }
    OwnerOnlyFiles(const OwnerOnlyFiles &) = delete;
    OwnerOnlyFiles &operator=(const OwnerOnlyFiles &) = delete;

private:
    mode_t m_old;
};
#else
struct OwnerOnlyFiles
{ };
#endif

} // namespace

QString configFilePath(const Variables &v)
{
    // The file name is appended as it stands, so sAppPath has to end in a separator.
    return v.sAppPath + QLatin1StringView(kConfigFileName);
}

QString badConfigFilePath(const Variables &v)
{
    return configFilePath(v) + u".bad"_s;
}

std::optional<QByteArray> scramblePassword(const QString &plain)
{
    const std::optional<QByteArray> bytes = CodePage::encode(plain);
    if (!bytes)
        return std::nullopt;
    QByteArray stored = *bytes;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        // Each byte goes up by its position plus 1: AB, bytes 65 and 66, is stored as 66 and 68. A
        // byte pushed past 255 fails the whole password.
        const int code = static_cast<quint8>(stored[i]) + static_cast<int>(i) + 1;
        if (code > 255)
            return std::nullopt;
        stored[i] = static_cast<char>(code);
    }
    return stored;
}

std::optional<QString> unscramblePassword(const QByteArray &stored)
{
    QByteArray bytes = stored;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // The inverse shift. A byte smaller than its position plus 1 cannot have come from
        // scramblePassword, so it fails.
        const int code = static_cast<quint8>(bytes[i]) - static_cast<int>(i) - 1;
        if (code < 0)
            return std::nullopt;
        bytes[i] = static_cast<char>(code);
    }
    return CodePage::decode(bytes);
}

bool CheckIPAddress(Variables &v, const QString &text)
{
    const qsizetype d1 = text.indexOf(u'.');
    if (d1 < 0)
        return false;
    const qsizetype d2 = text.indexOf(u'.', d1 + 1);
    if (d2 < 0)
        return false;
    const qsizetype d3 = text.indexOf(u'.', d2 + 1);
    // Three dots are needed and the last part must not be empty; the fourth part is everything
    // after the third dot.
    if (d3 < 0 || d3 == text.size() - 1)
        return false;
    const QStringView all(text);
    const QStringView parts[4] = {all.first(d1), all.sliced(d1 + 1, d2 - d1 - 1),
        all.sliced(d2 + 1, d3 - d2 - 1), all.sliced(d3 + 1)};
    QStringList numbers;
    for (QStringView part : parts) {
        const double n = NumericText::roundHalfEven(NumericText::value(part));
        numbers << QString::number(static_cast<int>(std::clamp(n, 0.0, 255.0)));
    }
    v.sIPChecked = numbers.join(u'.');
    return true;
}

bool loadConfig(Variables &v, WindowSettings &window)
{
    const QString path = configFilePath(v);
    // A missing file is not set aside: the result is false and the file system is left untouched.
    if (!QFileInfo(path).isFile())
        return false;

    auto failed = [&] {
        // Keep the file for the operator to look at; for the program it is gone. The panels
        // stay as they are.
        moveAside(path, badConfigFilePath(v));
        v.bFirstLoad = false;
        return false;
    };

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed();
    const QByteArray data = file.readAll();
    file.close();
    IniFile ini;
    // A parse failure and a value failure both set the file aside.
    if (!ini.load(data) || !readConfig(ini, v, window))
        return failed();
    return true;
}

std::optional<QString> unstorable(const QString &text)
{
    // Walks code points, so a character outside the 16-bit range is seen whole and named as one
    // that cannot be stored. Only the first offending character is described.
    for (const char32_t u : text.toUcs4()) {
        const QString code = u"U+"_s + QString::number(u, 16).toUpper().rightJustified(4, u'0');
        QString name;
        if (u == u'\t')
            name = u"a tab"_s;
        else if (u == u'\n' || u == u'\r')
            name = u"a line break"_s;
        else if (u < 0x20 || u == 0x7F)
            name = u"the control character "_s + code;
        else if (u > 0xFFFF || !CodePage::encodeChar(QChar(static_cast<char16_t>(u))))
            name = u"\""_s + QString::fromUcs4(&u, 1) + u"\" ("_s + code + u')';
        else
            continue;
        return name;
    }
    return std::nullopt;
}

bool saveConfig(const Variables &v, const WindowSettings &window, QString *why)
{
    const auto fail = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    // In file mode nothing is saved until the server files have been read, and the reason is left
    // empty.
    if (!v.bTCPMode && !v.bFilesRead)
        return fail(QString());

    const auto ipPassword = scramblePassword(v.sIPPassword);
    const auto password = scramblePassword(v.sPassword);
    const auto serverPath = encodeText(v.sServerPath);
    const auto userName = encodeText(v.sUserName);
    // Checked before the general failure below, so the operator learns which setting and which
    // character block the save.
    for (const auto &[text, what] : {std::pair(&v.sServerPath, u"The server directory: "_s),
             std::pair(&v.sUserName, u"The user name: "_s),
             std::pair(&v.sPassword, u"The password: "_s),
             std::pair(&v.sIPPassword, u"The Server Module password: "_s)}) {
        if (const auto problem = unstorable(*text))
            return fail(what + u"it holds "_s + *problem + u", which the file cannot keep."_s);
    }
    if (!ipPassword || !password || !serverPath || !userName)
        return fail(u"A setting cannot be stored in the configuration file."_s);

    IniFile ini;
    ini.set(kSetup, "TCP/IP Mode", yesNo(v.bTCPMode));
    ini.set(kServer, "Server path", *serverPath);
    ini.set(kServer, "Refresh Rate", QByteArray::number(v.iRefreshRate));
    ini.set(kServer, "Time Out", QByteArray::number(v.iTimeOut));
    ini.set(kTcpIp, "IP Address", v.sIPAddress.toLatin1());
    ini.set(kTcpIp, "IP Port", QByteArray::number(v.lIPPort));
    ini.set(kTcpIp, "IP Poll Period", QByteArray::number(v.iIPPollPeriod));
    ini.set(kTcpIp, "Time Out", QByteArray::number(v.iIPTimeOut));
    ini.set(kTcpIp, "IP Password", *ipPassword);
    const int panels = static_cast<int>(window.panels.size());
    ini.set(kConfig, "Display", QByteArray::number(panels));
    ini.set(kConfig, "Stay On Top", yesNo(v.lStayOnTop == Variables::kStayOnTop));
    ini.set(kSecurity, "User Name", *userName);
    ini.set(kSecurity, "Password", *password);
    const bool minimized = window.minimized;
    // While the window is minimized, the position kept in the store is written instead of the
    // window's; an unknown value writes 0.
    ini.set(kWindow, "Top", QByteArray::number(minimized ? v.iWinTop : window.top.value_or(0)));
    ini.set(kWindow, "Height",
        QByteArray::number(minimized ? v.iWinHeight : window.height.value_or(0)));
    ini.set(kWindow, "Left", QByteArray::number(minimized ? v.iWinLeft : window.left.value_or(0)));
    ini.set(
        kWindow, "Width", QByteArray::number(minimized ? v.iWinWidth : window.width.value_or(0)));
    for (int p = 0; p < panels; ++p) {
        const QByteArray section = outputSection(p);
        const PanelSettings &panel = window.panels[static_cast<size_t>(p)];
        const auto allow = encodeText(panel.allowControl);
        if (!allow)
            return fail(u"A display panel's setting cannot be stored in the configuration file."_s);
        ini.set(section.constData(), "Output", QByteArray::number(panel.outputChannel + 1));
        ini.set(section.constData(), "Allow control", *allow);
        ini.set(section.constData(), "Hide Inhibits", yesNo(panel.hideInhibits));
        ini.set(section.constData(), "Preset Exhchange", yesNo(panel.presetExchange));
    }
    ini.set(kOwn, "Auto Reconnect", yesNo(v.bAutoReconnect));
    ini.set(kOwn, "Large Text", yesNo(v.bLargeText));
    QByteArrayList locked;
    for (int p = 0; p < panels; ++p) {
        if (window.panels[static_cast<size_t>(p)].locked)
            locked << QByteArray::number(p + 1);
    }
    // The key is left out when no panel is locked.
    if (!locked.isEmpty())
        ini.set(kOwn, "Locked Panels", locked.join(','));
    const std::optional<QByteArray> content = ini.serialize();
    if (!content)
        return fail(u"The configuration could not be put together."_s);

    // Lives until the function returns, so QSaveFile's temporary file is created under the
    // owner-only mask.
    const OwnerOnlyFiles ownerOnly;
    QSaveFile file(configFilePath(v));
    if (!file.open(QIODevice::WriteOnly))
        return fail(QDir::toNativeSeparators(configFilePath(v)) + u": "_s + file.errorString());
    // Set explicitly as well, which also covers platforms where OwnerOnlyFiles does nothing.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // commit() replaces the old file only after every byte has been written; on any failure the
    // old file stays.
    if (file.write(*content) != content->size() || !file.commit())
        return fail(QDir::toNativeSeparators(configFilePath(v)) + u": "_s + file.errorString());
    return true;
}
