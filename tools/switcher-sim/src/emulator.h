#pragma once

#include "commandfilewatcher.h"
#include "ndfwriter.h"
#include "servermodule.h"
#include "switcherstate.h"

#include <QObject>
#include <QRandomGenerator>
#include <QTimer>

#include <memory>
#include <optional>

namespace switchersim {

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
};

// The server: its file half keeps the data files and carries out the takes that panels drop
// there, its network half serves panels over TCP; both work on one switcher state. Makes takes
// of its own on request and plays a lost server (file half).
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

    // The change byte to start from so that a panel still holding the map of an earlier run sees
    // the new one as changed: one past the change byte of the map file it would read now.
    static quint8 initialChangeByte(const QString &directory);

signals:
    void notice(const QString &line);
    void problem(const QString &line);
    void finished();

private:
    void applyTake(int destination, int source, const QString &origin);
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
    bool m_running = false;
    bool m_lost = false;
};

} // namespace switchersim
