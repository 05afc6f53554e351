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
        mnuConnect.caption = u"&Disconnect"_s;
        linkStatus.connected();
        showLinkStatus();
        return;
    }
    showSwitcherAvailable(false);
    mnuConnect.caption = u"&Connect"_s;
}

void MainWindowForm::linkStateChanged(bool up)
{
    showSwitcherAvailable(up);
    linkStatus.switcherLink(up);
    showLinkStatus();
}

void MainWindowForm::connectionStarted()
{
    linkStatus.connecting();
    tmrReconnect.enabled = false;
    showLinkStatus();
}

void MainWindowForm::connectionLost(Loss why)
{
    linkStatus.lost(why, session.reconnects());
    tmrReconnect.enabled = linkStatus.reconnectIn() > 0;
    showLinkStatus();
}

void MainWindowForm::onReconnectTimer()
{
    // Reconnecting turned off, or the link switched to file mode, meanwhile.
    if (!session.reconnects()) {
        tmrReconnect.enabled = false;
        return;
    }
    const bool due = linkStatus.tick();
    tmrReconnect.enabled = linkStatus.reconnectIn() > 0;
    showLinkStatus();
    if (due)
        session.reconnect();
}

void MainWindowForm::followLinkStatus()
{
    const LinkSession::Facts link = session.facts();
    if (link.tcp) {
        // A server whose link was down from the start never reported a change of it.
        if (link.connected && link.switcherLinkDown
            && linkStatus.state() != LinkStatus::State::SwitcherLinkDown)
            linkStatus.switcherLink(false);
    } else if (link.filesCurrent) {
        linkStatus.filesPolled(
            link.changesSeen != m_fileChangesSeen, takes.tracker.anyPending(), link.serverStatusUp);
        m_fileChangesSeen = link.changesSeen;
    }
    showLinkStatus();
}

void MainWindowForm::showLinkStatus()
{
    statusLightColor = linkStatus.color();
    statusReason = linkStatus.reason();
    const bool stale = !linkStatus.up();
    for (Panel &panel : panels)
        panel.controls.lblCurrentInput.stale = stale;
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
    if (firstRead) {
        m_fileChangesSeen = session.facts().changesSeen;
        linkStatus.switcherLink(switcherLinkUp);
        showLinkStatus();
    }
    if (firstRead)
        caption = switcherLinkUp ? Texts::kTitleConnected : Texts::kTitleNotConnected;
    else if (switcherLinkUp && caption != Texts::kTitleConnected)
        caption = Texts::kTitleConnected;
    else if (!switcherLinkUp && caption == Texts::kTitleConnected)
        caption = Texts::kTitleNotConnected;
}

void MainWindowForm::serverLost()
{
    linkStatus.filesLost();
    showLinkStatus();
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

// --- source lists rebuilt in turns ---

// The channel message, then the login and, for an operator who may, the setup screen.
void MainWindowForm::panelsLoaded()
{
    caption = Texts::kTitleServerModule;
}

void MainWindowForm::tablesShown()
{
    statusText[0] = v.sServerPath;
}

void MainWindowForm::reportBadChannel(int channel)
{
    op.message(u"Ch. "_s + QString::number(channel + 1) + u" is an invalid Output Channel.\r"_s
            + u"Please select a new output channel"_s,
        u"Channel Error"_s, Operator::Icon::Critical);
    applyZOrder(Variables::kNotOnTop);
    v.loginMode.clear();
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
    // The take follower hears the poll's end: takes past their time-out, the log.
    session.poll();
    followLinkStatus();
    m_inTick = false;
    session.showDueMessages();
}

void MainWindowForm::watchPanelOutputs()
{
    takes.watchOutputs(board.outputs());
}
