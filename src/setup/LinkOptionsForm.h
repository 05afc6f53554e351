#pragma once

#include "panel/Controls.h"

#include <functional>
#include <optional>

struct Variables;
class MainWindowForm;
class Operator;

// The link options dialog: timing of the link chosen on the setup screen and, for TCP/IP, the
// Server Module's address, port and password. Timing takes effect on OK, until the setup
// screen's Cancel puts it back; a new address or port, and a switch to TCP/IP, wait for the
// setup screen's OK.
class LinkOptionsForm
{
public:
    // The rows whose label or box shows hover help.
    enum class Field { Refresh, Timeout, IP, IpPort, Password };

    // Outer height of the dialog and tops in twips, for each of the two layouts.
    static constexpr int kFileHeight = 3840;
    static constexpr int kFileHelpTop = 1305;
    static constexpr int kFileButtonTop = 2865;
    static constexpr int kTcpHeight = 5295;
    static constexpr int kTcpHelpTop = 2760;
    static constexpr int kTcpButtonTop = 4320;
    // The TCP/IP layout has a row of its own for reconnecting by itself, below frIP; the help
    // and the buttons move down by it.
    static constexpr int kReconnectRow = 360;
    static constexpr int kReconnectLeft = 240;
    static constexpr int kReconnectWidth = 4800;
    static constexpr int kReconnectHeight = 255;
    // Title bar and borders: the outer size less the inner area.
    static constexpr int kNonClientWidth = 90;
    static constexpr int kNonClientHeight = 405;
    // Design places of the boxes and buttons, twips. A box sits beside its label, a little
    // higher; the boxes of frIP are placed inside that frame.
    static constexpr int kBoxLeft = 2760;
    static constexpr int kBoxWidth = 2325;
    static constexpr int kBoxHeight = 315;
    static constexpr int kBoxRaise = 45;
    static constexpr int kOkLeft = 1200;
    static constexpr int kCancelLeft = 2790;
    static constexpr int kButtonWidth = 1335;
    static constexpr int kButtonHeight = 375;
    // The address box takes no more characters than a dotted address has.
    static constexpr int kIPMaxLength = 15;

    LinkOptionsForm(Variables &v, MainWindowForm &mainWindow, Operator &op);
    LinkOptionsForm(const LinkOptionsForm &) = delete;
    LinkOptionsForm &operator=(const LinkOptionsForm &) = delete;

    // The setup screen's link-mode option: true when TCP/IP is chosen there. The dialog
    // follows it, not the link in force.
    std::function<bool()> tcpSelected;

    QString caption = QStringLiteral("Setup Options");
    int width = 5415;
    int height = kFileHeight;
    bool visible = false;

    Label lblRefresh;
    QString txtRefreshRate;
    Label lblTimeout;
    QString txtTimeout;
    Frame frIP;
    Label lblIP;
    QString txtIP = QStringLiteral("000.000.000.000");
    Label lblIpPort;
    QString txtIpPort = QStringLiteral("1250");
    Label lblPassword;
    // Shown masked.
    QString txtPassword;
    // TCP/IP only: a link lost by anything but the operator connects again by itself.
    Label chkAutoReconnect;
    bool autoReconnect = true;
    Frame FrHelp;
    Label lblHelp;
    MenuItem cmdOk {QStringLiteral("&Ok")};
    MenuItem cmdCancel {QStringLiteral("&Cancel")};
    // Top of both buttons, twips.
    int buttonTop = kFileButtonTop;
    // A box the dialog wants the caret in; the widget takes it when it has moved the focus.
    std::optional<Field> focusRequest;

    // Tool tip of a control by its name; empty when it has none.
    static QString toolTip(QStringView control);

    void onActivate();
    void onOkClicked();
    void onCancelClicked();
    // True when the typed character may go into the address box.
    bool onAddressKey(QChar key) const;
    // The mouse moved over a row's label or box.
    void mouseOver(Field field);

private:
    void okFileMode();
    void okTcpMode();
    void inputError(const QString &text);

    Variables &v;
    MainWindowForm &m_mainWindow;
    Operator &m_op;
};
