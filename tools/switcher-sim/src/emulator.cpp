#include "emulator.h"

#include <QDir>
#include <QFile>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace switchersim {

namespace {

int milliseconds(double seconds)
{
    return int(std::lround(seconds * 1000.0));
}

QString variantName(Variant variant)
{
    return variant == Variant::Extended ? u"extended"_s : u"plain"_s;
}

} // namespace

Emulator::Emulator(
    const SwitcherDescription &description, const EmulatorSettings &settings, QObject *parent)
    : QObject(parent), m_settings(settings),
      m_state(description, initialChangeByte(settings.directory)),
      m_writer(m_state, settings.directory, settings.variant), m_watcher(settings.directory),
      m_random(
          settings.seed ? QRandomGenerator(*settings.seed) : QRandomGenerator::securelySeeded())
{
    connect(&m_writer, &NdfWriter::problem, this, &Emulator::problem);
    connect(&m_watcher, &CommandFileWatcher::problem, this, &Emulator::problem);
    connect(&m_watcher, &CommandFileWatcher::takeRequested, this,
        [this](int destination, int source, const QString &fileName) {
            applyTake(destination, source, fileName);
        });

    connect(&m_randomTimer, &QTimer::timeout, this, &Emulator::randomTake);
    m_loseTimer.setSingleShot(true);
    connect(&m_loseTimer, &QTimer::timeout, this, &Emulator::loseServer);
    m_restoreTimer.setSingleShot(true);
    connect(&m_restoreTimer, &QTimer::timeout, this, &Emulator::restoreServer);
    m_durationTimer.setSingleShot(true);
    connect(&m_durationTimer, &QTimer::timeout, this, &Emulator::stop);

    if (settings.server) {
        m_server = std::make_unique<ServerModule>(m_state, *settings.server, settings.seed);
        connect(m_server.get(), &ServerModule::notice, this, &Emulator::notice);
        connect(m_server.get(), &ServerModule::problem, this, &Emulator::problem);
        connect(m_server.get(), &ServerModule::takeRequested, this, &Emulator::applyTake);
        connect(m_server.get(), &ServerModule::randomTakesRequested, this,
            [this](int count, const QString &origin) {
                for (int i = 0; i < count; ++i)
                    takeAtRandom(origin);
            });
    }
}

quint8 Emulator::initialChangeByte(const QString &directory)
{
    if (directory.isEmpty())
        return 1;
    const QDir dir(directory);
    for (const Variant v : {Variant::Extended, Variant::Plain}) {
        QFile file(dir.filePath(ndf::crosspointFileName(v)));
        if (!file.exists())
            continue;
        char previous = 0;
        if (file.open(QIODevice::ReadOnly) && file.getChar(&previous))
            return quint8(quint8(previous) + 1);
        break;
    }
    return 1;
}

bool Emulator::start()
{
    // The port first: a start refused for it leaves the directory alone.
    if (m_server && !m_server->listen())
        return false;
    if (hasFiles()) {
        const bool written = QDir().mkpath(m_settings.directory) && m_writer.writeAll();
        if (!written) {
            if (!QDir(m_settings.directory).exists())
                emit problem(u"cannot create the directory %1"_s.arg(m_settings.directory));
            if (m_server)
                m_server->stop();
            return false;
        }
    }
    m_running = true;
    m_lost = false;
    if (hasFiles())
        m_watcher.start(m_settings.pollIntervalMs);
    const QString files = hasFiles()
        ? u"%1, %2 files"_s.arg(
            QDir(m_settings.directory).absolutePath(), variantName(m_settings.variant))
        : u"no data files"_s;
    const QString salvos
        = m_state.salvos().isEmpty() ? QString() : u", %1 salvos"_s.arg(m_state.salvos().size());
    emit notice(u"started: %1, type %2, %3 sources, %4 destinations%5, status %6, change byte %7"_s
                    .arg(files)
                    .arg(m_state.type())
                    .arg(m_state.sourceCount())
                    .arg(m_state.destinationCount())
                    .arg(salvos)
                    .arg(m_state.statusByte())
                    .arg(m_state.changeByte()));

    if (m_settings.randomTakesPerSecond) {
        m_randomTimer.start(std::max(1, milliseconds(1.0 / *m_settings.randomTakesPerSecond)));
        emit notice(u"random takes: %1 per second"_s.arg(*m_settings.randomTakesPerSecond));
    }
    if (m_settings.loseAfterSeconds) {
        m_loseTimer.start(milliseconds(*m_settings.loseAfterSeconds));
        emit notice(u"server loss planned after %1 s for %2 s"_s.arg(*m_settings.loseAfterSeconds)
                        .arg(m_settings.loseForSeconds));
    }
    if (m_settings.durationSeconds)
        m_durationTimer.start(milliseconds(*m_settings.durationSeconds));
    return true;
}

