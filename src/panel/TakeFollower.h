#pragma once

#include "TakeHistory.h"
#include "TakeTracker.h"
#include "session/SwitcherEvents.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

struct Variables;
class LinkSession;

// Follows every take to its end. It hears the session's takes, salvos and route changes, keeps
// them in the tracker, withdraws what the link can of takes that will not be confirmed, writes
// the take log and tells the panels what became of their takes.
class TakeFollower final : public SwitcherEvents
{
public:
    // What the panels hear of their takes.
    class Listener
    {
    public:
        // A take of a panel began, ended or ended otherwise than it seemed (confirmed late).
        virtual void takeChanged(const TakeTracker::Record &record) = 0;
        // The take log could not be written; said once.
        virtual void takeLogFailed(const QString &why) = 0;

    protected:
        ~Listener() = default;
    };

    TakeFollower(const Variables &v, LinkSession &session, Listener &listener);

    TakeTracker tracker;
    // A steady clock in milliseconds, for the takes' time-outs; tests set their own.
    std::function<qint64()> clockMs;
    qint64 nowMs() const;

    // The outputs the panels show: routes elsewhere are followed, not recorded.
    void watchOutputs(const std::vector<int> &outputs);
    // A panel is gone: its pending take ends with it and is withdrawn.
    void panelRemoved(quint32 panel);
    // The program ends: takes still pending are logged as such.
    void shutDown();
    // The log, once a record was written to it.
    TakeLog *takeLog() const { return m_log.get(); }
    // Takes that reached their outcome go to the log.
    void writeLog();

    // --- SwitcherEvents ---
    void routeChanged(const RouteChange &change) override;
    void takeSent(const Take &take) override;
    void salvoSent(int salvo) override;
    void polled() override;
    void changesSettled() override;

private:
    const Variables &v;
    LinkSession &m_session;
    Listener &m_listener;
    std::vector<int> m_watched;
    std::unique_ptr<TakeLog> m_log;
    bool m_logFailureShown = false;

    void changed(quint64 id);
    // A take that will not be confirmed is withdrawn where the link can; false when the server
    // has taken its command already.
    bool withdraw(const TakeTracker::Record &record);
    // Takes whose command the server took at their time-out: they wait one more.
    std::set<quint64> m_graced;
    // The clock as read at the first change of the run under way.
    std::optional<qint64> m_runClock;
    void expire();
};
