/*
 * Tests the link options dialog and the about box against one Variables instance, a MainWindowForm
 * and a FakeOperator that records the messages shown. An options test activates the form in file
 * or TCP/IP mode, which reloads its boxes from Variables. It then types into the boxes and presses
 * OK or Cancel, and checks what reached Variables, the main window's poll timer and the operator's
 * message list. Parameterised tables cover accepted and refused OK input in each mode. The about
 * tests check the captions that activation builds from Variables and the panel count.
 */
#include "model/ConfigFile.h"
#include "model/Variables.h"
#include "panel/MainWindowForm.h"
#include "setup/AboutForm.h"
#include "setup/LinkOptionsForm.h"
#include "support/TestSupport.h"

#include <QRegularExpression>

#include <optional>
#include <ostream>

using namespace Qt::StringLiterals;

namespace {

using Field = LinkOptionsForm::Field;

// These texts are compared exactly with the help label and with message text, so any change of
// wording in the form must be repeated here.
const QString kFileHelp
    = u"Enter the Refresh Rate in Milliseconds and the Timeout Period in Seconds"_s;
const QString kTcpHelp = u"Enter the Refresh Rate in Seconds and the Timeout Period in Seconds.  "
                         u"Enter the IP Address and IP Port for the VEQ Server Module.  Enter the "
                         u"Server Module Password if desired."_s;
const QString kRefreshRange = u"Please enter a value between 1 and 32500"_s;
const QString kRange3600 = u"Please enter a value between 1 and 3600"_s;
const QString kAddressFormat = u"Please Enter IP Address In The Following Format: 192.168.1.1"_s;
const QString kPortRange = u"Invalid IP Port #. Please reenter a number between 1 and 65535"_s;

// Members are declared in the order v, op, main, form, so each form is built after the objects it
// is handed. SetUp gives every test the same start: the address in force equals the checked
// address and the pending port equals the port in force.
class OptionSetupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        op.v = &v;
        v.iRefreshRate = 100;
        v.iTimeOut = 50;
        v.iTimeOutCount = 500;
        v.sIPAddress = u"10.0.0.1"_s;
        v.sIPChecked = u"10.0.0.1"_s;
        v.lIPPort = 1250;
        v.lPendingIPPort = 1250;
        v.iIPPollPeriod = 1;
        v.iIPTimeOut = 30;
        v.sIPPassword = u"old"_s;
        // A value no OK below would write, so any change shows.
        main.pollTimer.intervalMs = 777;
    }

    // Sets the mode before onActivate because activation reads it. ASSERT_TRUE in a void helper
    // returns only from this helper, so the calling test continues after a failure.
    void activate(bool tcp)
    {
        v.bTCPMode = tcp;
        form.onActivate();
        ASSERT_TRUE(form.visible);
    }

    Variables v;
    FakeOperator op;
    MainWindowForm main {v, op};
    LinkOptionsForm form {v, main, op};
};

// caption and lblHelp are read before any activation, so they are the form's design texts; the
// file activation then replaces the help text with kFileHelp.
TEST_F(OptionSetupTest, FileActivationShowsTimingInTheShortLayout)
{
    EXPECT_EQ(form.caption, u"Setup Options"_s);
    EXPECT_EQ(form.lblHelp.caption, u"Enter new Refresh Rate in milliseconds"_s);
    v.iRefreshRate = 250;
    v.iTimeOut = 40;
    activate(false);
    EXPECT_EQ(form.txtRefreshRate, u"250"_s);
    EXPECT_EQ(form.txtTimeout, u"40"_s);
    EXPECT_EQ(form.lblRefresh.caption, u"Refresh Rate"_s);
    EXPECT_EQ(form.lblTimeout.caption, u"Timeout Period"_s);
    EXPECT_FALSE(form.frIP.visible);
    EXPECT_FALSE(form.chkAutoReconnect.visible) << "reconnecting is the TCP/IP link's";
    // Short layout: with frIP and the reconnect box hidden, the help frame sits at 1305, the
    // buttons at 2865 and the form is 3840 high.
    EXPECT_EQ(form.FrHelp.top, 1305);
    EXPECT_EQ(form.buttonTop, 2865);
    EXPECT_EQ(form.height, 3840);
    EXPECT_EQ(form.lblHelp.caption, kFileHelp);
    // The address rows keep their design texts: file mode does not fill them.
    EXPECT_EQ(form.txtIP, u"000.000.000.000"_s);
    EXPECT_EQ(form.txtIpPort, u"1250"_s);
    EXPECT_EQ(form.cmdOk.caption, u"&Ok"_s);
    EXPECT_EQ(form.cmdCancel.caption, u"&Cancel"_s);
}

TEST_F(OptionSetupTest, ReconnectByItselfIsShownAndAppliedByOk)
{
    // Each pass reloads the checkbox value from bAutoReconnect on activation, flips it in the form
    // and presses OK, so both directions of the write-back are covered.
    for (const bool on : {true, false}) {
        v.bAutoReconnect = on;
        activate(true);
        EXPECT_EQ(form.autoReconnect, on);
        form.autoReconnect = !on;
        form.onOkClicked();
        EXPECT_FALSE(form.visible);
        EXPECT_EQ(v.bAutoReconnect, !on);
    }
    // Cancel leaves it as it was.
    activate(true);
    form.autoReconnect = !v.bAutoReconnect;
    const bool before = v.bAutoReconnect;
    form.onCancelClicked();
    EXPECT_EQ(v.bAutoReconnect, before);
}

