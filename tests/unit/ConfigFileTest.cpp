/*
 * Checks how MainWindowForm loads and saves its INI file in a program directory of its own for
 * each test. reset builds a new store, operator link and form, so every load starts as a first
 * load. The rule table feeds sampleIni with keys changed through iniWith and reads one value back
 * per case. A null expectation means the load must fail and set the file aside as ".bad". The save
 * tests compare the exact bytes written: sections, order, scrambled passwords and this program's
 * own [ORBISEL] keys. They also check that a save followed by a load returns every value.
 */
#include "model/ConfigFile.h"

#include "model/Variables.h"
#include "panel/MainWindowForm.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

class ConfigFileTest : public ProgramDirFixture
{
protected:
    void SetUp() override
    {
        ProgramDirFixture::SetUp();
        reset();
    }

    // The old form is destroyed before its store is replaced, because the form holds a reference
    // to the store. After createPanel(1) the tests count two panels.
    void reset()
    {
        form.reset();
        v = std::make_unique<Variables>();
        v->sAppPath = dir.path() + u'/';
        op.v = v.get();
        form = std::make_unique<MainWindowForm>(*v, op);
        form->createPanel(1);
    }

    bool load(const QByteArray &ini)
    {
        writeIni(ini);
        return form->loadSettings();
    }
    void setPanel(int i, qint16 output, const char *allow, bool hide, bool exchange)
    {
        // Sets the in-memory settings directly, so a save writes them without any panel controls
        // being worked.
        PanelSettings &p = form->panels[static_cast<size_t>(i)];
        p.outputChannel = output;
        p.allowControl = QString::fromLatin1(allow);
        p.hideInhibits = hide;
        p.presetExchange = exchange;
    }

    std::unique_ptr<Variables> v;
    FakeOperator op;
    std::unique_ptr<MainWindowForm> form;
};

// One read rule: the keys changed in the sample file, and what the store holds afterwards
// (nullptr for a load that fails).
struct ReadCase
{
    const char *name;
    // A null value makes iniWith drop the line, which tests a missing key.
    std::vector<std::array<const char *, 3>> keys; // section, key, value
    const char *expected;
    std::function<QString(const Variables &, const MainWindowForm &)> observe;
};

QString num(qint64 n)
{
    return QString::number(n);
}

// Each panel's settings in one line: output, Allow control, Hide Inhibits, Preset Exchange.
QStringList panelSettings(const MainWindowForm &f)
{
    QStringList lines;
    for (const Panel &p : f.panels) {
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(p.outputChannel)
                     .arg(p.allowControl)
                     .arg(p.hideInhibits)
                     .arg(p.presetExchange);
    }
    return lines;
}

const auto refreshRate = [](const Variables &v, const MainWindowForm &) {
    // Refresh Rate is held within 1..32500 and rounds halves to even: 150.5 gives 150 and 151.5
    // gives 152. Text or empty gives 1, but trailing text such as "100ms" fails the load.
    return num(v.iRefreshRate);
};
const auto ipPort = [](const Variables &v, const MainWindowForm &) {
    // A port outside 1..65535 falls back to 1250. An empty value, text, or a number beyond 32 bits
    // fails the load.
    return num(v.lIPPort);
};
const auto displays = [](const Variables &, const MainWindowForm &f) {
    // Display is held within 1..60 panels: 0 gives 1, and 99 or 9999 gives 60.
    return num(f.panelCount());
};
const auto output1 = [](const Variables &, const MainWindowForm &f) {
    // The file's output number is stored one lower and never below 0. So 1 gives 0 and -5 gives 0,
    // while "12abc" reads its leading 12 and gives 11.
    return num(f.panels[0].outputChannel);
};
const auto address = [](const Variables &v, const MainWindowForm &) {
    return v.sIPAddress;
};
const auto pollTimer = [](const Variables &, const MainWindowForm &f) {
    // In file mode the timer runs at Refresh Rate milliseconds (250 gives 250). In TCP/IP mode it
    // runs at the poll period in seconds times 1000 (60 gives 60000).
    return num(f.pollTimer.intervalMs);
};
const auto geometry = [](const Variables &v, const MainWindowForm &f) {
    // The window position is compared in the form's fields and the store's copy alike. Height is
    // at least 3400 and width at least 3255, and a non-numeric width falls to that minimum.
    // Offsets far off the screen are kept as they are.
    return QStringLiteral("%1,%2,%3,%4 %5,%6,%7,%8")
        .arg(f.top)
        .arg(f.height)
        .arg(f.left)
        .arg(f.width)
        .arg(v.iWinTop)
        .arg(v.iWinHeight)
        .arg(v.iWinLeft)
        .arg(v.iWinWidth);
};

