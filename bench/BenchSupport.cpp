/*
 * Builds and caches the fixtures the benchmarks run on. switcher() generates a switcher
 * description with inhibits, checks it, and renders its data files both into memory and into a
 * fresh temporary directory, with every time set a minute back. tcpSwitcher() assembles the whole
 * TCP link-up stream from generated names, routes and salvos. Both keep each result in a static
 * map keyed by their arguments, so repeated calls return the same object for the rest of the run.
 * Panel and TcpPanel set up a main window with configured control panels, and TcpPanel also walks
 * its link through connecting and the server's LinkOk on a SinkSocket.
 */
#include "BenchSupport.h"

#include "frames.h"
#include "ndfwriter.h"
#include "switcherdescription.h"
#include "switcherstate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <tuple>
#include <vector>

using namespace Qt::StringLiterals;
namespace sim = switchersim;

namespace bench {
namespace {

// Failing to open the file, or writing fewer bytes than given, ends the process with status 1.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// Every file and the directory itself get a time a minute back: a server that changed nothing
// for a while, so the poll sees settled files.
void ageDirectory(const QString &dir)
{
    // In utimensat's pair the first entry is the access time and the second the modification time;
    // both become now minus 60 seconds, with zero nanoseconds.
    const timespec past {std::time(nullptr) - 60, 0};
    const timespec times[2] = {past, past};
    QStringList paths;
    for (const QString &name : QDir(dir).entryList(QDir::Files))
        paths << QDir(dir).filePath(name);
    paths << dir; // last: setting the files' times does not touch it again
    for (const QString &path : std::as_const(paths)) {
        if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0) {
            std::fprintf(stderr, "cannot set the time of %s\n", qPrintable(path));
            std::exit(1);
        }
    }
}

Switcher make(int sources, int destinations, bool extended)
{
    const sim::Variant variant = extended ? sim::Variant::Extended : sim::Variant::Plain;
    sim::SwitcherDescription d = sim::generateSwitcher(
        sources, destinations, extended ? sim::kTypeWithOff : sim::kTypeBasic);
    for (int o = 0; o < destinations; ++o) {
        for (int i = 0; i < sources; ++i) {
            // With 256 sources, destination 0 inhibits sources 0, 8, …, 248 and destination 1
            // inhibits 7, 15, …, so each destination gets 32.
            if ((i + o) % 8 == 0)
                d.inhibits.append({o, i});
        }
    }
    // An empty string means the description passed the check; any text stops the run with that
    // problem printed.
    const QString problem = sim::checkDescription(d, variant);
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "switcher %d x %d: %s\n", sources, destinations, qPrintable(problem));
        std::exit(1);
    }
    const sim::SwitcherState state(d);

    Switcher s;
    s.sources = sources;
    s.destinations = destinations;
    s.extended = extended;
    s.alpha = sim::ndf::alphaFile(state, variant);
    s.xptmap = sim::ndf::crosspointFile(state, variant);
    s.inhibits = sim::ndf::inhibitFile(state, variant);
    s.status = sim::ndf::statusFile(state);

    // The directories live as long as the run.
    static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
    // QTemporaryDir removes its directory when destroyed, so the static vector keeps every
    // directory until program exit.
    dirs.push_back(std::make_unique<QTemporaryDir>());
    const QDir dir(dirs.back()->path());
    writeFile(dir.filePath(sim::ndf::alphaFileName(variant)), s.alpha);
    writeFile(dir.filePath(sim::ndf::crosspointFileName(variant)), s.xptmap);
    writeFile(dir.filePath(sim::ndf::inhibitFileName(variant)), s.inhibits);
    writeFile(dir.filePath(sim::ndf::statusFileName()), s.status);
    // This runs after all four writes, because each write sets the present time again.
    ageDirectory(dir.path());
    // The trailing slash lets callers append a file name directly.
    s.dir = dir.path() + u'/';
    return s;
}

} // namespace

const Switcher &switcher(int sources, int destinations, bool extended)
{
    // Entries are made only on a miss, and std::map never moves its elements, so references handed
    // out stay valid as more are added.
    static std::map<std::tuple<int, int, bool>, Switcher> made;
    const auto key = std::make_tuple(sources, destinations, extended);
    auto it = made.find(key);
    if (it == made.end())
        it = made.emplace(key, make(sources, destinations, extended)).first;
    return it->second;
}

