#pragma once

#include "LinkStatus.h"
#include "Panel.h"
#include "model/Timer.h"
#include "session/SwitcherEvents.h"

#include <QString>

#include <vector>

class LinkSession;
class TakeTracker;

// The link at a glance: a light of the link state's colour with a short reason, the panels'
// in-use sources drawn faded while the link is not up, and the countdown to the next attempt
// at a lost TCP/IP link.
class LinkLight final : public SwitcherEvents
{
public:
    LinkLight(LinkSession &session, const TakeTracker &takes, std::vector<Panel> &panels);

    LinkStatus status;
    quint32 color = 0x808080;
    QString reason;
    // Counts the pause down, a second a tick, before a lost TCP/IP link is connected again.
    Timer reconnectTimer {false, 1000};
    void onReconnectTimer();
    // The light, its reason and the panels' in-use labels show the status as it is.
    void show();

    // --- SwitcherEvents ---
    void connectionStarted() override;
    void connectionChanged(bool connected) override;
    void connectionLost(Loss why) override;
    void linkStateChanged(bool up) override;
    void serverStatusRead(bool switcherLinkUp, bool firstRead) override;
    // The link's own facts after a poll: the server's answers, the data files' changes.
    void polled() override;

private:
    LinkSession &m_session;
    const TakeTracker &m_takes;
    std::vector<Panel> &m_panels;
    quint64 m_fileChangesSeen = 0;
};