const std::vector<ReadCase> &readCases()
{
    static const std::vector<ReadCase> cases = {
        {"refresh 0", {{"SERVER", "Refresh Rate", "0"}}, "1", refreshRate},
        {"refresh 40000", {{"SERVER", "Refresh Rate", "40000"}}, "32500", refreshRate},
        {"refresh text", {{"SERVER", "Refresh Rate", "abc"}}, "1", refreshRate},
        {"refresh empty", {{"SERVER", "Refresh Rate", ""}}, "1", refreshRate},
        {"refresh half down", {{"SERVER", "Refresh Rate", "150.5"}}, "150", refreshRate},
        {"refresh half up", {{"SERVER", "Refresh Rate", "151.5"}}, "152", refreshRate},
        {"refresh huge", {{"SERVER", "Refresh Rate", "123456789012345678901"}}, "32500",
            refreshRate},
        {"refresh trailing text", {{"SERVER", "Refresh Rate", "100ms"}}, nullptr, refreshRate},
        {"refresh sets file-mode timer", {{"SERVER", "Refresh Rate", "250"}}, "250", pollTimer},
        {"server time out bounds", {{"SERVER", "Time Out", "0"}}, "1",
            [](const Variables &v, const MainWindowForm &) {
                // Server Time Out is held within 1..3600: 0 gives 1, and 5000 gives 3600.
                return num(v.iTimeOut);
            }},
        {"server time out above", {{"SERVER", "Time Out", "5000"}}, "3600",
            [](const Variables &v, const MainWindowForm &) {
                return num(v.iTimeOut);
            }},
        {"time-out tick count", {{"SERVER", "Refresh Rate", "100"}, {"SERVER", "Time Out", "3600"}},
            "36000",
            [](const Variables &v, const MainWindowForm &) {
                // The tick count is Time Out in seconds times 1000, divided by Refresh Rate: 3600
                // × 1000 / 100 = 36000, and with a rate of 1 it is 3600000.
                return num(v.iTimeOutCount);
            }},
        {"time-out tick count fast poll",
            {{"SERVER", "Refresh Rate", "1"}, {"SERVER", "Time Out", "3600"}}, "3600000",
            [](const Variables &v, const MainWindowForm &) {
                return num(v.iTimeOutCount);
            }},
        {"port 0", {{"TCP/IP", "IP Port", "0"}}, "1250", ipPort},
        {"port 70000", {{"TCP/IP", "IP Port", "70000"}}, "1250", ipPort},
        {"port 40000", {{"TCP/IP", "IP Port", "40000"}}, "40000", ipPort},
        {"port empty", {{"TCP/IP", "IP Port", ""}}, nullptr, ipPort},
        {"port text", {{"TCP/IP", "IP Port", "abc"}}, nullptr, ipPort},
        {"port beyond 32 bits", {{"TCP/IP", "IP Port", "99999999999"}}, nullptr, ipPort},
        {"poll period in TCP/IP mode",
            {{"SETUP", "TCP/IP Mode", "Yes"}, {"TCP/IP", "IP Poll Period", "60"}}, "60000",
            pollTimer},
        {"poll period above", {{"TCP/IP", "IP Poll Period", "5000"}}, "3600",
            [](const Variables &v, const MainWindowForm &) {
                // IP Poll Period is capped at 3600 seconds.
                return num(v.iIPPollPeriod);
            }},
        {"TCP/IP time out missing", {{"TCP/IP", "Time Out", nullptr}}, nullptr, ipPort},
        {"mode needs exact Yes", {{"SETUP", "TCP/IP Mode", "yes"}}, "0",
            [](const Variables &v, const MainWindowForm &) {
                // Only the exact text "Yes" turns TCP/IP mode on; "yes" leaves it off.
                return num(v.bTCPMode);
            }},
        {"display 0", {{"CONFIG", "Display", "0"}}, "1", displays},
        {"display 99", {{"CONFIG", "Display", "99"}}, "60", displays},
        {"display 9999", {{"CONFIG", "Display", "9999"}}, "60", displays},
        {"stay on top lower case", {{"CONFIG", "Stay On Top", "yes"}}, "-2",
            [](const Variables &v, const MainWindowForm &) {
                return num(v.lStayOnTop);
            }},
        {"output 1", {{"OUTPUT1", "Output", "1"}}, "0", output1},
        {"output 0", {{"OUTPUT1", "Output", "0"}}, "0", output1},
        {"output negative", {{"OUTPUT1", "Output", "-5"}}, "0", output1},
        {"output with text", {{"OUTPUT1", "Output", "12abc"}}, "11", output1},
        {"output empty", {{"OUTPUT1", "Output", ""}}, "0", output1},
        {"output beyond 16 bits", {{"OUTPUT1", "Output", "1e9"}}, nullptr, output1},
        {"hide inhibits exact Yes", {{"OUTPUT1", "Hide Inhibits", "YES"}}, "0",
            [](const Variables &, const MainWindowForm &f) {
                // Hide Inhibits also needs exactly "Yes"; "YES" reads as off.
                return num(f.panels[0].hideInhibits);
            }},
        {"address with three parts", {{"TCP/IP", "IP Address", "10.0.0"}}, "0.0.0.0", address},
        {"address with five parts", {{"TCP/IP", "IP Address", "10.0.0.1.5"}}, "10.0.0.2", address},
        {"address normalised", {{"TCP/IP", "IP Address", "192.168.001.300"}}, "192.168.1.255",
            address},
        {"window as stored",
            {{"WINDOW POSITION", "Top", "100"}, {"WINDOW POSITION", "Left", "-200"}},
            "100,6000,-200,8775 100,6000,-200,8775", geometry},
        {"window smallest size",
            {{"WINDOW POSITION", "Height", "10"}, {"WINDOW POSITION", "Width", "abc"}},
            "1750,3400,600,3255 1750,3400,600,3255", geometry},
        {"window far off the screen",
            {{"WINDOW POSITION", "Top", "2000000"}, {"WINDOW POSITION", "Left", "-3000000"}},
            "2000000,6000,-3000000,8775 2000000,6000,-3000000,8775", geometry},
        {"window top not a number", {{"WINDOW POSITION", "Top", "top"}}, nullptr, geometry},
        {"window left missing", {{"WINDOW POSITION", "Left", nullptr}}, nullptr, geometry},
        {"window beyond 32 bits", {{"WINDOW POSITION", "Top", "1e12"}}, nullptr, geometry},
    };
    return cases;
}

