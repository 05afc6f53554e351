/*
 * LinkLight subscribes itself to the session's events when it is built and passes each one to its
 * LinkStatus. After every change, show() copies the status's colour and reason and marks each
 * panel's in-use label stale while the link is not up. The reconnect timer runs only while the
 * status counts down to a new attempt. In file mode, each poll compares the session's change
 * counter with the last value seen, and that count starts at the first status read.
 */
#include "LinkLight.h"

#include "TakeTracker.h"
#include "session/LinkSession.h"

LinkLight::LinkLight(LinkSession &session, const TakeTracker &takes, std::vector<Panel> &panels)
    : m_session(session), m_takes(takes), m_panels(panels)
{
    session.subscribe(*this);
}

void LinkLight::show()
{
    color = status.color();
    reason = status.reason();
    const bool stale = !status.up();
    for (Panel &panel : m_panels)
        panel.controls.inUseLabel.stale = stale;
}

void LinkLight::connectionStarted()
{
    status.connecting();
    reconnectTimer.enabled = false;
    show();
}

void LinkLight::connectionChanged(bool connected)
{
    if (!connected)
        return;
    status.connected();
    show();
}

void LinkLight::connectionLost(Loss why)
{
    status.lost(why, m_session.reconnects());
    // The timer runs only while the status has a countdown to a new attempt.
    reconnectTimer.enabled = status.reconnectIn() > 0;
    show();
}

void LinkLight::linkStateChanged(bool up)
{
    status.switcherLink(up);
    show();
}

void LinkLight::onReconnectTimer()
{
    // Reconnecting turned off, or the link switched to file mode, meanwhile.
    if (!m_session.reconnects()) {
        reconnectTimer.enabled = false;
        return;
    }
    // tick() advances the countdown and tells whether an attempt is due. The reconnect starts
    // after show(), so the light is already current.
    const bool due = status.tick();
    reconnectTimer.enabled = status.reconnectIn() > 0;
    show();
    if (due)
        m_session.reconnect();
}

void LinkLight::serverStatusRead(bool switcherLinkUp, bool firstRead)
{
    if (!firstRead)
        return;
    // From here on, a poll counts as a change only if the counter moves past this value.
    m_fileChangesSeen = m_session.facts().changesSeen;
    status.switcherLink(switcherLinkUp);
    show();
}

void LinkLight::polled()
{
    const LinkSession::Facts link = m_session.facts();
    if (link.tcp) {
        // A server whose link was down from the start never reported a change of it.
        if (link.connected && link.switcherLinkDown
            && status.state() != LinkStatus::State::SwitcherLinkDown)
            status.switcherLink(false);
    } else if (link.filesCurrent) {
        // Passes on whether the files changed since the last poll and whether a take is still
        // waiting.
        status.filesPolled(
            link.changesSeen != m_fileChangesSeen, m_takes.anyPending(), link.serverStatusUp);
        m_fileChangesSeen = link.changesSeen;
    }
    show();
}
