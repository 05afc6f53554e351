/*
 * Lays out the About window's captions at fixed positions, then fills the setup captions from the
 * link settings on each activation. TCP/IP mode shows the server address and the poll period and
 * time-out in seconds. File mode shows the server path with the data-file pattern and the refresh
 * rate and time-out. With no server path set, only the location and outputs captions change.
 * Closing only hides the form.
 */
#include "AboutForm.h"

#include "model/Variables.h"
#include "panel/MainWindowForm.h"

using namespace Qt::StringLiterals;

namespace {

void place(Control &c, int left, int top, int width, int height)
{
    c.left = left;
    c.top = top;
    c.width = width;
    c.height = height;
}

// Height defaults to 255, the value used by every single-line caption below.
Label label(const QString &caption, int left, int top, int width, int height = 255)
{
    Label l;
    l.caption = caption;
    place(l, left, top, width, height);
    return l;
}

Frame frame(const QString &caption, int left, int top, int width, int height)
{
    Frame f;
    f.caption = caption;
    place(f, left, top, width, height);
    return f;
}

} // namespace

AboutForm::AboutForm(Variables &vars, const MainWindowForm &mainWindow)
    : v(vars), m_mainWindow(mainWindow)
{
    place(Image1, 240, 240, 960, 960);
    lblVEQtitle = label(u"VEQ"_s, 1440, 240, 4920, 450);
    lblVEQtitle.font.pointSize = 14;
    lblVEQtitle.font.bold = true;
    lblVEQaddress = label(u"Control panel for routing switchers"_s, 1440, 720, 4920);
    lblVEQaddress2 = label(u"File and TCP/IP links to the VEQ Server Module"_s, 1440, 975, 4920);

    frmVersionInfo = frame(u"Version Information"_s, 120, 1365, 6360, 900);
    // Its top of 300 lies above the frame's own top, so these positions read as offsets inside the
    // frame, as for the setup labels.
    lblVersionInfo = label(QString(), 240, 300, 5880, 480);

    frmSetupInfo = frame(u"Setup Information"_s, 120, 2385, 6360, 1695);
    lblSrvLoc = label(u"VEQ Hubrix Location"_s, 240, 300, 2040);
    lblServerLocation = label(u"Not specified"_s, 2400, 300, 3840);
    lblOtCtl = label(u"Destinations Controlled"_s, 240, 645, 2040);
    lblOutputControlled = label(u"Not specified"_s, 2400, 645, 3840);
    lblRefresh = label(u"Refresh Rate:"_s, 240, 990, 2040);
    lblRate = label(u"100"_s, 2400, 990, 3840);
    lblTimeOutPeriod = label(u"Timeout Period:"_s, 240, 1335, 2040);
    LblTimeOut = label(u"100"_s, 2400, 1335, 3840);
}

void AboutForm::onActivate()
{
    visible = true;
    // The panel count is read at each activation, so it follows panels opened or closed since the
    // last showing.
    const QString outputs = u"Number of outputs controlled/monitored - "_s
        + QString::number(m_mainWindow.panelCount());
    // TCP/IP mode is checked first, so an empty server path does not matter there.
    if (v.bTCPMode) {
        lblServerLocation.caption = v.sIPAddress;
        lblOutputControlled.caption = outputs;
        lblRate.caption = QString::number(v.iIPPollPeriod) + u" Seconds"_s;
        LblTimeOut.caption = QString::number(v.iIPTimeOut) + u" Seconds"_s;
    } else if (v.sServerPath.isEmpty()) {
        // Not configured yet: the periods keep what they show.
        lblServerLocation.caption = u"Not Specified"_s;
        lblOutputControlled.caption = u"Not Specified"_s;
    } else {
        // No separator is added: the stored path is shown directly followed by the pattern.
        lblServerLocation.caption = v.sServerPath + u"*.ndf"_s;
        lblOutputControlled.caption = outputs;
        lblRate.caption = QString::number(v.iRefreshRate) + u" Milliseconds"_s;
        LblTimeOut.caption = QString::number(v.iTimeOut) + u" Seconds"_s;
    }
    lblVersionInfo.caption = u"VEQ Orbisel\rVersion 3.14 - 01/22/2010"_s;
}

void AboutForm::onCloseClicked()
{
    // The captions stay as they are until the next activation overwrites them.
    visible = false;
}