// In TCP/IP mode the refresh and timeout boxes show iIPPollPeriod and iIPTimeOut (7 and 45 here),
// not the file-mode iRefreshRate and iTimeOut.
TEST_F(OptionSetupTest, TcpActivationShowsTheLinkInTheLongLayout)
{
    v.lIPPort = 2001;
    v.iIPPollPeriod = 7;
    v.iIPTimeOut = 45;
    v.sIPPassword = u"secret"_s;
    activate(true);
    EXPECT_EQ(form.txtIpPort, u"2001"_s);
    EXPECT_EQ(form.txtIP, u"10.0.0.1"_s);
    EXPECT_TRUE(form.frIP.visible);
    EXPECT_EQ(form.txtRefreshRate, u"7"_s);
    EXPECT_EQ(form.txtTimeout, u"45"_s);
    EXPECT_EQ(form.txtPassword, u"secret"_s);
    EXPECT_EQ(form.lblRefresh.caption, u"Poll Rate"_s);
    EXPECT_EQ(form.lblIP.caption, u"VEQ Server IP Address"_s);
    EXPECT_EQ(form.lblIpPort.caption, u"Veq Server IP Port"_s);
    EXPECT_EQ(form.lblPassword.caption, u"VEQ Server Password"_s);
    // The reconnect row below frIP; the help and the buttons move down by it.
    EXPECT_TRUE(form.chkAutoReconnect.visible);
    EXPECT_EQ(form.chkAutoReconnect.caption, u"Reconnect by itself"_s);
    // Long layout: the help frame, the buttons and the height are the TCP/IP positions 2760, 4320
    // and 5295, each moved down by kReconnectRow to make room for the reconnect row.
    EXPECT_EQ(form.chkAutoReconnect.top, 2760);
    EXPECT_EQ(form.FrHelp.top, 2760 + LinkOptionsForm::kReconnectRow);
    EXPECT_EQ(form.buttonTop, 4320 + LinkOptionsForm::kReconnectRow);
    EXPECT_EQ(form.height, 5295 + LinkOptionsForm::kReconnectRow);
    EXPECT_EQ(form.lblHelp.caption, kTcpHelp);

    // No address in force shows as 0.0.0.0; and back in file mode the short layout returns.
    v.sIPAddress.clear();
    activate(true);
    EXPECT_EQ(form.txtIP, u"0.0.0.0"_s);
    activate(false);
    EXPECT_FALSE(form.frIP.visible);
    EXPECT_EQ(form.lblRefresh.caption, u"Refresh Rate"_s);
    EXPECT_EQ(form.height, 3840);
    EXPECT_EQ(form.buttonTop, 2865);
}

TEST_F(OptionSetupTest, EveryActivationDropsWhatWasTypedAndCancelled)
{
    // Typed values are dropped on Cancel: no message is shown, no variable changes, the timer
    // keeps 777, and the next activation reloads every box from Variables.
    activate(true);
    form.txtRefreshRate = u"99"_s;
    form.txtIP = u"1.2.3.4"_s;
    form.txtPassword = u"typed"_s;
    form.onCancelClicked();
    EXPECT_FALSE(form.visible);
    EXPECT_TRUE(op.messages.empty());
    EXPECT_EQ(v.iIPPollPeriod, 1);
    EXPECT_EQ(v.sIPPassword, u"old"_s);
    EXPECT_FALSE(v.bOptionsChanged);
    EXPECT_EQ(main.pollTimer.intervalMs, 777);
    activate(true);
    EXPECT_EQ(form.txtRefreshRate, u"1"_s);
    EXPECT_EQ(form.txtIP, u"10.0.0.1"_s);
    EXPECT_EQ(form.txtPassword, u"old"_s);
}

// The dialog follows the link mode chosen on the setup screen, not the link in force.
TEST_F(OptionSetupTest, FollowsTheSetupScreensChoice)
{
    bool tcpChosen = true;
    // tcpSelected takes precedence over bTCPMode: activate(false) still builds the TCP/IP layout,
    // and later bTCPMode true with the callback false builds the file layout.
    form.tcpSelected = [&] {
        return tcpChosen;
    };
    activate(false);
    EXPECT_TRUE(form.frIP.visible);
    EXPECT_EQ(form.lblRefresh.caption, u"Poll Rate"_s);
    form.mouseOver(Field::Refresh);
    EXPECT_TRUE(form.lblHelp.caption.contains(u"poll the Server Module"_s));

    tcpChosen = false;
    v.bTCPMode = true;
    form.onActivate();
    EXPECT_FALSE(form.frIP.visible);
    // In the file layout OK writes iRefreshRate and sets the timer to 300 ms, while iIPPollPeriod
    // and bTCPMode stay as they were.
    form.txtRefreshRate = u"300"_s;
    form.onOkClicked();
    EXPECT_FALSE(form.visible);
    EXPECT_EQ(v.iRefreshRate, 300);
    EXPECT_EQ(v.iIPPollPeriod, 1);
    EXPECT_EQ(main.pollTimer.intervalMs, 300);
    EXPECT_TRUE(v.bTCPMode) << "file-mode OK leaves the link mode to the setup screen";
}