TEST_F(ConfigFileTest, ReadRules)
{
    for (const ReadCase &c : readCases()) {
        SCOPED_TRACE(c.name);
        // A fresh form for each case, so every load is a first load and a failed case cannot leave
        // values behind.
        reset();
        QByteArray ini = sampleIni();
        for (const auto &[section, key, value] : c.keys)
            ini = iniWith(ini, section, key, value ? QByteArray(value) : QByteArray());
        const bool loaded = load(ini);
        if (!c.expected) {
            EXPECT_FALSE(loaded);
            // A failed load renames the file to ".bad" rather than leaving it. It keeps bFirstLoad
            // clear and does not touch the two panels reset made.
            EXPECT_FALSE(QFileInfo::exists(iniPath())) << "a failed load leaves no configuration";
            EXPECT_TRUE(QFileInfo::exists(iniPath() + QStringLiteral(".bad")));
            EXPECT_FALSE(v->bFirstLoad);
            EXPECT_EQ(form->panelCount(), 2) << "the panels stay as they were";
            continue;
        }
        EXPECT_TRUE(loaded);
        EXPECT_EQ(c.observe(*v, *form), QString::fromLatin1(c.expected));
    }
}

// What the panel makes of values it cannot use goes to the input log, which is quiet unless
// turned on; a password never appears there.
QStringList g_logged;
void keepInputLog(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    // Only the "orbisel.input" category is collected, so other Qt messages do not affect the
    // single-line counts below.
    if (QByteArray(context.category) == "orbisel.input")
        g_logged << message;
}

