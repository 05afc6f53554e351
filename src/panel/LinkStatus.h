#pragma once

#include "model/SwitcherLink.h"

#include <QString>

// The state of the link at a glance, for the status bar's light and its reason: what the
// operator can act on, whatever the legacy panels of the status bar say. Fed by the link's
// reports and by the form's timers; it also keeps the pause before the next reconnect of a
// TCP/IP link that was lost.
class LinkStatus
{
public:
    enum class State {
        NotConnected,
        Connecting,
        Connected,
        // No answer to the polls past the time-out, or data files left unchanged while takes
        // wait for them.
        ServerSilent,
        // The server's own link to the switcher is down.
        SwitcherLinkDown,
        // The server closed the connection or could not be reached, or its data files are gone.
        ServerLost,
        PasswordRefused,
        DisconnectedByOperator,
    };

    using Loss = LinkSink::Loss;

    // The reconnect pauses grow from the first to the last, doubling.
    static constexpr int kFirstPauseS = 1;
    static constexpr int kLastPauseS = 30;
    // Data file polls without any change, while a take waits, before the server reads as silent.
    static constexpr int kSilentPolls = 20;

    State state() const { return m_state; }
    // True only when the panels show what is on air now.
    bool up() const { return m_state == State::Connected; }
    // A short text for the status bar: the state, and the reconnect under way.
    QString reason() const;
    // The light's colour, 0xRRGGBB.
    quint32 color() const;
    // Seconds left before the next reconnect; 0 when none is due.
    int reconnectIn() const { return m_reconnectIn; }
    // The pause before reconnect attempt n (0 for the first after a loss).
    static int pauseS(int attempt);

    // --- reports ---
    void connecting();
    // The connection is up; the link counts as up at the server's first answer.
    void connected();
    void switcherLink(bool up);
    // The connection went down; a reconnect is scheduled unless the operator or a refused
    // password ended it, or reconnecting is off.
    void lost(Loss why, bool reconnect);
    // One poll of the data files: whether any of them changed, and whether takes wait.
    void filesPolled(bool changed, bool takesPending, bool switcherLinkUp);

    // One second of the reconnect pause; true when the attempt falls due now.
    bool tick();

private:
    void set(State state, int reconnectIn = 0);

    State m_state = State::NotConnected;
    Loss m_loss = Loss::Closed;
    int m_reconnectIn = 0;
    // Attempts since the link was last up.
    int m_attempts = 0;
    // File mode: polls in a row without a change while takes wait.
    int m_unchangedPolls = 0;
};
