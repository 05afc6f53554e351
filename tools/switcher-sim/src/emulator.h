#pragma once

#include "commandfilewatcher.h"
#include "ndfwriter.h"
#include "servermodule.h"
#include "switcherstate.h"

#include <QObject>
#include <QRandomGenerator>
#include <QTimer>

#include <array>
#include <memory>
#include <optional>

namespace switchersim {

// The faults and changes the emulator plays at random with --chaos.
enum class ChaosKind {
    Rename, // a source or destination gets a new name
    Inhibit, // a few inhibits of one destination change
    Status, // the status byte flaps: down and up a few times
    Salvo, // the server carries out a salvo of its own
    Lose, // the data files go away for a while (file half)
    LinkDown, // polls are answered with link down for a while (network half)
    Silent, // the server stalls for a while: nothing goes out, then everything at once
    Close, // every panel's connection is closed
    Restart, // the server goes away for a while: connections closed, nothing listening
    Garbage, // random bytes go to every panel between the frames
};
inline constexpr std::array<ChaosKind, 10> kChaosKinds {ChaosKind::Rename, ChaosKind::Inhibit,
    ChaosKind::Status, ChaosKind::Salvo, ChaosKind::Lose, ChaosKind::LinkDown, ChaosKind::Silent,
    ChaosKind::Close, ChaosKind::Restart, ChaosKind::Garbage};

// "rename", "link-down", ...: the name on the command line and in the output.
QString chaosKindName(ChaosKind kind);
std::optional<ChaosKind> chaosKindFromName(const QString &name);
// Lose needs the data files; link-down, silent, close, restart and garbage the network half.
bool chaosKindFits(ChaosKind kind, bool files, bool network);

struct EmulatorSettings
{
    QString directory; // empty: no data files
    std::optional<ServerSettings> server; // the network half, when wanted
    Variant variant = Variant::Plain;
    int pollIntervalMs = CommandFileWatcher::kDefaultIntervalMs;
    std::optional<double> randomTakesPerSecond;
    std::optional<quint32> seed;
    std::optional<double> loseAfterSeconds; // with loseForSeconds: a spell without data files
    double loseForSeconds = 0;
    std::optional<double> durationSeconds;
    std::optional<double> chaosSeconds; // mean time between chaos events
    QList<ChaosKind> chaosKinds; // empty: every kind that fits the halves
    std::optional<double> calmAfterSeconds; // then no chaos and no random takes
    QString dumpPath; // the switcher as a description file, on request and at the stop
    bool dropTakes = false; // the panels' takes are received and never carried out
};

// The server: its file half keeps the data files and carries out the takes that panels drop
// there, its network half serves panels over TCP; both work on one switcher state. Makes takes
// of its own on request, plays a lost server (file half) and, with chaos, changes and faults
// of every kind at random until it is told to calm down.
class Emulator : public QObject
{
    Q_OBJECT

public:
    Emulator(const SwitcherDescription &description, const EmulatorSettings &settings,
        QObject *parent = nullptr);

    SwitcherState &state() { return m_state; }
    CommandFileWatcher &watcher() { return m_watcher; }
    // Null without the network half.
    ServerModule *server() { return m_server.get(); }

    // Writes the data files, starts watching, listening and the timers. False when the files
    // could not be written or the port not be opened.
    bool start();
    // Stops everything and emits finished(). The data files stay as they are.
    void stop();

    // The server goes away: data files removed, requests left waiting.
    void loseServer();
    // And comes back: data files rewritten, requests picked up again.
    void restoreServer();
    bool isServerLost() const { return m_lost; }

    // One take to a random destination from a source allowed there.
    void randomTake();

    // Plays one chaos event. A fault that lasts does so for the given seconds, or for a random
    // 1 to 8 s. False when it cannot be played now: its fault is in progress, or the switcher
    // has nothing to play it on.
    bool chaos(ChaosKind kind, std::optional<double> seconds = std::nullopt);
    // No more chaos and no more random takes; every fault in progress ends now.
    void calm();
    bool isCalm() const { return m_calm; }
    // The kinds --chaos picks from.
    const QList<ChaosKind> &chaosKinds() const { return m_chaosKinds; }

    // Writes the switcher as it stands as a description file; false when that fails.
    bool dump(const QString &path);

    // The change byte to start from so that a panel still holding the map of an earlier run sees
    // the new one as changed: one past the change byte of the map file it would read now.
    static quint8 initialChangeByte(const QString &directory);

signals:
    void notice(const QString &line);
    void problem(const QString &line);
    void finished();

private:
    bool applyTake(int destination, int source, const QString &origin);
    // A take a panel asked for: carried out, or dropped with --drop-takes.
    bool panelTake(int destination, int source, const QString &origin);
    void chaosTick();
    void endSpell(ChaosKind kind);
    void flipStatus();
    QByteArray newName(const QByteArray &old);
    double spellSeconds(std::optional<double> seconds);
    QTimer &spell(ChaosKind kind) { return m_spells[std::size_t(kind)]; }
    void takeAtRandom(const QString &origin);
    bool hasFiles() const { return !m_settings.directory.isEmpty(); }
    QString describeSource(int source) const;
    QString describeDestination(int destination) const;

    EmulatorSettings m_settings;
    SwitcherState m_state;
    NdfWriter m_writer;
    CommandFileWatcher m_watcher;
    QRandomGenerator m_random;
    QTimer m_randomTimer;
    QTimer m_loseTimer;
    QTimer m_restoreTimer;
    QTimer m_durationTimer;
    std::unique_ptr<ServerModule> m_server;
    QList<ChaosKind> m_chaosKinds;
    QTimer m_chaosTimer;
    QTimer m_calmTimer;
    // The end of each fault that lasts; Status counts its flips instead.
    std::array<QTimer, kChaosKinds.size()> m_spells;
    int m_flipsLeft = 0;
    quint8 m_statusBeforeFlaps = 1;
    bool m_running = false;
    bool m_lost = false;
    bool m_calm = false;
};

} // namespace switchersim