// --- OK in file mode ---

struct FileOkCase
{
    const char *name;
    QString refresh;
    QString timeOut;
    std::optional<QString> message; // nothing: accepted
    qint16 iRefreshRate;
    qint16 iTimeOut;
    // Expected ticks are the time-out in seconds times 1000 divided by the refresh in ms, rounded
    // with halves to the even neighbour: 10 s at 500 ms gives 20, 3600 s at 1 ms gives 3600000,
    // and 1 s at 32500 ms gives 0.
    qint32 iTimeOutCount;
    int intervalMs;
};

// Makes gtest print only the case name for a failing parameter instead of the raw bytes of the
// struct.
void PrintTo(const FileOkCase &c, std::ostream *os)
{
    *os << c.name;
}

class FileOkTest : public OptionSetupTest, public ::testing::WithParamInterface<FileOkCase>
{ };

TEST_P(FileOkTest, AppliesOrRefuses)
{
    const FileOkCase &c = GetParam();
    // The boxes are set after activate because activation overwrites them with the values from
    // Variables.
    activate(false);
    form.txtRefreshRate = c.refresh;
    form.txtTimeout = c.timeOut;
    form.onOkClicked();
    if (c.message) {
        ASSERT_EQ(op.messages.size(), 1u);
        EXPECT_EQ(op.messages[0].text, *c.message);
        EXPECT_EQ(op.messages[0].title, u"Input Error"_s);
        EXPECT_EQ(op.messages[0].icon, Operator::Icon::None);
        EXPECT_TRUE(form.visible);
    } else {
        EXPECT_TRUE(op.messages.empty());
        EXPECT_FALSE(form.visible);
    }
    // These are checked in both branches: a refused refresh rate must leave the SetUp values (100,
    // 50, 500) and the timer at 777.
    EXPECT_EQ(v.iRefreshRate, c.iRefreshRate);
    EXPECT_EQ(v.iTimeOut, c.iTimeOut);
    EXPECT_EQ(v.iTimeOutCount, c.iTimeOutCount);
    EXPECT_EQ(main.pollTimer.intervalMs, c.intervalMs);
    // File-mode OK never sets the pending-change flag, whether it accepts or refuses.
    EXPECT_FALSE(v.bOptionsChanged);
}

// Start: refresh 100 ms, time-out 50 s, 500 ticks, timer at 777.
INSTANTIATE_TEST_SUITE_P(OptionSetup, FileOkTest,
    ::testing::Values(FileOkCase {"Refresh500Timeout10", u"500"_s, u"10"_s, {}, 500, 10, 20, 500},
        FileOkCase {"Refresh1Timeout3600", u"1"_s, u"3600"_s, {}, 1, 3600, 3600000, 1},
        FileOkCase {"Refresh32500", u"32500"_s, u"1"_s, {}, 32500, 1, 0, 32500},
        // Ticks are rounded with halves to the even neighbour: 2.5 -> 2, 7.5 -> 8.
        FileOkCase {"TicksHalfDown", u"400"_s, u"1"_s, {}, 400, 1, 2, 400},
        FileOkCase {"TicksHalfUp", u"400"_s, u"3"_s, {}, 400, 3, 8, 400},
        // The number at the start counts; halves of the boxes go to the even neighbour.
        FileOkCase {"LeadingNumber", u"  250 ms"_s, u"12s"_s, {}, 250, 12, 48, 250},
        FileOkCase {"RefreshHalfDown", u"2.5"_s, u"10"_s, {}, 2, 10, 5000, 2},
        FileOkCase {"RefreshHalfUp", u"3.5"_s, u"2"_s, {}, 4, 2, 500, 4},
        FileOkCase {"RefreshRoundsIntoRange", u"32500.5"_s, u"1"_s, {}, 32500, 1, 0, 32500},
        FileOkCase {"TimeoutRoundsIntoRange", u"200"_s, u"3600.5"_s, {}, 200, 3600, 18000, 200},
        FileOkCase {"Exponent", u"1e3"_s, u"2"_s, {}, 1000, 2, 2, 1000},
        // A refused refresh rate applies nothing.
        FileOkCase {"RefreshZero", u"0"_s, u"10"_s, kRefreshRange, 100, 50, 500, 777},
        FileOkCase {"RefreshHalfToZero", u"0.5"_s, u"10"_s, kRefreshRange, 100, 50, 500, 777},
        FileOkCase {"RefreshTooLarge", u"32501"_s, u"10"_s, kRefreshRange, 100, 50, 500, 777},
        FileOkCase {"RefreshHalfAbove", u"32501.5"_s, u"10"_s, kRefreshRange, 100, 50, 500, 777},
        FileOkCase {"RefreshPast16Bits", u"40000"_s, u"10"_s, kRefreshRange, 100, 50, 500, 777},
        FileOkCase {"RefreshHuge", u"1e400"_s, u"10"_s, kRefreshRange, 100, 50, 500, 777},
        FileOkCase {"RefreshNegative", u"-5"_s, u"10"_s, kRefreshRange, 100, 50, 500, 777},
        FileOkCase {"RefreshEmpty", QString(), u"10"_s, kRefreshRange, 100, 50, 500, 777},
        FileOkCase {"RefreshLetters", u"fast"_s, u"10"_s, kRefreshRange, 100, 50, 500, 777},
        // A refused time-out leaves the new refresh rate in force, its ticks counted from the
        // time-out still in force (50 s).
        FileOkCase {"TimeoutZero", u"200"_s, u"0"_s, kRange3600, 200, 50, 250, 200},
        FileOkCase {"TimeoutTooLarge", u"200"_s, u"3601"_s, kRange3600, 200, 50, 250, 200},
        FileOkCase {"TimeoutPast16Bits", u"400"_s, u"70000"_s, kRange3600, 400, 50, 125, 400},
        FileOkCase {"TimeoutLetters", u"400"_s, u"x"_s, kRange3600, 400, 50, 125, 400}),
    [](const ::testing::TestParamInfo<FileOkCase> &info) { return std::string(info.param.name); });