void Emulator::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_watcher.stop();
    m_randomTimer.stop();
    m_loseTimer.stop();
    m_restoreTimer.stop();
    m_durationTimer.stop();
    if (m_server)
        m_server->stop();
    emit notice(u"stopped"_s);
    emit finished();
}

void Emulator::loseServer()
{
    // Only the file half can be lost.
    if (m_lost || !hasFiles())
        return;
    m_lost = true;
    m_watcher.stop();
    m_writer.removeAll();
    emit notice(u"server lost: data files removed"_s);
    if (m_running && m_settings.loseAfterSeconds)
        m_restoreTimer.start(milliseconds(m_settings.loseForSeconds));
}

void Emulator::restoreServer()
{
    if (!m_lost)
        return;
    m_lost = false;
    m_writer.writeAll();
    emit notice(u"server back: data files restored"_s);
    if (m_running)
        m_watcher.start(m_settings.pollIntervalMs);
}

void Emulator::randomTake()
{
    // A lost server takes nothing.
    if (m_lost)
        return;
    takeAtRandom(u"random"_s);
}

void Emulator::takeAtRandom(const QString &origin)
{
    // Like an operator: only entries a panel offers, never those whose name begins with "{".
    const auto offered = [](const QByteArray &name) {
        return !name.startsWith('{');
    };
    QList<int> destinations;
    for (const Entry &e : m_state.destinations()) {
        if (offered(e.name))
            destinations.append(e.channel);
    }
    if (destinations.isEmpty())
        return;
    const int destination = destinations[qsizetype(m_random.bounded(quint32(destinations.size())))];
    QList<int> sources;
    for (const Entry &e : m_state.sources()) {
        if (offered(e.name) && !m_state.isInhibited(destination, e.channel))
            sources.append(e.channel);
    }
    if (m_state.hasOffSource())
        sources.append(m_state.offSource());
    if (sources.isEmpty())
        return;
    applyTake(destination, sources[qsizetype(m_random.bounded(quint32(sources.size())))], origin);
}

void Emulator::applyTake(int destination, int source, const QString &origin)
{
    switch (m_state.take(destination, source)) {
    case SwitcherState::TakeResult::Applied:
        emit notice(u"take %1 <- %2 (%3), change byte %4"_s
                        .arg(describeDestination(destination), describeSource(source), origin)
                        .arg(m_state.changeByte()));
        break;
    case SwitcherState::TakeResult::NoSuchDestination:
        emit problem(
            u"%1: destination %2 is outside the switcher (0 to %3); take ignored"_s.arg(origin)
                .arg(destination)
                .arg(m_state.destinationCount() - 1));
        break;
    case SwitcherState::TakeResult::NoSuchSource:
        emit problem(
            u"%1: source %2 is outside the switcher (0 to %3); take ignored"_s.arg(origin)
                .arg(source)
                .arg(m_state.hasOffSource() ? m_state.offSource() : m_state.sourceCount() - 1));
        break;
    case SwitcherState::TakeResult::Inhibited:
        emit problem(u"%1: source %2 is inhibited for destination %3; take refused"_s.arg(origin)
                         .arg(source)
                         .arg(destination));
        break;
    }
}

QString Emulator::describeSource(int source) const
{
    if (m_state.hasOffSource() && source == m_state.offSource())
        return u"source %1 OFF"_s.arg(source);
    return u"source %1 \"%2\""_s.arg(source).arg(QString::fromLatin1(m_state.sourceName(source)));
}

QString Emulator::describeDestination(int destination) const
{
    return u"destination %1 \"%2\""_s.arg(destination)
        .arg(QString::fromLatin1(m_state.destinationName(destination)));
}

} // namespace switchersim