TEST_F(ConfigFileTest, UnusableValuesAreLoggedWhenAsked)
{
    // The previous handler is kept so it can be put back once the cases are done.
    const QtMessageHandler previous = qInstallMessageHandler(keepInputLog);
    g_logged.clear();
    const QByteArray wrongPort = iniWith(sampleIni(), "TCP/IP", "IP Port", "99999");
    ASSERT_TRUE(load(wrongPort));
    EXPECT_TRUE(g_logged.isEmpty()) << "quiet by default";

    // The input log is written at info level, so this rule turns it on for the cases that follow.
    QLoggingCategory::setFilterRules(QStringLiteral("orbisel.input.info=true"));
    const struct
    {
        QByteArray ini;
        bool loads;
        const char *logged;
    } cases[] = {
        {wrongPort, true, "[TCP/IP] IP Port=99999 cannot be used as it stands; 1250 is used"},
        {iniWith(sampleIni(), "CONFIG", "Display", "75"), true,
            "[CONFIG] Display=75 cannot be used as it stands; 60 is used"},
        {iniWith(sampleIni(), "WINDOW POSITION", "Top", "top"), false,
            "[WINDOW POSITION] Top=top cannot be read; the file is set aside"},
        {iniWith(sampleIni(), "SECURITY", "Password", "sec\x01ret"), false,
            "[SECURITY] Password=(not shown) cannot be read"},
    };
    for (const auto &c : cases) {
        reset();
        g_logged.clear();
        EXPECT_EQ(load(c.ini), c.loads) << c.logged;
        // Each unusable value produces exactly one log line, whether the load goes on or the file
        // is set aside.
        ASSERT_EQ(g_logged.size(), 1) << c.logged;
        EXPECT_TRUE(g_logged[0].contains(QLatin1String(c.logged))) << g_logged[0].toStdString();
        // The password case holds "sec"; its text must never reach the log, only "(not shown)".
        EXPECT_FALSE(g_logged[0].contains(QStringLiteral("sec")));
    }
    // Values as they stand, in any plain form, are not reported.
    reset();
    g_logged.clear();
    // A leading space and zero still read as 100, a plain form of the number, so nothing is
    // logged.
    ASSERT_TRUE(load(iniWith(sampleIni(), "SERVER", "Refresh Rate", " 0100")));
    EXPECT_TRUE(g_logged.isEmpty()) << g_logged.join(u'\n').toStdString();
    // Clears the rule and restores the handler, so later tests log as they did before.
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
}

TEST_F(ConfigFileTest, BadFilesFailTheLoad)
{
    // Binary bytes, text with no sections, and an empty file all fail. Each is set aside, so no
    // configuration file remains.
    const QByteArray garbage[] = {
        QByteArray("\x00\x01\x02\xff\xfe garbage \x00", 14),
        QByteArray("this is not an ini file\n at all"),
        QByteArray(),
    };
    for (const QByteArray &content : garbage) {
        reset();
        EXPECT_FALSE(load(content));
        EXPECT_FALSE(QFileInfo::exists(iniPath()));
        EXPECT_EQ(form->panelCount(), 2);
    }
    // A newer bad file replaces the older copy.
    reset();
    // The second bad file must replace the first copy, not be kept beside it.
    load("first");
    reset();
    load("second");
    QFile bad(iniPath() + QStringLiteral(".bad"));
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    EXPECT_EQ(bad.readAll(), QByteArray("second"));
}

TEST_F(ConfigFileTest, SectionsAndKeysIgnoreCase)
{
    QByteArray ini = sampleIni();
    ini.replace("[SERVER]", "[server]").replace("Refresh Rate=100", "REFRESH RATE=250");
    // CRLF line ends must read the same as LF.
    ini.replace("\n", "\r\n");
    EXPECT_TRUE(load(ini));
    EXPECT_EQ(v->iRefreshRate, 250);
    EXPECT_EQ(v->sServerPath, QStringLiteral("/srv/router/"));
}

TEST_F(ConfigFileTest, NoServerAndNoTcpModeIsNotConfigured)
{
    // File mode with an empty server path fails as not configured. This file is kept, not renamed
    // to ".bad".
    EXPECT_FALSE(load(iniWith(sampleIni(), "SERVER", "Server path", "")));
    EXPECT_TRUE(QFileInfo::exists(iniPath())) << "an unconfigured file is kept";
    EXPECT_FALSE(v->bFirstLoad);
    reset();
    QByteArray tcp = iniWith(sampleIni(), "SERVER", "Server path", "");
    // In TCP/IP mode an empty server path is accepted.
    EXPECT_TRUE(load(iniWith(tcp, "SETUP", "TCP/IP Mode", "Yes")));
}