// --- OK in TCP/IP mode ---

struct TcpOkCase
{
    const char *name;
    QString poll;
    QString timeOut;
    QString address;
    QString port;
    // Title of the one message; nothing: accepted.
    std::optional<QString> title;
    std::optional<QString> message;
    bool bOptionsChanged;
    qint32 lPendingIPPort;
    // sIPChecked is the address taken from the box on OK, and txtIPAfter is what the box holds
    // after OK; the two can differ (see kHere below).
    QString sIPChecked;
    QString txtIPAfter;
    qint16 iIPPollPeriod;
    qint16 iIPTimeOut;
    // Expected timer interval: the poll period in seconds times 1000, e.g. "2.5" rounds to 2 and
    // gives 2000; a refused OK leaves 777.
    int intervalMs;
};

void PrintTo(const TcpOkCase &c, std::ostream *os)
{
    *os << c.name;
}

class TcpOkTest : public OptionSetupTest, public ::testing::WithParamInterface<TcpOkCase>
{ };

TEST_P(TcpOkTest, AppliesOrRefuses)
{
    const TcpOkCase &c = GetParam();
    activate(true);
    form.txtRefreshRate = c.poll;
    form.txtTimeout = c.timeOut;
    form.txtIP = c.address;
    form.txtIpPort = c.port;
    // Every case types the same new password, so the checks below show that it is written only
    // when OK is accepted.
    form.txtPassword = u"new"_s;
    form.onOkClicked();
    if (c.title) {
        ASSERT_EQ(op.messages.size(), 1u);
        EXPECT_EQ(op.messages[0].title, *c.title);
        EXPECT_EQ(op.messages[0].text, *c.message);
        // Only a Data Format Error comes with the Critical icon; Input Error and Port Error show
        // none.
        EXPECT_EQ(op.messages[0].icon,
            *c.title == u"Data Format Error"_s ? Operator::Icon::Critical : Operator::Icon::None);
        EXPECT_TRUE(form.visible);
        EXPECT_EQ(v.sIPPassword, u"old"_s);
    } else {
        EXPECT_TRUE(op.messages.empty());
        EXPECT_FALSE(form.visible);
        EXPECT_EQ(v.sIPPassword, u"new"_s);
    }
    EXPECT_EQ(v.bOptionsChanged, c.bOptionsChanged);
    EXPECT_EQ(v.lPendingIPPort, c.lPendingIPPort);
    EXPECT_EQ(v.sIPChecked, c.sIPChecked);
    EXPECT_EQ(form.txtIP, c.txtIPAfter);
    EXPECT_EQ(v.iIPPollPeriod, c.iIPPollPeriod);
    EXPECT_EQ(v.iIPTimeOut, c.iIPTimeOut);
    EXPECT_EQ(main.pollTimer.intervalMs, c.intervalMs);
    // The address and port in force change only with the setup screen's OK.
    EXPECT_EQ(v.sIPAddress, u"10.0.0.1"_s);
    EXPECT_EQ(v.lIPPort, 1250);
    EXPECT_TRUE(v.bTCPMode);
    // File-mode timing is not touched.
    EXPECT_EQ(v.iRefreshRate, 100);
    EXPECT_EQ(v.iTimeOut, 50);
}

// The table shows the order of checks: poll period, then time-out, then address, then port.
// PollZero and TimeoutZero carry a bad address too, yet give Input Error and leave "10.1" in the
// box. AddressThenBadPort keeps the checked address pending and the change flag set although the
// port is refused.
const QString kHere = u"10.0.0.1"_s;
const QString kInputError = u"Input Error"_s;
const QString kFormatError = u"Data Format Error"_s;
// An address octet above 255 is stored as 255 in sIPChecked while the box keeps the typed text, as
// AddressNormalised shows with 300. A refused address puts the address in force back in the box.
const QString kPortError = u"Port Error"_s;

