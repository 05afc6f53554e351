#pragma once

#include "panel/Controls.h"

struct Variables;
class MainWindowForm;

// The about box: the program's version and the link settings in force.
class AboutForm
{
public:
    // Title bar and borders: the outer size less the inner area, twips.
    static constexpr int kNonClientWidth = 90;
    static constexpr int kNonClientHeight = 405;

    // The main window tells how many display panels there are.
    AboutForm(Variables &v, const MainWindowForm &mainWindow);

    QString caption = QStringLiteral("VEQ Orbisel Information");
    // Outer size, twips.
    int width = 6690;
    int height = 5295;
    bool visible = false;

    // The maker's name and a line about the program; no address of any kind.
    Control Image1;
    Label lblVEQtitle;
    Label lblVEQaddress;
    Label lblVEQaddress2;

    Frame frmVersionInfo;
    Label lblVersionInfo;

    // Rows inside frmSetupInfo.
    Frame frmSetupInfo;
    Label lblSrvLoc;
    Label lblServerLocation;
    Label lblOtCtl;
    Label lblOutputControlled;
    Label lblRefresh;
    Label lblRate;
    Label lblTimeOutPeriod;
    Label LblTimeOut;

    MenuItem cmdAboutquit {QStringLiteral("&Ok")};
    static constexpr int kQuitLeft = 2692;
    static constexpr int kQuitTop = 4290;
    static constexpr int kQuitWidth = 1215;
    static constexpr int kQuitHeight = 375;

    void onActivate();
    void onCloseClicked();

private:
    Variables &v;
    const MainWindowForm &m_mainWindow;
};