namespace {

TcpSwitcher makeTcp(int sources, int destinations, int salvos)
{
    namespace fr = sim::frames;
    TcpSwitcher s;
    s.sources = sources;
    s.destinations = destinations;
    s.salvos = salvos;
    QList<fr::NameEntry> sourceEntries;
    for (int c = 0; c < sources; ++c) {
        // Each name is padded with spaces or cut to exactly 8 bytes.
        s.sourceNames.push_back(sim::generatedSourceName(c).leftJustified(8, ' ', true));
        sourceEntries.append({s.sourceNames.back(), c});
    }
    QList<fr::NameEntry> destinationEntries;
    QList<QList<fr::MapEntry>> blocks;
    for (int o = 0; o < destinations; ++o) {
        destinationEntries.append({sim::generatedDestinationName(o), o});
        // Destinations 15, 31, 47, … are OFF: their route holds `sources` and their map block is
        // empty. The others route to 7·o mod sources; with 256 sources, destination 40 gets 280
        // mod 256 = 24.
        const bool off = o % 16 == 15;
        s.routes.push_back(off ? sources : (7 * o) % sources);
        blocks.append(
            off ? QList<fr::MapEntry>() : QList<fr::MapEntry> {{0, s.routes.back(), 0, 0}});
    }
    QList<fr::NameEntry> salvoEntries;
    QList<fr::SalvoRecord> records;
    for (int n = 0; n < salvos; ++n) {
        // Eight bytes for any number below 10 000.
        salvoEntries.append(
            {QByteArray("SALV") + QByteArray::number(n + 1).rightJustified(4, '0'), n});
        fr::SalvoRecord r;
        // Only salvos with n mod 3 == 2 get a key (salvo 2 gets 3, salvo 5 gets 6), which stays in
        // 1 to 255; the others get 0.
        r.key = n % 3 == 2 ? n % 255 + 1 : 0;
        // Salvo n holds n mod 4 + 1 crosspoints: salvo 0 has one and salvo 3 has four.
        for (int k = 0; k <= n % 4; ++k)
            r.crosspoints.append({(4 * n + k) % destinations, (n + 3 * k + 1) % sources});
        records.append(r);
    }
    s.linkUp = fr::switcherType(sim::kTypeWithOff) + fr::alphaTable(fr::kSourceTable, sourceEntries)
        + fr::alphaTable(fr::kDestinationTable, destinationEntries)
        + fr::alphaTable(fr::kSalvoTable, salvoEntries) + fr::salvoEvents(records)
        + fr::crosspointMap(0, blocks, fr::MapKind::Plain);
    return s;
}

} // namespace

const TcpSwitcher &tcpSwitcher(int sources, int destinations, int salvos)
{
    static std::map<std::tuple<int, int, int>, TcpSwitcher> made;
    const auto key = std::make_tuple(sources, destinations, salvos);
    auto it = made.find(key);
    if (it == made.end())
        it = made.emplace(key, makeTcp(sources, destinations, salvos)).first;
    return it->second;
}

TcpPanel::TcpPanel(const std::vector<int> &outputs) : form(std::make_unique<MainWindowForm>(v, op))
{
    const int count = static_cast<int>(outputs.size());
    v.bFirstLoad = false;
    // The loop creates panels 1 onward, and the next loop configures all `count` of them starting
    // at index 0.
    for (int p = 1; p < count; ++p)
        form->createPanel(p);
    for (int p = 0; p < count; ++p) {
        ::Panel &panel = form->panels[static_cast<size_t>(p)];
        panel.allowControl = u"Yes"_s;
        panel.hideInhibits = true;
        panel.outputChannel = static_cast<qint16>(outputs[static_cast<size_t>(p)]);
    }
    v.bTCPMode = true;
    v.sIPAddress = u"127.0.0.1"_s;
    // Throughput: every frame of a read at once (the event loop's share is measured apart).
    form->session.tcpLink()->receiveSliceMs = 0;
    form->feed.listSliceMs = 0;
    form->setSocket(socket);
    form->session.tcpLink()->connectToServer();
    // The socket is marked connected before onConnected, so the writes it makes report success.
    socket.connected = true;
    form->session.tcpLink()->onConnected();
    // The single LinkOk byte is delivered as the server's first read.
    socket.incoming = QByteArray(1, static_cast<char>(sim::frames::kLinkOk));
    form->session.tcpLink()->onBytesArrived();
}

void TcpPanel::linkUp(const TcpSwitcher &s)
{
    socket.incoming = s.linkUp;
    form->session.tcpLink()->onBytesArrived();
    form->session.tcpLink()->tcpPollTick();
}

Panel::Panel(const Switcher &s, int count)
    : form(std::make_unique<MainWindowForm>(v, op)), panels(count)
{
    v.bFirstLoad = false;
    for (int p = 1; p < count; ++p)
        form->createPanel(p);
    for (int p = 0; p < count; ++p) {
        ::Panel &panel = form->panels[static_cast<size_t>(p)];
        panel.allowControl = u"Yes"_s;
        panel.hideInhibits = true;
        // The 64-bit product avoids overflow. With 4096 destinations and 60 panels, panel 1 gets
        // 68 and panel 59 gets 4027.
        panel.outputChannel = static_cast<qint16>(static_cast<qint64>(p) * s.destinations / count);
    }
    v.sServerPath = s.dir;
}

long statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n')) {
        // For example, "VmRSS:   12345 kB" trims to "12345 kB", and the first space-separated part
        // gives 12345. A missing field or an unreadable file returns -1.
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').front().toLong();
    }
    return -1;
}

} // namespace bench
