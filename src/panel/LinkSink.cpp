// What the link session tells the window: the link light, the captions, the status bar.

#include "MainWindowForm.h"
#include "model/CodePage.h"
#include "model/Operator.h"
#include "model/Texts.h"
#include "model/Variables.h"

#include <QElapsedTimer>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString kHint = u"CLICK STAND BY SOURCE LABEL TO SELECT SOURCE"_s;

} // namespace

void MainWindowForm::onConnectClicked()
{
    session.toggleConnection();
}

void MainWindowForm::connectionChanged(bool connected)
{
    if (connected) {
        connectItem.caption = u"&Disconnect"_s;
        return;
    }
    showSwitcherAvailable(false);
    connectItem.caption = u"&Connect"_s;
}

void MainWindowForm::linkStateChanged(bool up)
{
    showSwitcherAvailable(up);
}

void MainWindowForm::passwordWanted()
{
    applyZOrder(Variables::kNotOnTop);
    op.showModal(Operator::Window::SwitcherPassword);
    applyZOrder(v.lStayOnTop);
}

// --- the file link: whole tables read at a time ---

void MainWindowForm::serverStatusRead(bool switcherLinkUp, bool firstRead)
{
    if (firstRead)
        caption = switcherLinkUp ? Texts::kTitleConnected : Texts::kTitleNotConnected;
    else if (switcherLinkUp && caption != Texts::kTitleConnected)
        caption = Texts::kTitleConnected;
    else if (!switcherLinkUp && caption == Texts::kTitleConnected)
        caption = Texts::kTitleNotConnected;
}

void MainWindowForm::connectionLost(Loss why)
{
    // A TCP/IP connection that went down has said so already (connectionChanged).
    if (why != Loss::FilesMissing)
        return;
    caption = Texts::kTitleNotConnected;
    statusText[1] = u"Serial Link (NC) "_s;
    statusText[0] = u"No Server Detected "_s;
}

void MainWindowForm::serverBack(bool afterLoss)
{
    statusText[0] = v.sServerPath;
    // Back from a loss: the switcher link is no longer reported down.
    if (afterLoss)
        statusText[1] = kHint;
}

void MainWindowForm::panelsLoaded()
{
    caption = Texts::kTitleServerModule;
}

void MainWindowForm::tablesShown()
{
    statusText[0] = v.sServerPath;
}

// The channel message, then the login and, for an operator who may, the setup screen.
void MainWindowForm::reportBadChannel(int channel)
{
    op.message(u"Ch. "_s + QString::number(channel + 1) + u" is an invalid Output Channel.\r"_s
            + u"Please select a new output channel"_s,
        u"Channel Error"_s, Operator::Icon::Critical);
    applyZOrder(Variables::kNotOnTop);
    if (askLogin())
        openSetupScreen();
    applyZOrder(v.lStayOnTop);
}

void MainWindowForm::onPollTimer()
{
    // The poll waits on the operator at times (login, the server's password); ticks that fall
    // due meanwhile are skipped rather than stacked. What the link keeps for after the tick
    // waits on the operator while the poll goes on.
    if (m_inTick)
        return;
    m_inTick = true;
    // The take follower and the link light hear the poll's end.
    session.poll();
    m_inTick = false;
    session.showDueMessages();
}

void MainWindowForm::watchPanelOutputs()
{
    takes.watchOutputs(board.outputs());
}
