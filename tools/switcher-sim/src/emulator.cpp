/*
 * Runs a simulated switcher. It holds the SwitcherState, an NdfWriter that writes the data files,
 * a CommandFileWatcher for panel take files and, when settings ask for it, a ServerModule for
 * network panels. Takes from panels, the server, random draws and chaos salvos all end in
 * applyTake, which changes the state and emits notice or problem. Timers set up in the constructor
 * drive random takes, a planned loss and restore of the data files, chaos ticks, a move to calm
 * and the run's end. Each chaos kind has its own single-shot spell timer, and endSpell undoes that
 * kind's fault when it fires. start must succeed before any of these timers run, and stop halts
 * them all, stops the server and can dump the final state.
 */
#include "emulator.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace switchersim {

namespace {

// Rounds to the nearest millisecond, halves away from zero: 0.0125 s gives 13 ms and 0.0004 s
// gives 0.
int milliseconds(double seconds)
{
    return int(std::lround(seconds * 1000.0));
}

QString variantName(Variant variant)
{
    return variant == Variant::Extended ? u"extended"_s : u"plain"_s;
}

// Indexed by the numeric value of ChaosKind, so the order must follow the enum's numbering.
constexpr std::array<const char16_t *, kChaosKinds.size()> kChaosNames {u"rename", u"inhibit",
    u"status", u"salvo", u"lose", u"link-down", u"silent", u"close", u"restart", u"garbage"};

// New names for renamed channels: what a station calls its feeds and studios.
constexpr std::array<const char *, 8> kNamePrefixes {
    "ISO", "EXT", "REM", "FEED", "STU", "NEWS", "SPT", "AUX"};

// Entries whose name starts with '{' count as unused, so chaos never renames or inhibits them.
bool inUse(const Entry &e)
{
    // Neither unused entries nor those a panel does not offer.
    return !e.name.startsWith('{');
}

} // namespace

QString chaosKindName(ChaosKind kind)
{
    return QString::fromUtf16(kChaosNames[std::size_t(kind)]);
}

// Exact, case-sensitive match against the names above; an unknown name gives nullopt.
std::optional<ChaosKind> chaosKindFromName(const QString &name)
{
    for (const ChaosKind kind : kChaosKinds) {
        if (chaosKindName(kind) == name)
            return kind;
    }
    return std::nullopt;
}

// Lose needs data files, the network faults need the server, and rename, inhibit, status and salvo
// work with either.
bool chaosKindFits(ChaosKind kind, bool files, bool network)
{
    switch (kind) {
    case ChaosKind::Lose:
        return files;
    case ChaosKind::LinkDown:
    case ChaosKind::Silent:
    case ChaosKind::Close:
    case ChaosKind::Restart:
    case ChaosKind::Garbage:
        return network;
    default:
        return files || network;
    }
}

// The state's change byte continues from any crosspoint file already in the directory. A given
// seed makes random takes and chaos repeat from run to run.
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
            panelTake(destination, source, fileName);
        });

    connect(&m_randomTimer, &QTimer::timeout, this, &Emulator::randomTake);
    m_loseTimer.setSingleShot(true);
    connect(&m_loseTimer, &QTimer::timeout, this, &Emulator::loseServer);
    m_restoreTimer.setSingleShot(true);
    connect(&m_restoreTimer, &QTimer::timeout, this, &Emulator::restoreServer);
    m_durationTimer.setSingleShot(true);
    connect(&m_durationTimer, &QTimer::timeout, this, &Emulator::stop);
    m_chaosTimer.setSingleShot(true);
    connect(&m_chaosTimer, &QTimer::timeout, this, &Emulator::chaosTick);
    m_calmTimer.setSingleShot(true);
    connect(&m_calmTimer, &QTimer::timeout, this, &Emulator::calm);
    // Each kind gets its own single-shot timer, so different faults can overlap and each one ends
    // separately.
    for (const ChaosKind kind : kChaosKinds) {
        spell(kind).setSingleShot(true);
        connect(&spell(kind), &QTimer::timeout, this, [this, kind] { endSpell(kind); });
    }
    // An empty kind list means every kind; kinds that cannot work in this setup are dropped here
    // and are never drawn.
    for (const ChaosKind kind : settings.chaosKinds.isEmpty()
            ? QList<ChaosKind>(kChaosKinds.begin(), kChaosKinds.end())
            : settings.chaosKinds) {
        if (chaosKindFits(kind, hasFiles(), bool(settings.server)))
            m_chaosKinds.append(kind);
    }

    if (settings.server) {
        m_server = std::make_unique<ServerModule>(m_state, *settings.server, settings.seed);
        connect(m_server.get(), &ServerModule::notice, this, &Emulator::notice);
        connect(m_server.get(), &ServerModule::problem, this, &Emulator::problem);
        // Network takes go through panelTake as well, so the drop-takes setting covers them too.
        connect(m_server.get(), &ServerModule::takeRequested, this, &Emulator::panelTake);
        connect(m_server.get(), &ServerModule::randomTakesRequested, this,
            [this](int count, const QString &origin) {
                // These random takes skip the lost and calm checks that randomTake makes.
                for (int i = 0; i < count; ++i)
                    takeAtRandom(origin);
            });
    }
}