TEST_F(ConfigFileTest, FirstLoadCreatesOrRemovesPanels)
{
    // The first load builds panels up to Display=5, with the new ones given their headings.
    EXPECT_TRUE(load(iniWith(sampleIni(), "CONFIG", "Display", "5")));
    EXPECT_EQ(form->panelCount(), 5);
    EXPECT_EQ(form->panels[4].controls.inUseHeading.caption, QStringLiteral("In Use Source"));
    // OUTPUT3 has Output=3, stored as 2, with Allow control Yes and both flags on.
    EXPECT_EQ(panelSettings(*form)[2], QStringLiteral("2 Yes 1 1")) << "OUTPUT3";
    // Only the first load creates panels.
    EXPECT_TRUE(load(iniWith(sampleIni(), "CONFIG", "Display", "7")));
    EXPECT_EQ(form->panelCount(), 5);

    reset();
    // Display=1 on a first load removes the second panel that reset made.
    EXPECT_TRUE(load(iniWith(sampleIni(), "CONFIG", "Display", "1")));
    EXPECT_EQ(panelSettings(*form), QStringList {QStringLiteral("0 Yes 1 0")});
}

TEST_F(ConfigFileTest, SaveWritesEveryKeyInOrder)
{
    v->bTCPMode = true;
    v->sServerPath = QStringLiteral("/srv/router/");
    v->iRefreshRate = 250;
    v->iTimeOut = 20;
    v->sIPAddress = QStringLiteral("10.1.2.3");
    v->lIPPort = 4000;
    v->iIPPollPeriod = 5;
    v->iIPTimeOut = 12;
    // Passwords are scrambled on save: "abc" becomes "bdf", each character shifted up by its
    // 1-based position.
    v->sIPPassword = QStringLiteral("abc");
    v->lStayOnTop = Variables::kNotOnTop;
    v->sUserName = QStringLiteral("op");
    // "xy" becomes "y{": x moves up 1 and y moves up 2.
    v->sPassword = QStringLiteral("xy");
    // Output 7 is written as Output=8, one higher than it is held.
    setPanel(0, 7, "Yes", true, false);
    setPanel(1, 0, "No", false, true);
    form->top = 100;
    form->height = 5000;
    form->left = 200;
    form->width = 6015;
    ASSERT_TRUE(form->saveSettings());
    // Sections are set apart by two blank lines, as the INI library writes them.
    EXPECT_EQ(readIni(),
        QByteArray("[SETUP]\n"
                   "TCP/IP Mode=Yes\n\n\n"
                   "[SERVER]\n"
                   "Server path=/srv/router/\n"
                   "Refresh Rate=250\n"
                   "Time Out=20\n\n\n"
                   "[TCP/IP]\n"
                   "IP Address=10.1.2.3\n"
                   "IP Port=4000\n"
                   "IP Poll Period=5\n"
                   "Time Out=12\n"
                   "IP Password=bdf\n\n\n"
                   "[CONFIG]\n"
                   "Display=2\n"
                   "Stay On Top=No\n\n\n"
                   "[SECURITY]\n"
                   "User Name=op\n"
                   "Password=y{\n\n\n"
                   "[WINDOW POSITION]\n"
                   "Top=100\n"
                   "Height=5000\n"
                   "Left=200\n"
                   "Width=6015\n\n\n"
                   "[OUTPUT1]\n"
                   "Output=8\n"
                   "Allow control=Yes\n"
                   "Hide Inhibits=Yes\n"
                   "Preset Exhchange=No\n\n\n"
                   "[OUTPUT2]\n"
                   "Output=1\n"
                   "Allow control=No\n"
                   "Hide Inhibits=No\n"
                   "Preset Exhchange=Yes\n\n\n"
                   "[ORBISEL]\n"
                   "Auto Reconnect=Yes\n"
                   "Large Text=No\n"));
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(iniPath()).constData(), &st), 0);
    // Only the owner may read or write the file, checked on the permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file holds the passwords";

    // Minimised, the last applied position is written instead of the window's.
    form->minimized = true;
    // With the window minimised, these stored values are what must appear in the file.
    v->iWinTop = 11;
    v->iWinHeight = 3400;
    v->iWinLeft = 22;
    v->iWinWidth = 3255;
    ASSERT_TRUE(form->saveSettings());
    EXPECT_TRUE(readIni().contains("Top=11\nHeight=3400\nLeft=22\nWidth=3255\n"));
}

