#include "BenchSupport.h"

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
            if ((i + o) % 8 == 0)
                d.inhibits.append({o, i});
        }
    }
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
    dirs.push_back(std::make_unique<QTemporaryDir>());
    const QDir dir(dirs.back()->path());
    writeFile(dir.filePath(sim::ndf::alphaFileName(variant)), s.alpha);
    writeFile(dir.filePath(sim::ndf::crosspointFileName(variant)), s.xptmap);
    writeFile(dir.filePath(sim::ndf::inhibitFileName(variant)), s.inhibits);
    writeFile(dir.filePath(sim::ndf::statusFileName()), s.status);
    ageDirectory(dir.path());
    s.dir = dir.path() + u'/';
    return s;
}

} // namespace

const Switcher &switcher(int sources, int destinations, bool extended)
{
    static std::map<std::tuple<int, int, bool>, Switcher> made;
    const auto key = std::make_tuple(sources, destinations, extended);
    auto it = made.find(key);
    if (it == made.end())
        it = made.emplace(key, make(sources, destinations, extended)).first;
    return it->second;
}

Panel::Panel(const Switcher &s, int count) : form(std::make_unique<frmMain>(v, op)), panels(count)
{
    v.bFirstLoad = false;
    v.iNumDisplays = static_cast<qint16>(count);
    v.Setup_Array(count - 1);
    for (int p = 1; p < count; ++p)
        form->CreatePanel(p);
    for (int p = 0; p < count; ++p) {
        const size_t pi = static_cast<size_t>(p);
        v.sAllowControl[pi] = u"Yes"_s;
        v.bHideInhibits[pi] = true;
        v.iPanelOutput[pi] = static_cast<qint16>(static_cast<qint64>(p) * s.destinations / count);
    }
    v.sServerPath = s.dir;
}

} // namespace bench