// Reads the first byte of the extended crosspoint file, or else of the plain one, and adds 1,
// wrapping in 8 bits: 0x07 gives 8 and 0xFF gives 0. An existing file that cannot be read stops
// the search and gives 1, as does no file or no directory.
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
        // Creating the directory and writing every file must both succeed. A failure where the
        // directory does exist gets no message from this method.
        const bool written = QDir().mkpath(m_settings.directory) && m_writer.writeAll();
        if (!written) {
            if (!QDir(m_settings.directory).exists())
                emit problem(u"cannot create the directory %1"_s.arg(m_settings.directory));
            // Stops the server that was already listening, so a failed start leaves the port free.
            if (m_server)
                m_server->stop();
            return false;
        }
    }
    m_running = true;
    // A new run starts with the files present, even if the previous run ended during a loss.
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
        // The period is the inverse of the rate: 40 takes per second gives 25 ms, and 5000 per
        // second would round to 0, so it is held at 1 ms.
        m_randomTimer.start(std::max(1, milliseconds(1.0 / *m_settings.randomTakesPerSecond)));
        emit notice(u"random takes: %1 per second"_s.arg(*m_settings.randomTakesPerSecond));
    }
    if (m_settings.loseAfterSeconds) {
        m_loseTimer.start(milliseconds(*m_settings.loseAfterSeconds));
        emit notice(u"server loss planned after %1 s for %2 s"_s.arg(*m_settings.loseAfterSeconds)
                        .arg(m_settings.loseForSeconds));
    }
    if (m_settings.chaosSeconds && !m_chaosKinds.isEmpty()) {
        QStringList names;
        for (const ChaosKind kind : std::as_const(m_chaosKinds))
            names << chaosKindName(kind);
        emit notice(u"chaos every %1 s on average, among: %2"_s.arg(*m_settings.chaosSeconds)
                        .arg(names.join(u", "_s)));
        // The first fault is played at once; chaosTick then schedules the next one itself.
        chaosTick();
    }
    if (m_settings.calmAfterSeconds) {
        m_calmTimer.start(milliseconds(*m_settings.calmAfterSeconds));
        emit notice(u"calm planned after %1 s"_s.arg(*m_settings.calmAfterSeconds));
    }
    if (m_settings.durationSeconds)
        m_durationTimer.start(milliseconds(*m_settings.durationSeconds));
    return true;
}

void Emulator::stop()
{
    // Makes stop safe to call twice, for example from the duration timer and then from outside.
    if (!m_running)
        return;
    m_running = false;
    m_watcher.stop();
    m_randomTimer.stop();
    m_loseTimer.stop();
    m_restoreTimer.stop();
    m_durationTimer.stop();
    m_chaosTimer.stop();
    m_calmTimer.stop();
    for (QTimer &t : m_spells)
        t.stop();
    if (m_server)
        m_server->stop();
    // The dump is written after everything has stopped, so it shows the final state.
    if (!m_settings.dumpPath.isEmpty())
        dump(m_settings.dumpPath);
    emit notice(u"stopped"_s);
    emit finished();
}