TEST_F(ConfigFileTest, SaveThenLoadKeepsEveryValue)
{
    v->bFilesRead = true;
    v->sServerPath = QStringLiteral("/mnt/Server Dir/");
    v->iRefreshRate = 40;
    v->iTimeOut = 7;
    v->sIPAddress = QStringLiteral("172.16.0.9");
    v->lIPPort = 65535;
    v->iIPPollPeriod = 3600;
    v->iIPTimeOut = 1;
    v->sIPPassword = QStringLiteral("Srv \u00e9t\u00e9!");
    v->lStayOnTop = Variables::kStayOnTop;
    v->sUserName = QStringLiteral("Ren\u00e9e");
    v->sPassword = QStringLiteral("p\u00e4ss w0rd");
    form->top = 450;
    form->height = 4100;
    form->left = -30;
    form->width = 6100;
    form->createPanel(2);
    setPanel(0, 0, "Yes", false, true);
    setPanel(1, 41, "No", true, false);
    // Output 2047 is a high channel number, used to check that it comes back unchanged.
    setPanel(2, 2047, "Yes", true, true);
    ASSERT_TRUE(form->saveSettings());

    // A copy of the store taken before reset replaces it, so the loaded values can be compared
    // against it.
    const Variables saved = *v;
    const QStringList savedPanels = panelSettings(*form);
    reset();
    ASSERT_TRUE(form->loadSettings());
    EXPECT_EQ(v->bTCPMode, saved.bTCPMode);
    EXPECT_EQ(v->sServerPath, saved.sServerPath);
    EXPECT_EQ(v->iRefreshRate, saved.iRefreshRate);
    EXPECT_EQ(v->iTimeOut, saved.iTimeOut);
    // 7 s × 1000 / 40 ms = 175 ticks, worked out again on load.
    EXPECT_EQ(v->iTimeOutCount, 175);
    EXPECT_EQ(v->sIPAddress, saved.sIPAddress);
    EXPECT_EQ(v->lIPPort, saved.lIPPort);
    EXPECT_EQ(v->iIPPollPeriod, saved.iIPPollPeriod);
    EXPECT_EQ(v->iIPTimeOut, saved.iIPTimeOut);
    EXPECT_EQ(v->sIPPassword, saved.sIPPassword);
    EXPECT_EQ(v->lStayOnTop, saved.lStayOnTop);
    EXPECT_EQ(v->sUserName, saved.sUserName);
    EXPECT_EQ(v->sPassword, saved.sPassword);
    EXPECT_EQ(form->panelCount(), 3);
    EXPECT_EQ(panelSettings(*form), savedPanels);
    EXPECT_EQ(v->iWinTop, 450);
    EXPECT_EQ(v->iWinHeight, 4100);
    EXPECT_EQ(v->iWinLeft, -30);
    EXPECT_EQ(v->iWinWidth, 6100);
    EXPECT_TRUE(form->stayOnTop);
}

// Locked panels are this program's own too: kept by their numbers, saved as soon as the operator
// locks, and following their panel when one before it is removed.
TEST_F(ConfigFileTest, LocksAreKeptByPanelAndSavedAtOnce)
{
    ASSERT_TRUE(load(sampleIni()));
    v->bFilesRead = true;
    const QByteArray unlocked = readIni();
    ASSERT_FALSE(unlocked.contains("Locked")) << "a file without locks";

    // Locking panel index 2 is saved at once under its 1-based number, 3.
    form->board.onLockClicked(2);
    EXPECT_TRUE(readIni().endsWith("Locked Panels=3\n"))
        << "saved at once: " << readIni().constData();
    qint16 first = 0;
    // Removing the first panel moves the locked one to index 1, so the next save writes 2.
    form->removePanel(first);
    ASSERT_TRUE(form->panels[1].locked);
    ASSERT_TRUE(form->saveSettings());
    EXPECT_TRUE(
        readIni().endsWith("[ORBISEL]\nAuto Reconnect=Yes\nLarge Text=No\nLocked Panels=2\n"))
        << readIni().constData();

    reset();
    ASSERT_TRUE(form->loadSettings());
    ASSERT_EQ(form->panelCount(), 2);
    EXPECT_FALSE(form->panels[0].locked);
    EXPECT_TRUE(form->panels[1].locked);
    EXPECT_EQ(form->panels[1].controls.takeCaption.caption, QStringLiteral("LOCKED"));
    EXPECT_FALSE(form->panels[1].controls.takeButton.enabled);

    v->bFilesRead = true;
    form->board.onLockClicked(1);
    // Unlocking the only locked panel removes the key, not just its value.
    EXPECT_FALSE(readIni().contains("Locked")) << "unlocked, the key goes";

    // A number that names no panel is passed over; the others hold.
    reset();
    // 0, x, 9 and the empty item name no panel and are passed over. Numbers 2 and 3 lock panel
    // indexes 1 and 2.
    ASSERT_TRUE(load(sampleIni() + "\n[ORBISEL]\nLocked Panels=0, 2,x,9,,3\n"));
    EXPECT_FALSE(form->panels[0].locked);
    EXPECT_TRUE(form->panels[1].locked);
    EXPECT_TRUE(form->panels[2].locked);
}

