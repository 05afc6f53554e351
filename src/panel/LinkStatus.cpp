/*
 * Keeps the link's state for the status bar's light and text, fed by the reports below and by a
 * one-second tick. Every report goes through set, which also replaces the reconnect countdown, so
 * any report other than a lost that schedules one cancels a pending reconnect. lost picks a pause
 * from m_attempts; tick counts that pause down and says when to reconnect. filesPolled counts
 * unchanged polls to detect a silent server.
 */
#include "LinkStatus.h"

#include <algorithm>

using namespace Qt::StringLiterals;

// Worked: attempt 0 gives 1 s, 3 gives 8 s, 5 gives 32 capped to 30; a negative attempt clamps to
// 0 and gives 1 s.
int LinkStatus::pauseS(int attempt)
{
    // 1, 2, 4 ... and never more than the last; the shift stays small.
    return std::min(kFirstPauseS << std::clamp(attempt, 0, 5), kLastPauseS);
}

QString LinkStatus::reason() const
{
    QString text;
    switch (m_state) {
    case State::NotConnected:
        text = u"not connected"_s;
        break;
    case State::Connecting:
        text = u"connecting"_s;
        break;
    case State::Connected:
        text = u"connected"_s;
        break;
    case State::ServerSilent:
        text = u"server silent"_s;
        break;
    case State::SwitcherLinkDown:
        text = u"switcher link down"_s;
        break;
    case State::ServerLost:
        // Only a failed connect reads as unreachable; every other loss mapped to ServerLost reads
        // as lost.
        text = m_loss == Loss::ConnectFailed ? u"server not reachable"_s : u"server lost"_s;
        break;
    case State::PasswordRefused:
        text = u"password refused"_s;
        break;
    case State::DisconnectedByOperator:
        text = u"disconnected by the operator"_s;
        break;
    }
    // For example "server lost, reconnecting in 4 s".
    if (m_reconnectIn > 0)
        text += u", reconnecting in "_s + QString::number(m_reconnectIn) + u" s"_s;
    return text;
}

quint32 LinkStatus::color() const
{
    switch (m_state) {
    case State::Connected:
        return 0x00b000;
    case State::Connecting:
        return 0xe0a000;
    case State::NotConnected:
    case State::DisconnectedByOperator:
        return 0x808080;
    case State::ServerSilent:
    case State::SwitcherLinkDown:
    case State::ServerLost:
    case State::PasswordRefused:
        break;
    }
    // The four fault states fall through to red.
    return 0xd00000;
}

void LinkStatus::set(State state, int reconnectIn)
{
    m_state = state;
    m_reconnectIn = reconnectIn;
}

void LinkStatus::connecting()
{
    set(State::Connecting);
}

void LinkStatus::connected()
{
    // The server has not answered a poll yet.
    set(State::Connecting);
}

void LinkStatus::switcherLink(bool up)
{
    // The backoff restarts only once the switcher link is reported up, not at connect.
    if (up)
        m_attempts = 0;
    m_unchangedPolls = 0;
    set(up ? State::Connected : State::SwitcherLinkDown);
}

void LinkStatus::lost(Loss why, bool reconnect)
{
    m_loss = why;
    m_unchangedPolls = 0;
    const State state = why == Loss::Operator ? State::DisconnectedByOperator
        : why == Loss::PasswordRefused        ? State::PasswordRefused
        : why == Loss::Silent                 ? State::ServerSilent
                                              : State::ServerLost;
    // The same password would be refused again: that waits for the operator too. Missing
    // files are looked for at every poll: no reconnect is scheduled for them.
    if (!reconnect || why == Loss::Operator || why == Loss::PasswordRefused
        || why == Loss::FilesMissing) {
        m_attempts = 0;
        set(state);
        return;
    }
    set(state, pauseS(m_attempts));
    if (m_attempts < 16)
        ++m_attempts;
}

void LinkStatus::filesPolled(bool changed, bool takesPending, bool switcherLinkUp)
{
    // The count stops at kSilentPolls + 1, so the 21st unchanged poll in a row with takes pending
    // turns the state silent.
    if (changed || !takesPending)
        m_unchangedPolls = 0;
    else if (m_unchangedPolls <= kSilentPolls)
        ++m_unchangedPolls;
    if (m_unchangedPolls > kSilentPolls)
        set(State::ServerSilent);
    else
        set(switcherLinkUp ? State::Connected : State::SwitcherLinkDown);
}

bool LinkStatus::tick()
{
    if (m_reconnectIn <= 0)
        return false;
    // From 3: two ticks return false, the third reaches 0, sets Connecting and returns true.
    if (--m_reconnectIn > 0)
        return false;
    set(State::Connecting);
    return true;
}