// The planned loss uses the restore timer, while a chaos loss is ended by its own spell timer
// instead. The restore timer is only armed when a loss was planned in the settings.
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
    // Rewrites every data file from the current state, so takes made during the loss show up at
    // once.
    m_writer.writeAll();
    emit notice(u"server back: data files restored"_s);
    if (m_running)
        m_watcher.start(m_settings.pollIntervalMs);
}

void Emulator::randomTake()
{
    // A lost server takes nothing, nor does a calm one.
    if (m_lost || m_calm)
        return;
    takeAtRandom(u"random"_s);
}

// The destination is drawn first and the sources are then limited to those not inhibited for it.
// The off source, if there is one, is always a candidate without an inhibit check. If either list
// is empty, nothing happens.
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

bool Emulator::panelTake(int destination, int source, const QString &origin)
{
    // A dropped take is reported as a notice, not a problem, and leaves the state unchanged.
    if (m_settings.dropTakes) {
        emit notice(u"take dropped: %1 <- %2 (%3), --drop-takes"_s.arg(
            describeDestination(destination), describeSource(source), origin));
        return false;
    }
    return applyTake(destination, source, origin);
}

// Only an applied take returns true. Every refusal leaves the state as it was and emits a problem
// that names the take's origin.
bool Emulator::applyTake(int destination, int source, const QString &origin)
{
    switch (m_state.take(destination, source)) {
    case SwitcherState::TakeResult::Applied:
        emit notice(u"take %1 <- %2 (%3), change byte %4"_s
                        .arg(describeDestination(destination), describeSource(source), origin)
                        .arg(m_state.changeByte()));
        return true;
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
    return false;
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

// --- Chaos -----------------------------------------------------------------------------------

void Emulator::chaosTick()
{
    // Returning here without rescheduling ends the chain of ticks for good.
    if (m_calm || !m_running)
        return;
    // A kind whose fault is in progress cannot be played again: another is tried.
    QList<ChaosKind> kinds = m_chaosKinds;
    while (!kinds.isEmpty()) {
        // Kinds are drawn without replacement until one can be played, so a tick plays at most one
        // fault and plays none if every kind refuses.
        const ChaosKind kind = kinds.takeAt(qsizetype(m_random.bounded(quint32(kinds.size()))));
        if (chaos(kind))
            break;
    }
    const double mean = *m_settings.chaosSeconds;
    // The next tick comes after 0.5 to 1.5 times the mean: a 10 s mean gives 5000 to 15000 ms.
    m_chaosTimer.start(std::max(1, milliseconds(mean * (0.5 + m_random.generateDouble()))));
}

double Emulator::spellSeconds(std::optional<double> seconds)
{
    // Without a given length, a spell lasts between 1 and 8 seconds, drawn uniformly.
    return seconds ? *seconds : 1.0 + 7.0 * m_random.generateDouble();
}

QByteArray Emulator::newName(const QByteArray &old)
{
    for (;;) {
        const char *prefix = kNamePrefixes[m_random.bounded(quint32(kNamePrefixes.size()))];
        // Builds names such as "NEWS 42", padded with spaces to kNameLength, and draws again if
        // the result equals the old name.
        const QByteArray name
            = QByteArray(QByteArray(prefix) + ' ' + QByteArray::number(1 + m_random.bounded(99)))
                  .leftJustified(kNameLength, ' ');
        if (name != old)
            return name;
    }
}

// Returns false when the kind cannot be played now (nothing to pick, already running, no server or
// no files), so chaosTick tries another kind.
bool Emulator::chaos(ChaosKind kind, std::optional<double> seconds)
{
    const auto pick = [this](const QList<Entry> &entries) {
        QList<int> channels;
        for (const Entry &e : entries) {
            if (inUse(e))
                channels.append(e.channel);
        }
        return channels;
    };
    switch (kind) {
    case ChaosKind::Rename: {
        const bool source = m_random.bounded(2) == 0;
        const QList<int> channels = pick(source ? m_state.sources() : m_state.destinations());
        if (channels.isEmpty())
            return false;
        const int channel = channels[qsizetype(m_random.bounded(quint32(channels.size())))];
        const QByteArray old
            = source ? m_state.sourceName(channel) : m_state.destinationName(channel);
        const QByteArray renamed = newName(old);
        emit notice(u"chaos rename: %1 %2 \"%3\" is now \"%4\""_s
                        .arg(source ? u"source"_s : u"destination"_s)
                        .arg(channel)
                        .arg(QString::fromLatin1(old), QString::fromLatin1(renamed)));
        if (source)
            m_state.renameSource(channel, renamed);
        else
            m_state.renameDestination(channel, renamed);
        return true;
    }
    case ChaosKind::Inhibit: {
        const QList<int> destinations = pick(m_state.destinations());
        const QList<int> sources = pick(m_state.sources());
        if (destinations.isEmpty() || sources.isEmpty())
            return false;
        const int destination
            = destinations[qsizetype(m_random.bounded(quint32(destinations.size())))];
        QList<SwitcherState::InhibitChange> changes;
        QStringList inhibited;
        QStringList allowed;
        // Draws 1 to 6 sources; a source drawn twice is skipped, so fewer changes may result. Each
        // change flips that source's current inhibit for the chosen destination, and all of them
        // are applied together.
        const int count = 1 + int(m_random.bounded(6));
        for (int k = 0; k < count; ++k) {
            const int source = sources[qsizetype(m_random.bounded(quint32(sources.size())))];
            if (std::any_of(changes.cbegin(), changes.cend(),
                    [source](const auto &c) { return c.source == source; }))
                continue;
            const bool now = !m_state.isInhibited(destination, source);
            changes.append({destination, source, now});
            (now ? inhibited : allowed) << QString::number(source);
        }
        emit notice(u"chaos inhibit: destination %1: sources inhibited now: %2; allowed now: %3"_s
                        .arg(destination)
                        .arg(inhibited.isEmpty() ? u"none"_s : inhibited.join(u' '))
                        .arg(allowed.isEmpty() ? u"none"_s : allowed.join(u' ')));
        m_state.changeInhibits(changes);
        return true;
    }
    case ChaosKind::Status: {
        if (m_flipsLeft > 0)
            return false;
        m_statusBeforeFlaps = m_state.statusByte();
        // Always an even count (2, 4 or 6), so a status byte of 0 or 1 ends on its starting value.
        m_flipsLeft = 2 * (1 + int(m_random.bounded(3)));
        emit notice(u"chaos status: the status byte flaps %1 times"_s.arg(m_flipsLeft));
        flipStatus();
        return true;
    }
    case ChaosKind::Salvo: {
        if (m_state.salvos().isEmpty())
            return false;
        const Salvo &salvo
            = m_state.salvos()[qsizetype(m_random.bounded(quint32(m_state.salvos().size())))];
        const QString origin = u"chaos salvo %1"_s.arg(salvo.number);
        emit notice(u"chaos salvo: salvo %1 \"%2\" of %3 crosspoints"_s.arg(salvo.number)
                        .arg(QString::fromLatin1(salvo.name))
                        .arg(salvo.crosspoints.size()));
        if (m_server)
            m_server->beginBatch();
        // Each crosspoint is its own take, so an inhibited or out-of-range one is refused while
        // the rest still apply.
        for (const auto &[destination, source] : salvo.crosspoints)
            applyTake(destination, source, origin);
        if (m_server)
            m_server->endBatch();
        return true;
    }
    case ChaosKind::Lose: {
        if (!hasFiles() || m_lost)
            return false;
        const double s = spellSeconds(seconds);
        emit notice(u"chaos lose: the data files go for %1 s"_s.arg(s, 0, 'f', 1));
        loseServer();
        spell(kind).start(milliseconds(s));
        return true;
    }
    case ChaosKind::LinkDown:
    case ChaosKind::Silent:
    // These three are refused while their own spell runs; close and garbage act at once and have
    // no spell.
    case ChaosKind::Restart: {
        if (!m_server || spell(kind).isActive())
            return false;
        const double s = spellSeconds(seconds);
        if (kind == ChaosKind::LinkDown) {
            emit notice(
                u"chaos link-down: polls answered with link down for %1 s"_s.arg(s, 0, 'f', 1));
            m_server->setLinkDown(true);
        } else if (kind == ChaosKind::Silent) {
            emit notice(u"chaos silent: nothing goes out for %1 s"_s.arg(s, 0, 'f', 1));
            m_server->setStalled(true);
        } else {
            emit notice(u"chaos restart: not listening for %1 s"_s.arg(s, 0, 'f', 1));
            m_server->stopListening();
        }
        spell(kind).start(milliseconds(s));
        return true;
    }
    case ChaosKind::Close: {
        if (!m_server)
            return false;
        emit notice(u"chaos close: closing every connection"_s);
        m_server->closeAll(u"closed by chaos"_s);
        return true;
    }
    case ChaosKind::Garbage: {
        if (!m_server)
            return false;
        emit notice(u"chaos garbage: random bytes to %1 panels"_s.arg(m_server->sendGarbage()));
        return true;
    }
    }
    return false;
}

// Driven by the status spell timer, with 0.2 to 1.5 s between flips until the count reaches zero.
void Emulator::flipStatus()
{
    if (m_flipsLeft <= 0)
        return;
    --m_flipsLeft;
    m_state.setStatusByte(m_state.statusByte() == 0 ? 1 : 0);
    emit notice(u"status byte %1"_s.arg(m_state.statusByte()));
    if (m_flipsLeft > 0) {
        spell(ChaosKind::Status).start(milliseconds(0.2 + 1.3 * m_random.generateDouble()));
    } else {
        emit notice(u"chaos status over: the status byte is %1 again"_s.arg(m_state.statusByte()));
    }
}

// Called by the spell timers and by calm. Stopping the timer first lets calm call this method
// directly for a spell that is still running.
void Emulator::endSpell(ChaosKind kind)
{
    spell(kind).stop();
    switch (kind) {
    case ChaosKind::Lose:
        restoreServer();
        emit notice(u"chaos lose over: the data files are back"_s);
        return;
    case ChaosKind::LinkDown:
        m_server->setLinkDown(false);
        emit notice(u"chaos link-down over: polls answered with link OK"_s);
        return;
    case ChaosKind::Silent:
        m_server->setStalled(false);
        emit notice(u"chaos silent over: what waited has gone out"_s);
        return;
    case ChaosKind::Status:
        flipStatus();
        return;
    case ChaosKind::Restart:
        if (!m_server->listenAgain()) {
            // Retries every second until listening works again, and only then reports that the
            // fault is over.
            spell(kind).start(1000); // the port may still be held for a moment
            return;
        }
        emit notice(u"chaos restart over: listening again on port %1"_s.arg(m_server->port()));
        return;
    default:
        return;
    }
}

void Emulator::calm()
{
    if (m_calm)
        return;
    m_calm = true;
    m_chaosTimer.stop();
    m_randomTimer.stop();
    // Stopped before the loop, so the status spell is not ended through endSpell, which would flip
    // the byte once more.
    spell(ChaosKind::Status).stop();
    for (const ChaosKind kind : kChaosKinds) {
        if (spell(kind).isActive())
            endSpell(kind);
    }
    // A flap cut short puts back the status byte saved before it began, instead of leaving it on
    // its last flip.
    if (m_flipsLeft > 0) {
        m_flipsLeft = 0;
        m_state.setStatusByte(m_statusBeforeFlaps);
        emit notice(u"chaos status over: the status byte is %1 again"_s.arg(m_state.statusByte()));
    }
    emit notice(u"calm: no more chaos and no more random takes"_s);
}

bool Emulator::dump(const QString &path)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // dump leaves any earlier file at path unchanged.
    QSaveFile file(path);
    const QByteArray text = switcherText(m_state.describe());
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        emit problem(u"cannot write %1: %2"_s.arg(path, file.errorString()));
        return false;
    }
    emit notice(u"switcher written to %1"_s.arg(path));
    return true;
}

} // namespace switchersim
