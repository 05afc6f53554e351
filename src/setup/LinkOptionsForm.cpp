/*
 * Keeps the link options dialog as plain fields that a widget shows and edits, filled from
 * Variables and written back to it. onActivate picks one of two layouts by asking tcpSelected at
 * that moment: file timing, or TCP/IP timing with address, port, password and reconnect. It then
 * loads the boxes from the matching fields. onOkClicked checks the boxes in the mode tcpSelected
 * reports at the click. Each refusal is told through Operator and returns with the dialog still
 * visible. Accepted values go into Variables and the main window's poll timer.
 */
#include "LinkOptionsForm.h"

#include "model/ConfigFile.h"
#include "model/NumericText.h"
#include "model/Operator.h"
#include "model/Variables.h"
#include "panel/MainWindowForm.h"

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

const QString kFileRefreshRange = u"Please enter a value between 1 and 32500"_s;
const QString kRange3600 = u"Please enter a value between 1 and 3600"_s;

// A timing box holds a whole number: the number at the start of the text, a half going to the
// even neighbour. Nothing when it lies outside [1, hi] or does not fit 16 bits.
std::optional<qint16> timingValue(const QString &text, int hi)
{
    // Rounded before any test, half to even: "2.5" gives 2 and "3.5" gives 4, while "0.4" gives 0
    // and fails the lower bound. The 16-bit test comes before the cast because converting a NaN or
    // an out-of-range double to qint16 is undefined. Both hi values used here, 32500 and 3600, lie
    // inside that range.
    const double r = NumericText::roundHalfEven(NumericText::value(text));
    if (!std::isfinite(r) || r < std::numeric_limits<qint16>::min()
        || r > std::numeric_limits<qint16>::max())
        return std::nullopt;
    if (r < 1 || r > hi)
        return std::nullopt;
    return static_cast<qint16>(r);
}

Label label(const QString &caption, int left, int top, int width, int height = 255)
{
    return makeLabel(caption, left, top, width, height);
}

} // namespace

// tcpSelected starts as a reader of v.bTCPMode through the captured reference; an owner may assign
// another callable, and every call asks anew.
LinkOptionsForm::LinkOptionsForm(Variables &vars, MainWindowForm &mainWindow, Operator &op)
    : tcpSelected([&vars] { return vars.bTCPMode; }), v(vars), m_mainWindow(mainWindow), m_op(op)
{
    lblRefresh = label(u"Refresh Rate"_s, 240, 285, 2400);
    lblTimeout = label(u"Timeout Period"_s, 240, 765, 2400);

    frIP.left = 120;
    frIP.top = 1185;
    frIP.width = 5085;
    frIP.height = 1455;
    frIP.visible = false;
    // Inside frIP.
    lblIP = label(u"VEQ Server IP Address"_s, 120, 255, 2400);
    lblIpPort = label(u"Veq Server IP Port"_s, 120, 660, 2400);
    lblPassword = label(u"VEQ Server Password"_s, 120, 1065, 2400);

    // The reconnect row sits at kTcpHelpTop, 2760, just below frIP, which ends at 1185 + 1455 =
    // 2640; the TCP/IP layout then moves the help frame down one row.
    chkAutoReconnect = label(
        u"Reconnect by itself"_s, kReconnectLeft, kTcpHelpTop, kReconnectWidth, kReconnectHeight);
    chkAutoReconnect.visible = false;

    FrHelp.left = 120;
    FrHelp.top = kFileHelpTop;
    FrHelp.width = 5085;
    FrHelp.height = 1455;
    lblHelp = label(u"Enter new Refresh Rate in milliseconds"_s, 120, 150, 4845, 1215);
}

QString LinkOptionsForm::toolTip(QStringView control)
{
    if (control == u"txtIP")
        return u"TCP/IP Address Of VEQ Server Computer"_s;
    if (control == u"txtIpPort")
        return u"IP Port used to by VEQ Server Module"_s;
    if (control == u"txtPassword")
        return u"Password to log into VEQ Server Module"_s;
    if (control == u"chkAutoReconnect")
        return u"After a loss of the server, connect again by itself, with a growing pause"_s;
    if (control == u"cmdOk")
        return u"Accept current settings"_s;
    if (control == u"cmdCancel")
        return u"Abort any changes and exit"_s;
    return {};
}