// Start: address 10.0.0.1, port 1250, poll 1 s, time-out 30, nothing pending, timer at 777.
INSTANTIATE_TEST_SUITE_P(OptionSetup, TcpOkTest,
    ::testing::Values(TcpOkCase {"Poll3600", u"3600"_s, u"30"_s, kHere, u"1250"_s, {}, {}, false,
                          1250, kHere, kHere, 3600, 30, 3600000},
        TcpOkCase {"PollAndTimeoutRounded", u"2.5"_s, u"3.5"_s, kHere, u"1250"_s, {}, {}, false,
            1250, kHere, kHere, 2, 4, 2000},
        TcpOkCase {"AddressNormalised", u"5"_s, u"30"_s, u"10.1.2.300"_s, u"1250"_s, {}, {}, true,
            1250, u"10.1.2.255"_s, u"10.1.2.300"_s, 5, 30, 5000},
        TcpOkCase {"AddressTwoStops", u"5"_s, u"30"_s, u"10.1.2"_s, u"1250"_s, kFormatError,
            kAddressFormat, false, 1250, kHere, kHere, 1, 30, 777},
        TcpOkCase {"AddressEmpty", u"5"_s, u"30"_s, QString(), u"2000"_s, kFormatError,
            kAddressFormat, false, 1250, kHere, kHere, 1, 30, 777},
        TcpOkCase {"PortZero", u"5"_s, u"30"_s, kHere, u"0"_s, kPortError, kPortRange, false, 1250,
            kHere, kHere, 1, 30, 777},
        TcpOkCase {"PortLetters", u"5"_s, u"30"_s, kHere, u"http"_s, kPortError, kPortRange, false,
            1250, kHere, kHere, 1, 30, 777},
        TcpOkCase {"PortBelowOne", u"5"_s, u"30"_s, kHere, u"0.6"_s, kPortError, kPortRange, false,
            1250, kHere, kHere, 1, 30, 777},
        TcpOkCase {"PortTooLarge", u"5"_s, u"30"_s, kHere, u"65536"_s, kPortError, kPortRange,
            false, 1250, kHere, kHere, 1, 30, 777},
        TcpOkCase {"PortJustAbove", u"5"_s, u"30"_s, kHere, u"65535.4"_s, kPortError, kPortRange,
            false, 1250, kHere, kHere, 1, 30, 777},
        TcpOkCase {"Port65535", u"5"_s, u"30"_s, kHere, u"65535"_s, {}, {}, true, 65535, kHere,
            kHere, 5, 30, 5000},
        TcpOkCase {"PortLeadingNumber", u"5"_s, u"30"_s, kHere, u" 8080/tcp"_s, {}, {}, true, 8080,
            kHere, kHere, 5, 30, 5000},
        TcpOkCase {"PortHalfDown", u"5"_s, u"30"_s, kHere, u"2000.5"_s, {}, {}, true, 2000, kHere,
            kHere, 5, 30, 5000},
        TcpOkCase {"PortHalfUp", u"5"_s, u"30"_s, kHere, u"2001.5"_s, {}, {}, true, 2002, kHere,
            kHere, 5, 30, 5000},
        // A port that is no whole number differs from the one in force, even when it rounds
        // back to it.
        TcpOkCase {"PortFractionOfSame", u"5"_s, u"30"_s, kHere, u"1250.5"_s, {}, {}, true, 1250,
            kHere, kHere, 5, 30, 5000},
        // The address accepted before the port was refused stays pending.
        TcpOkCase {"AddressThenBadPort", u"5"_s, u"30"_s, u"10.9.9.9"_s, u"0"_s, kPortError,
            kPortRange, true, 1250, u"10.9.9.9"_s, u"10.9.9.9"_s, 1, 30, 777},
        TcpOkCase {"PollZero", u"0"_s, u"30"_s, u"10.1"_s, u"0"_s, kInputError, kRange3600, false,
            1250, kHere, u"10.1"_s, 1, 30, 777},
        TcpOkCase {"PollTooLarge", u"3601"_s, u"30"_s, kHere, u"1250"_s, kInputError, kRange3600,
            false, 1250, kHere, kHere, 1, 30, 777},
        TcpOkCase {"PollPast16Bits", u"99999"_s, u"30"_s, kHere, u"1250"_s, kInputError, kRange3600,
            false, 1250, kHere, kHere, 1, 30, 777},
        TcpOkCase {"TimeoutZero", u"5"_s, u"0"_s, u"10.1"_s, u"1250"_s, kInputError, kRange3600,
            false, 1250, kHere, u"10.1"_s, 1, 30, 777},
        TcpOkCase {"TimeoutTooLarge", u"5"_s, u"3601"_s, kHere, u"1250"_s, kInputError, kRange3600,
            false, 1250, kHere, kHere, 1, 30, 777}),
    [](const ::testing::TestParamInfo<TcpOkCase> &info) { return std::string(info.param.name); });

TEST_F(OptionSetupTest, UnchangedAddressAndPortLeaveThePendingFlagAsItWas)
{
    v.bTCPMode = true;
    // Both starting values of the flag are tried: an OK that changes only the poll period must
    // leave it as it was, not clear it or set it.
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before);
        v.bOptionsChanged = before;
        activate(true);
        form.txtRefreshRate = u"9"_s;
        form.onOkClicked();
        EXPECT_FALSE(form.visible);
        EXPECT_EQ(v.bOptionsChanged, before);
        EXPECT_EQ(v.iIPPollPeriod, 9);
    }
}

