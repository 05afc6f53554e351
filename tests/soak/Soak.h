#pragma once

// A long run of the real panel against the switcher emulator under chaos: the emulator changes
// names, inhibits and routes at random and plays every fault it knows, an operator works the
// panels, and at the end the panels must show the switcher as it stands, the memory must have
// stayed flat and the operator must have seen no message but those the faults explain.

#include "TakeCheck.h"
#include "model/Operator.h"
#include "model/Variables.h"
#include "panel/MainWindowForm.h"
#include "ui/MainWindow.h"
#include "ui/QtSwitcherSocket.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

namespace soak {

struct Settings
{
    bool tcp = false;
    double minutes = 30;
    quint32 seed = 1;
    QString workDir; // emulator output, the server's directory, the panel's home
    QString simulator; // the switcher-sim program
    int panels = 60;
    int sources = 256;
    int destinations = 256;
    int salvos = 20;
    double takesPerSecond = 50;
    double chaosSeconds = 3; // mean time between chaos events
    double settleSeconds = 30; // the calm at the end, in which the panels must catch up
};

// Answers every message and window at once, as an operator clicking OK, and writes down what
// it was shown and when.
class RecordingOperator : public Operator
{
public:
    struct Seen
    {
        double at; // seconds into the run
        QString what; // the message text, or the window
        QString title;
    };
    std::vector<Seen> seen;
    std::function<double()> clock;

    Answer message(const QString &text, const QString &title, Icon, Buttons buttons) override;
    void showModal(Window window) override;
    // Never shown in a soak: said, and refused.
    bool login(Login purpose) override;
    void closeModal(Window) override { }
    void showHelp(const QString &file) override;
};

// One soak run in one link mode.
class Run : public QObject
{
    Q_OBJECT
public:
    explicit Run(const Settings &settings);
    ~Run() override;

    // Runs the whole soak in the event loop; true when every check passed. The summary is
    // printed on stdout.
    bool exec();

private:
    // --- the emulator ---
    bool startEmulator();
    QStringList emulatorArguments() const;
    void emulatorOutput();
    void emulatorErrors();
    void emulatorLine(const QString &line);
    void stopEmulator();

    // --- the panel ---
    bool writeConfiguration();
    bool startPanel();

    // --- the operator ---
    void operatorTick();
    void takeOnSomePanel();
    void toggleSalvoMode();
    void salvoTake();
    void reconnectIfDropped();
    QAction *menuItem(const char *name) const;

    // --- checks ---
    void sampleMemory();
    void calmBegan();
    void finalCheck();
    // Copies the operator's takes from the tracker, which keeps only the latest records, and
    // follows those whose outcome may still change.
    void sweepTakes();
    // The takes against the emulator's log; adds the summary's lines and the failures.
    void checkTakes(QStringList &lines);
    void heartbeat();
    // Why each panel does not show the switcher as it stands; empty when all do.
    QStringList panelDifferences() const;
    // True when a fault explains the message; each is put down to one spell.
    bool expected(const RecordingOperator::Seen &message);
    void finish(bool timedOut);
    void printSummary();

    double now() const { return double(m_clock.elapsed()) / 1000.0; }
    int random(int bound) { return int(m_random.bounded(quint32(std::max(bound, 1)))); }

    Settings m_s;
    QElapsedTimer m_clock;
    QDateTime m_startWall;
    QRandomGenerator m_random;
    QProcess m_sim;
    QFile m_simLog;
    QByteArray m_simOut;
    QByteArray m_simErr;
    quint16 m_port = 0;
    QString m_serverDir;
    QString m_homeDir;
    QString m_dumpPath;

    Variables m_v;
    RecordingOperator m_op;
    std::unique_ptr<MainWindowForm> m_form;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<QtSwitcherSocket> m_socket;

    QTimer m_operatorTimer;
    QTimer m_reconnectTimer;
    QTimer m_memoryTimer;
    QTimer m_checkTimer;
    QTimer m_takeTimer;
    QTimer m_heartbeat;
    QTimer m_deadline;
    QEventLoop m_loop;
    std::optional<double> m_reconnectAt;

    // What happened, for the summary and the checks.
    QMap<QString, int> m_takesByOrigin;
    QMap<QString, int> m_chaosByKind;
    QMap<QString, int> m_simErrorsByKind;
    QStringList m_unexpectedSimErrors;
    // Spells of the faults that explain messages, by kind.
    struct Spell
    {
        double start;
        double end; // negative while it lasts
        int explained; // messages put down to it
    };
    QMap<QString, std::vector<Spell>> m_spells;
    int m_operatorTakes = 0;
    int m_salvoModeToggles = 0;
    int m_salvoTakes = 0;
    int m_wrongKeys = 0;
    int m_reconnects = 0;
    int m_salvosExecuted = 0;
    std::vector<std::pair<double, double>> m_rss; // time, MB
    std::optional<double> m_calmAt;
    std::optional<double> m_dumpAt;
    std::optional<double> m_matchedAt;
    std::optional<double> m_takesEndedAt;
    // The operator's takes as the tracker last had them, by id.
    std::vector<TakeTracker::Record> m_takes;
    quint64 m_takesSeen = 0; // the last record id looked at
    // Spells in which the panel's event loop stood still, wall clock.
    std::vector<Span> m_stalls;
    qint64 m_lastBeat = 0;
    bool m_dumpRequested = false;
    QStringList m_lastDifferences;
    QStringList m_failures;
    bool m_done = false;
};

} // namespace soak