void LinkOptionsForm::onActivate()
{
    visible = true;
    // A focus request left by an earlier refused OK is dropped, so it cannot move the caret now.
    focusRequest.reset();
    if (tcpSelected()) {
        txtIpPort = QString::number(v.lIPPort);
        txtIP = v.sIPAddress.isEmpty() ? u"0.0.0.0"_s : v.sIPAddress;
        frIP.visible = true;
        txtRefreshRate = QString::number(v.iIPPollPeriod);
        txtTimeout = QString::number(v.iIPTimeOut);
        txtPassword = v.sIPPassword;
        lblRefresh.caption = u"Poll Rate"_s;
        chkAutoReconnect.visible = true;
        autoReconnect = v.bAutoReconnect;
        // Worked layout: help at 2760 + 360 = 3120, buttons at 4320 + 360 = 4680, height 5295 +
        // 360 = 5655 twips, against 1305, 2865 and 3840 in file mode.
        FrHelp.top = kTcpHelpTop + kReconnectRow;
        buttonTop = kTcpButtonTop + kReconnectRow;
        height = kTcpHeight + kReconnectRow;
        lblHelp.caption = u"Enter the Refresh Rate in Seconds and the Timeout Period in Seconds.  "
                          u"Enter the IP Address and IP Port for the VEQ Server Module.  Enter the "
                          u"Server Module Password if desired."_s;
    } else {
        frIP.visible = false;
        chkAutoReconnect.visible = false;
        lblRefresh.caption = u"Refresh Rate"_s;
        txtTimeout = QString::number(v.iTimeOut);
        txtRefreshRate = QString::number(v.iRefreshRate);
        FrHelp.top = kFileHelpTop;
        buttonTop = kFileButtonTop;
        height = kFileHeight;
        lblHelp.caption
            = u"Enter the Refresh Rate in Milliseconds and the Timeout Period in Seconds"_s;
    }
}

void LinkOptionsForm::onOkClicked()
{
    if (tcpSelected())
        okTcpMode();
    else
        okFileMode();
}

void LinkOptionsForm::onCancelClicked()
{
    visible = false;
}

void LinkOptionsForm::inputError(const QString &text)
{
    m_op.message(text, u"Input Error"_s, Operator::Icon::None, Operator::Buttons::Ok);
}

void LinkOptionsForm::okFileMode()
{
    const std::optional<qint16> refresh = timingValue(txtRefreshRate, 32500);
    if (!refresh) {
        inputError(kFileRefreshRange);
        return;
    }
    // The new rate acts at once, even when the time-out below is refused.
    v.iRefreshRate = *refresh;
    m_mainWindow.pollTimer.intervalMs = v.iRefreshRate;
    // The time-out in refresh ticks, still from the old iTimeOut here: 250 ms and 10 s give 1000 /
    // 250 * 10 = 40. The refresh is at least 1, so the division never meets zero.
    v.iTimeOutCount
        = static_cast<qint32>(NumericText::roundHalfEven(1000.0 / v.iRefreshRate * v.iTimeOut));

    const std::optional<qint16> timeOut = timingValue(txtTimeout, 3600);
    if (!timeOut) {
        inputError(kRange3600);
        return;
    }
    v.iTimeOut = *timeOut;
    // Worked again with the accepted time-out, so the count matches both stored values once both
    // boxes pass.
    v.iTimeOutCount
        = static_cast<qint32>(NumericText::roundHalfEven(1000.0 / v.iRefreshRate * v.iTimeOut));
    visible = false;
}