// The setup screen's OK switches the link: until then the file link runs on, and the screen's
// Cancel can leave it so.
TEST_F(OptionSetupTest, ChoosingTcpWhileInFileModeLeavesTheModeToTheSetupScreen)
{
    // File link in force with TCP/IP chosen: the address box shows the address in force. OK writes
    // iIPPollPeriod and a 4 s timer (4000 ms) but leaves iRefreshRate and bTCPMode alone.
    form.tcpSelected = [] {
        return true;
    };
    activate(false);
    EXPECT_EQ(form.txtIP, u"10.0.0.1"_s);
    form.txtRefreshRate = u"4"_s;
    form.onOkClicked();
    EXPECT_FALSE(form.visible);
    EXPECT_FALSE(v.bTCPMode);
    EXPECT_FALSE(v.bOptionsChanged) << "the address and port in force are kept";
    EXPECT_EQ(v.lPendingIPPort, 1250);
    EXPECT_EQ(v.iIPPollPeriod, 4);
    EXPECT_EQ(main.pollTimer.intervalMs, 4000);
    EXPECT_EQ(v.iRefreshRate, 100);

    // A new address is pending for that OK.
    activate(false);
    form.txtIP = u"10.0.0.9"_s;
    form.onOkClicked();
    EXPECT_FALSE(form.visible);
    EXPECT_FALSE(v.bTCPMode);
    EXPECT_TRUE(v.bOptionsChanged);
    EXPECT_EQ(v.sIPChecked, u"10.0.0.9"_s);

    // A refused value leaves nothing pending.
    v.bOptionsChanged = false;
    activate(false);
    form.txtIpPort = u"0"_s;
    form.onOkClicked();
    EXPECT_TRUE(form.visible);
    EXPECT_FALSE(v.bTCPMode);
    EXPECT_FALSE(v.bOptionsChanged);
}

TEST_F(OptionSetupTest, AnEarlierPendingAddressAndPortGiveWayToWhatIsShown)
{
    activate(true);
    form.txtIP = u"10.0.0.2"_s;
    form.txtIpPort = u"2000"_s;
    form.onOkClicked();
    ASSERT_FALSE(form.visible);
    EXPECT_EQ(v.sIPChecked, u"10.0.0.2"_s);
    EXPECT_EQ(v.lPendingIPPort, 2000);

    // Opened again it shows the link in force; OK with that keeps it.
    activate(true);
    EXPECT_EQ(form.txtIP, u"10.0.0.1"_s);
    EXPECT_EQ(form.txtIpPort, u"1250"_s);
    form.onOkClicked();
    EXPECT_FALSE(form.visible);
    EXPECT_EQ(v.sIPChecked, u"10.0.0.1"_s);
    EXPECT_EQ(v.lPendingIPPort, 1250);
    EXPECT_TRUE(v.bOptionsChanged);
}

TEST_F(OptionSetupTest, AddressRefusedPutsTheCaretBackInTheAddressBox)
{
    activate(true);
    // focusRequest stays empty until a refusal; the refused address names the IP field and
    // restores the box to the address in force.
    EXPECT_FALSE(form.focusRequest);
    form.txtIP = u"1.2.3"_s;
    form.onOkClicked();
    ASSERT_TRUE(form.focusRequest);
    EXPECT_EQ(*form.focusRequest, Field::IP);
    EXPECT_EQ(form.txtIP, u"10.0.0.1"_s);
    // Pressed again with the restored address it goes through.
    form.onOkClicked();
    EXPECT_FALSE(form.visible);
    EXPECT_EQ(op.messages.size(), 1u);
}

TEST_F(OptionSetupTest, APasswordTheConfigurationCannotHoldIsRefused)
{
    // "\u03a9" has no byte in the code page; "\u00ff" in fourth place moves past 255; a tab
    // would cut the value in the file.
    const std::pair<QString, QString> refused[] = {
        {u"omega\u03a9"_s, u"\"\u03a9\" (U+03A9)"_s},
        {u"abc\u00ff"_s, u"near the end of the code page"_s},
        {u"ab\tc"_s, u"a tab"_s},
    };
    for (const auto &[password, named] : refused) {
        SCOPED_TRACE(password.toStdString());
        op.messages.clear();
        activate(true);
        // TCP/IP chosen on the setup screen while the link is in file mode: nothing is applied
        // before the password is checked.
        form.tcpSelected = [] {
            return true;
        };
        v.bTCPMode = false;
        v.bOptionsChanged = false;
        form.txtRefreshRate = u"7"_s;
        form.txtPassword = password;
        form.onOkClicked();
        EXPECT_FALSE(v.bTCPMode);
        EXPECT_FALSE(v.bOptionsChanged);
        EXPECT_NE(v.iIPPollPeriod, 7);
        ASSERT_EQ(op.messages.size(), 1u);
        EXPECT_EQ(op.messages[0].title, u"Password Error"_s);
        EXPECT_TRUE(op.messages[0].text.contains(u"cannot be stored"_s));
        // The message names the offending character or reason, it uses the Exclamation icon, the
        // caret goes to the password box and the stored password stays "old".
        EXPECT_TRUE(op.messages[0].text.contains(named)) << op.messages[0].text.toStdString();
        EXPECT_EQ(op.messages[0].icon, Operator::Icon::Exclamation);
        EXPECT_TRUE(form.visible);
        EXPECT_EQ(v.sIPPassword, u"old"_s);
        ASSERT_TRUE(form.focusRequest);
        EXPECT_EQ(*form.focusRequest, Field::Password);
        EXPECT_EQ(form.txtPassword, password) << "the box keeps it for the operator to mend";
    }

    // Letters of the code page beyond ASCII, signs and the empty password are kept.
    for (const QString &password : {u"M\u00fcller-1!"_s, u"p@ss w0rd#"_s, QString()}) {
        SCOPED_TRACE(password.toStdString());
        op.messages.clear();
        activate(true);
        form.txtPassword = password;
        form.onOkClicked();
        EXPECT_TRUE(op.messages.empty());
        EXPECT_FALSE(form.visible);
        EXPECT_EQ(v.sIPPassword, password);
    }
}