// Reconnecting by itself is this program's own: a section after every legacy one, on when the
// file has none (as the legacy panel writes it), and nothing else of the file changes with it.
TEST_F(ConfigFileTest, AutoReconnectHasASectionOfItsOwn)
{
    v->bAutoReconnect = false;
    ASSERT_TRUE(load(sampleIni()));
    EXPECT_TRUE(v->bAutoReconnect);
    v->bFilesRead = true;
    ASSERT_TRUE(form->saveSettings());
    const QByteArray on = readIni();

    v->bAutoReconnect = false;
    ASSERT_TRUE(form->saveSettings());
    const QByteArray off = readIni();
    const QByteArray section("\n\n\n[ORBISEL]\nAuto Reconnect=");
    const QByteArray after("\nLarge Text=No\n");
    ASSERT_TRUE(on.endsWith(QByteArray(section + "Yes" + after))) << on.constData();
    ASSERT_TRUE(off.endsWith(QByteArray(section + "No" + after))) << off.constData();
    // "Yes" is 3 characters and "No" is 2, so cutting each tail leaves the rest of the two files
    // to compare byte for byte.
    EXPECT_EQ(on.chopped(section.size() + 3 + after.size()),
        off.chopped(section.size() + 2 + after.size()));
    EXPECT_EQ(on.count("[ORBISEL]"), 1);

    reset();
    ASSERT_TRUE(form->loadSettings());
    EXPECT_FALSE(v->bAutoReconnect);
    // A file with "yes" or an empty value turns reconnecting on; only "no" turns it off.
    for (const char *value : {"Yes", "yes", ""}) {
        reset();
        ASSERT_TRUE(load(sampleIni() + "\n[ORBISEL]\nAuto Reconnect=" + value + "\n"));
        EXPECT_TRUE(v->bAutoReconnect) << value;
    }
    reset();
    ASSERT_TRUE(load(sampleIni() + "\n[ORBISEL]\nAuto Reconnect=no\n"));
    EXPECT_FALSE(v->bAutoReconnect);
}

// Large text is this program's own too: off in a file the legacy panel wrote, kept across a save
// and a load, and on only when the file says Yes.
TEST_F(ConfigFileTest, LargeTextIsKeptInTheSectionOfItsOwn)
{
    v->bLargeText = true;
    ASSERT_TRUE(load(sampleIni()));
    EXPECT_FALSE(v->bLargeText) << "a file without the key";

    for (const bool on : {true, false}) {
        v->bFilesRead = true;
        v->bLargeText = on;
        ASSERT_TRUE(form->saveSettings());
        const QByteArray saved = readIni();
        const QByteArray tail = QByteArray("\n\n\n[ORBISEL]\nAuto Reconnect=Yes\nLarge Text=")
            + (on ? "Yes\n" : "No\n");
        EXPECT_TRUE(saved.endsWith(tail)) << saved.constData();
        reset();
        v->bLargeText = !on;
        ASSERT_TRUE(form->loadSettings());
        EXPECT_EQ(v->bLargeText, on);
    }

    const struct
    {
        const char *value;
        bool on;
    } values[] = {{"Yes", true}, {"yes", true}, {"No", false}, {"", false}, {"1", false}};
    for (const auto &c : values) {
        reset();
        v->bLargeText = !c.on;
        ASSERT_TRUE(load(sampleIni() + "\n[ORBISEL]\nLarge Text=" + c.value + "\n"));
        EXPECT_EQ(v->bLargeText, c.on) << c.value;
    }
}