void LinkOptionsForm::okTcpMode()
{
    // A password the configuration file cannot hold would be lost at the next save, or come back
    // cut: refused while the operator can still change it, before anything is applied.
    const std::optional<QString> character = unstorable(txtPassword);
    // Checked first, so a refused password leaves every other field as it was; the message names
    // the character unstorable reports, or the scrambling case when only scramblePassword fails.
    if (character || !scramblePassword(txtPassword)) {
        m_op.message(u"The Server Module password cannot be stored: it holds "_s
                + character.value_or(u"a character near the end of the code page"_s)
                + u", which the configuration file cannot keep.\rPlease use only letters, "
                  u"digits and common signs."_s,
            u"Password Error"_s, Operator::Icon::Exclamation, Operator::Buttons::Ok);
        focusRequest = Field::Password;
        return;
    }

    // Nothing pending unless this OK says so: an address or port recorded by an earlier OK is
    // replaced by what the boxes show now.
    v.lPendingIPPort = v.lIPPort;
    v.sIPChecked = v.sIPAddress;

    // Poll and time-out are both seconds, 1 to 3600, and both are checked before either is stored.
    const std::optional<qint16> poll = timingValue(txtRefreshRate, 3600);
    if (!poll) {
        inputError(kRange3600);
        return;
    }
    const std::optional<qint16> timeOut = timingValue(txtTimeout, 3600);
    if (!timeOut) {
        inputError(kRange3600);
        return;
    }

    // An address equal to the one in force is not checked again. A refused one puts the box back
    // to the address in force and asks for the caret there.
    if (txtIP != v.sIPAddress) {
        if (!CheckIPAddress(v, txtIP)) {
            m_op.message(u"Please Enter IP Address In The Following Format: 192.168.1.1"_s,
                u"Data Format Error"_s, Operator::Icon::Critical, Operator::Buttons::Ok);
            txtIP = v.sIPAddress;
            focusRequest = Field::IP;
            return;
        }
        v.bOptionsChanged = true;
    }

    const double port = NumericText::value(txtIpPort);
    // Written negated so that a NaN from unreadable text fails too. A fraction passes: "80.5" is
    // stored as pending 80, rounded half to even.
    if (!(port >= 1 && port <= 65535)) {
        m_op.message(u"Invalid IP Port #. Please reenter a number between 1 and 65535"_s,
            u"Port Error"_s, Operator::Icon::None, Operator::Buttons::Ok);
        return;
    }
    // Compared as a double, so "1250.0" against 1250 counts as unchanged and sets nothing pending.
    if (port != v.lIPPort) {
        v.lPendingIPPort = static_cast<qint32>(NumericText::roundHalfEven(port));
        v.bOptionsChanged = true;
    }

    // TCP/IP chosen on the setup screen while the link is in file mode: the link stays as it is
    // until the setup screen's OK switches it and connects, so that its Cancel leaves the file
    // link running.
    v.iIPPollPeriod = *poll;
    v.iIPTimeOut = *timeOut;
    // Seconds to milliseconds: a poll of 5 gives 5000, and 3600 gives 3600000, which fits an int.
    m_mainWindow.pollTimer.intervalMs = v.iIPPollPeriod * 1000;

    v.sIPPassword = txtPassword;
    v.bAutoReconnect = autoReconnect;
    visible = false;
}

bool LinkOptionsForm::onAddressKey(QChar key) const
{
    // Digits, the dot and code 8, backspace; every other key is refused.
    return (key >= u'0' && key <= u'9') || key == u'.' || key == QChar(8);
}

void LinkOptionsForm::mouseOver(Field field)
{
    // The address, port and password texts are the same in both modes; the refresh and time-out
    // texts follow tcpSelected at hover time.
    switch (field) {
    case Field::IP:
        lblHelp.caption
            = u"Enter the IP Address of the computer running the VEQ Server Module.  "_s;
        break;
    case Field::IpPort:
        lblHelp.caption
            = u"Enter the IP Port used by the VEQ Server Module.  The default is 1250."_s;
        break;
    case Field::Password:
        lblHelp.caption = u"If desired, enter the Password required by the Server Module for "
                          u"login by a Corvane.  If no Password is entered and one is required by "
                          u"the Server Module, the user will be prompted to enter the required "
                          u"password."_s;
        break;
    case Field::Refresh:
        lblHelp.caption = tcpSelected()
            ? u"Enter the Refresh Rate in seconds.  This is how often the Corvane will poll the "
              u"Server Module. "_s
            : u"Enter the Refresh Rate in seconds.  This is how often the Corvane reads the .ndf "
              u"files created and maintained by the Server Module. "_s;
        break;
    case Field::Timeout:
        lblHelp.caption = tcpSelected()
            ? u"Enter the Time Out period in seconds.  This is the length of time the Corvane "
              u"will wait before disconnecting from the Server Module when it fails to respond "
              u"to its polls."_s
            : u"Enter the Time Out period in seconds.  This is the length of time the Corvane "
              u"will wait before it considers it has been disconnected from the switcher when it "
              u"is unable to find or access the .ndf files."_s;
        break;
    }
}