// --- keys, hover help and tool tips ---

TEST_F(OptionSetupTest, AddressBoxTakesDigitsFullStopAndBackspaceOnly)
{
    // onAddressKey returns true when the key may enter the box: the ten ASCII digits, the full
    // stop and code 8, which the test name calls backspace.
    for (char16_t c = u'0'; c <= u'9'; ++c)
        EXPECT_TRUE(form.onAddressKey(QChar(c))) << char(c);
    EXPECT_TRUE(form.onAddressKey(u'.'));
    EXPECT_TRUE(form.onAddressKey(QChar(8)));
    // Everything else is refused, including letters, separators, control codes such as 13 and 9,
    // accented letters and digits outside ASCII.
    for (const QChar c : {QChar(u'a'), QChar(u'Z'), QChar(u' '), QChar(u','), QChar(u':'),
             QChar(u'-'), QChar(u'/'), QChar(u'+'), QChar(13), QChar(9), QChar(127),
             QChar(u'\u00e9'), QChar(u'\u0663') /* an Arabic-Indic three */})
        EXPECT_FALSE(form.onAddressKey(c)) << int(c.unicode());
}

struct HoverCase
{
    Field field;
    bool tcp;
    QString help;
};

void PrintTo(const HoverCase &c, std::ostream *os)
{
    *os << "field " << static_cast<int>(c.field) << (c.tcp ? " TCP/IP" : " file");
}

class HoverTest : public OptionSetupTest, public ::testing::WithParamInterface<HoverCase>
{ };

// Hovering writes the field's help into lblHelp. The mode is set before activate because Refresh
// and Timeout have one text for each mode.
TEST_P(HoverTest, PutsItsHelpIntoTheHelpLabel)
{
    const HoverCase &c = GetParam();
    activate(c.tcp);
    form.mouseOver(c.field);
    EXPECT_EQ(form.lblHelp.caption, c.help);
}

const QString kIpHelp = u"Enter the IP Address of the computer running the VEQ Server Module.  "_s;
const QString kPortHelp
    = u"Enter the IP Port used by the VEQ Server Module.  The default is 1250."_s;
const QString kPasswordHelp
    = u"If desired, enter the Password required by the Server Module for login by a Corvane.  If "
      u"no Password is entered and one is required by the Server Module, the user will be "
      u"prompted to enter the required password."_s;

// IP, IpPort and Password are tried only in TCP/IP mode, where their boxes are shown.
INSTANTIATE_TEST_SUITE_P(OptionSetup, HoverTest,
    ::testing::Values(HoverCase {Field::IP, true, kIpHelp},
        HoverCase {Field::IpPort, true, kPortHelp},
        HoverCase {Field::Password, true, kPasswordHelp},
        HoverCase {Field::Refresh, true,
            u"Enter the Refresh Rate in seconds.  This is how often the Corvane will poll the "
            u"Server Module. "_s},
        HoverCase {Field::Refresh, false,
            u"Enter the Refresh Rate in seconds.  This is how often the Corvane reads the .ndf "
            u"files created and maintained by the Server Module. "_s},
        HoverCase {Field::Timeout, true,
            u"Enter the Time Out period in seconds.  This is the length of time the Corvane will "
            u"wait before disconnecting from the Server Module when it fails to respond to its "
            u"polls."_s},
        HoverCase {Field::Timeout, false,
            u"Enter the Time Out period in seconds.  This is the length of time the Corvane will "
            u"wait before it considers it has been disconnected from the switcher when it is "
            u"unable to find or access the .ndf files."_s}));

TEST(OptionSetupToolTips, ComeFromTheControlsName)
{
    // toolTip is a static lookup by control name; names with no tip, such as txtRefreshRate and
    // the labels, give an empty QString.
    const std::pair<const char16_t *, QString> tips[] = {
        {u"txtIP", u"TCP/IP Address Of VEQ Server Computer"_s},
        {u"txtIpPort", u"IP Port used to by VEQ Server Module"_s},
        {u"txtPassword", u"Password to log into VEQ Server Module"_s},
        {u"cmdOk", u"Accept current settings"_s},
        {u"cmdCancel", u"Abort any changes and exit"_s},
        {u"txtRefreshRate", QString()},
        {u"lblIP", QString()},
        {u"lblHelp", QString()},
    };
    for (const auto &[name, tip] : tips)
        EXPECT_EQ(LinkOptionsForm::toolTip(name), tip) << QString::fromUtf16(name).toStdString();
}

// --- about box ---

class AboutTest : public ::testing::Test
{
protected:
    // Creates panels at index panelCount() until n exist; it never removes any, so it only raises
    // the count that the about box reports.
    void setPanels(int n)
    {
        while (main.panelCount() < n)
            main.createPanel(main.panelCount());
    }

    Variables v;
    FakeOperator op;
    MainWindowForm main {v, op};
    AboutForm form {v, main};
};