TEST_F(ConfigFileTest, SaveRefusesWhatItCannotStore)
{
    writeIni(sampleIni());
    // File mode before the data files were read: nothing is written.
    v->bFilesRead = false;
    // In file mode before the data files were read, saving is refused and the file stays as it
    // was.
    EXPECT_FALSE(form->saveSettings());
    EXPECT_EQ(readIni(), sampleIni());

    QString why = QStringLiteral("unset");
    EXPECT_FALSE(form->saveSettings(&why));
    // The empty reason tells this refusal apart from a failure, which always gives a reason.
    EXPECT_TRUE(why.isEmpty()) << "not a failure: nothing was to be written";

    v->bFilesRead = true;
    for (const QString &password :
        {QString(QChar(0xFF)), QStringLiteral("ab\u00fe"), QStringLiteral("\u4e2d")}) {
        v->sPassword = password;
        EXPECT_FALSE(form->saveSettings()) << password.toStdString();
        EXPECT_EQ(readIni(), sampleIni());
    }
    v->sPassword.clear();

    // A failed save says why.
    const struct
    {
        QString *field;
        QString value;
        const char *reason;
    } unstorable[] = {
        {&v->sUserName, QStringLiteral("\u0141ukasz"),
            "The user name: it holds \"\u0141\" (U+0141)"},
        {&v->sServerPath, QStringLiteral("/srv/\u0440\u0443/"), "The server directory: it holds"},
        {&v->sIPPassword, QStringLiteral("a\tb"), "The Server Module password: it holds a tab"},
    };
    for (const auto &c : unstorable) {
        // The field is put back after each case, so only one value at a time cannot be stored.
        const QString kept = *c.field;
        *c.field = c.value;
        why.clear();
        EXPECT_FALSE(form->saveSettings(&why));
        EXPECT_TRUE(why.startsWith(QString::fromUtf8(c.reason))) << why.toStdString();
        EXPECT_EQ(readIni(), sampleIni());
        *c.field = kept;
    }
    // Where the file cannot be written, the path and the system's reason.
    QFile::remove(iniPath());
    // A directory at the file's path makes the write fail at the system level. The reason is the
    // path, then ": " and the system's text.
    ASSERT_TRUE(QDir().mkdir(iniPath()));
    why.clear();
    EXPECT_FALSE(form->saveSettings(&why));
    EXPECT_TRUE(why.startsWith(iniPath() + QStringLiteral(": "))) << why.toStdString();
    EXPECT_GT(why.size(), iniPath().size() + 2);
}

TEST(PasswordScrambling, ShiftsEachCharacterByItsPosition)
{
    // The shift is by 1-based position: a+1, b+2, c+3 give "bdf". Unscrambling shifts back the
    // same way.
    EXPECT_EQ(scramblePassword(QStringLiteral("abc")), QByteArray("bdf"));
    EXPECT_EQ(scramblePassword(QString()), QByteArray());
    EXPECT_EQ(unscramblePassword("bdf"), QStringLiteral("abc"));
    // The euro sign is byte 0x80 in the code page: stored as 0x81, which the code page
    // leaves undefined and must still come back.
    const auto stored = scramblePassword(QStringLiteral("\u20ac"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, QByteArray("\x81"));
    EXPECT_EQ(unscramblePassword(*stored), QStringLiteral("\u20ac"));
    EXPECT_EQ(scramblePassword(QString(QChar(0xFE))), QByteArray("\xff"));
    EXPECT_EQ(scramblePassword(QString(QChar(0xFF))), std::nullopt);
    // The first byte becomes 0x00, and the second would fall below zero (1 − 2), so it is refused.
    EXPECT_EQ(unscramblePassword(QByteArray("\x01\x01", 2)), std::nullopt);
}

struct AddressCase
{
    const char *text;
    const char *normal; // nullptr: refused
};

TEST(CheckIPAddress, ChecksAndNormalises)
{
    // Parts that are negative, text or empty read as 0, "7x" reads its leading 7, and "1e3" is
    // held to 255. Three parts, a trailing dot, an empty text and a host name are refused.
    const AddressCase cases[] = {
        {"192.168.1.20", "192.168.1.20"},
        {"192.168.001.300", "192.168.1.255"},
        {"10.0.0.1.5", "10.0.0.2"},
        {"10.0.0.2.5", "10.0.0.2"},
        {"-4.a..7x", "0.0.0.7"},
        {" 1. 2. 3. 4", "1.2.3.4"},
        {"1e3.0.0.1", "255.0.0.1"},
        {"10.0.0", nullptr},
        {"10.0.0.", nullptr},
        {"", nullptr},
        {"localhost", nullptr},
    };
    for (const AddressCase &c : cases) {
        Variables v;
        // A refused address must leave the last checked value as it was.
        v.sIPChecked = QStringLiteral("unchanged");
        const bool ok = CheckIPAddress(v, QString::fromLatin1(c.text));
        EXPECT_EQ(ok, c.normal != nullptr) << c.text;
        EXPECT_EQ(v.sIPChecked, QString::fromLatin1(c.normal ? c.normal : "unchanged")) << c.text;
    }
}

} // namespace