TEST_F(AboutTest, DesignTextsBeforeTheFirstActivation)
{
    // Read before any onActivate, so these are the form's design texts, including the placeholder
    // "100" in both period labels and "Not specified" in lower case.
    EXPECT_EQ(form.caption, u"VEQ Orbisel Information"_s);
    EXPECT_EQ(form.frmVersionInfo.caption, u"Version Information"_s);
    EXPECT_EQ(form.frmSetupInfo.caption, u"Setup Information"_s);
    EXPECT_EQ(form.lblSrvLoc.caption, u"VEQ Hubrix Location"_s);
    EXPECT_EQ(form.lblServerLocation.caption, u"Not specified"_s);
    EXPECT_EQ(form.lblOtCtl.caption, u"Destinations Controlled"_s);
    EXPECT_EQ(form.lblOutputControlled.caption, u"Not specified"_s);
    EXPECT_EQ(form.lblRefresh.caption, u"Refresh Rate:"_s);
    EXPECT_EQ(form.lblRate.caption, u"100"_s);
    EXPECT_EQ(form.lblTimeOutPeriod.caption, u"Timeout Period:"_s);
    EXPECT_EQ(form.LblTimeOut.caption, u"100"_s);
    EXPECT_EQ(form.cmdAboutquit.caption, u"&Ok"_s);
    EXPECT_FALSE(form.visible);
    // The maker by the name the program shows, and no address, number or web site.
    EXPECT_EQ(form.lblVEQtitle.caption, u"VEQ"_s);
    for (const Label *l : {&form.lblVEQtitle, &form.lblVEQaddress, &form.lblVEQaddress2}) {
        // The pattern refuses any digit, "@", "www", "http" or ".com" in the three maker labels.
        EXPECT_FALSE(l->caption.contains(QRegularExpression(u"[0-9@]|www|http|\\.com"_s)))
            << l->caption.toStdString();
    }
}

TEST_F(AboutTest, TcpModeShowsAddressPanelsAndSeconds)
{
    // In TCP/IP mode the location label shows sIPAddress and ignores sServerPath, and both periods
    // are given in seconds.
    v.bTCPMode = true;
    v.sIPAddress = u"192.168.1.20"_s;
    v.sServerPath = u"/srv/router/"_s;
    setPanels(3);
    v.iIPPollPeriod = 5;
    v.iIPTimeOut = 30;
    form.onActivate();
    EXPECT_TRUE(form.visible);
    EXPECT_EQ(form.lblServerLocation.caption, u"192.168.1.20"_s);
    EXPECT_EQ(form.lblOutputControlled.caption, u"Number of outputs controlled/monitored - 3"_s);
    EXPECT_EQ(form.lblRate.caption, u"5 Seconds"_s);
    EXPECT_EQ(form.LblTimeOut.caption, u"30 Seconds"_s);
    EXPECT_EQ(form.lblVersionInfo.caption, u"VEQ Orbisel\rVersion 3.14 - 01/22/2010"_s);
    form.onCloseClicked();
    EXPECT_FALSE(form.visible);
}

TEST_F(AboutTest, FileModeWithoutAServerPathSaysNotSpecified)
{
    v.sServerPath.clear();
    v.iRefreshRate = 250;
    form.onActivate();
    // Activation writes "Not Specified" with a capital S, unlike the design text. With no server
    // path the period labels keep their earlier captions, here the design "100".
    EXPECT_EQ(form.lblServerLocation.caption, u"Not Specified"_s);
    EXPECT_EQ(form.lblOutputControlled.caption, u"Not Specified"_s);
    EXPECT_EQ(form.lblRate.caption, u"100"_s);
    EXPECT_EQ(form.LblTimeOut.caption, u"100"_s);
    EXPECT_EQ(form.lblVersionInfo.caption, u"VEQ Orbisel\rVersion 3.14 - 01/22/2010"_s);

    // The periods keep what an earlier activation showed.
    v.bTCPMode = true;
    v.iIPPollPeriod = 2;
    // A TCP/IP activation writes "2 Seconds" and the time-out in seconds; the file activation that
    // follows, still without a path, leaves them as they are.
    form.onActivate();
    v.bTCPMode = false;
    form.onActivate();
    EXPECT_EQ(form.lblServerLocation.caption, u"Not Specified"_s);
    EXPECT_EQ(form.lblRate.caption, u"2 Seconds"_s);
    EXPECT_EQ(form.LblTimeOut.caption, u"30 Seconds"_s);
}

TEST_F(AboutTest, FileModeShowsTheDataFilesAndMilliseconds)
{
    v.sServerPath = u"C:\\Data\\"_s;
    setPanels(12);
    v.iRefreshRate = 250;
    v.iTimeOut = 40;
    form.onActivate();
    // With a path, the location is the path with "*.ndf" appended, the refresh rate is shown in
    // milliseconds and the time-out in seconds.
    EXPECT_EQ(form.lblServerLocation.caption, u"C:\\Data\\*.ndf"_s);
    EXPECT_EQ(form.lblOutputControlled.caption, u"Number of outputs controlled/monitored - 12"_s);
    EXPECT_EQ(form.lblRate.caption, u"250 Milliseconds"_s);
    EXPECT_EQ(form.LblTimeOut.caption, u"40 Seconds"_s);
}

} // namespace
