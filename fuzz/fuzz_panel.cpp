// The panel side of the file-mode link on arbitrary data files: a small main window reads a
// server directory at start, polls it, gets a second set of files, polls again, and its
// operator picks a stand-by source and takes it.
//
// Input:
//   byte 0    bits 0-1: panels - 1; bit 2: an operator is logged in (a bad panel channel then
//             leads to the setup screen instead of ending the read); bits 3-5: poll ticks
//             after the second set; bit 6: the server counts as lost after two failed ticks
//   byte 1    variants, 1 = extended: names, crosspoints, inhibits of the first set in bits
//             0-2, of the second set in bits 3-5
//   3 bytes per panel: destination channel (16-bit), then bit 0 Hide Inhibits, bit 1 Preset
//             Exchange, bit 2 Control panel, bits 3-7 the list entry the operator picks
//   then the files, separated by "#NDF": names, crosspoints, inhibits, status of the first
//   set, then those of the second set. An empty part means no such file; a part missing from
//   the second set leaves the first set's file as it is.
//
// Every file gets a modification time of its own, one second after the one before, so what
// the poll reads again does not depend on the clock.

#include "FuzzSupport.h"
#include "filelink/FileLink.h"
#include "filelink/NetworkFiles.h"
#include "model/Variables.h"
#include "panel/MainWindowForm.h"
#include "tcplink/TcpLink.h"

#include <QDir>
#include <QFile>
#include <QHashFunctions>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;
namespace NF = NetworkFiles;

namespace {

const QByteArray kSeparator = QByteArrayLiteral("#NDF");

struct Kind
{
    QString plain;
    QString extended;
};

// The order of the parts of one set.
const std::array<Kind, 4> kKinds = {{
    {NF::kAlpha, NF::kAlphaExtended},
    {NF::kXptMap, NF::kXptMapExtended},
    {NF::kInhibit, NF::kInhibitExtended},
    {NF::kStatus, QString()},
}};

// The server directory, made once for the run. A file is written only when its content
// differs from what it holds. Written with the system's calls: the harness's own file work
// should cost little beside the panel's.
class ServerDir
{
public:
    ServerDir()
    {
        FUZZ_CHECK(m_dir.isValid());
        for (const Kind &kind : kKinds) {
            for (const QString &name : {kind.plain, kind.extended}) {
                if (!name.isEmpty())
                    m_files.push_back({name, local(name)});
            }
        }
        m_commands = {local(u"xpt00001.wcf"_s), local(u"xpt00002.wcf"_s)};
        m_self = QFile::encodeName(m_dir.path());
    }

    QString path() const { return m_dir.path() + u'/'; }

    void put(const QString &name, const QByteArray &content)
    {
        File &f = file(name);
        const size_t hash = qHash(content);
        if (f.present && f.size == content.size() && f.hash == hash)
            return;
        const int fd = ::open(f.path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        FUZZ_CHECK(fd >= 0);
        for (qsizetype done = 0; done < content.size();) {
            const ssize_t n = ::write(
                fd, content.constData() + done, static_cast<size_t>(content.size() - done));
            FUZZ_CHECK(n > 0);
            done += n;
        }
        const timespec now = next();
        const timespec times[2] = {now, now};
        FUZZ_CHECK(::futimens(fd, times) == 0);
        FUZZ_CHECK(::close(fd) == 0);
        f.present = true;
        f.size = content.size();
        f.hash = hash;
    }

    void remove(const QString &name)
    {
        File &f = file(name);
        if (f.present) {
            FUZZ_CHECK(::unlink(f.path.constData()) == 0);
            f.present = false;
        }
    }

    // One set's part for a kind: written under the variant's name, the other variant gone.
    void putKind(const Kind &kind, bool extended, const QByteArray &content)
    {
        const QString &name = extended && !kind.extended.isEmpty() ? kind.extended : kind.plain;
        const QString &other = name == kind.plain ? kind.extended : kind.plain;
        if (!other.isEmpty())
            remove(other);
        if (content.isEmpty())
            remove(name);
        else
            put(name, content);
    }

    // The panel's take commands go; the directory's own time moves on too, so a cached
    // listing of it is read again.
    void settle()
    {
        for (const QByteArray &command : m_commands)
            FUZZ_CHECK(::unlink(command.constData()) == 0 || errno == ENOENT);
        const timespec now = next();
        const timespec times[2] = {now, now};
        FUZZ_CHECK(::utimensat(AT_FDCWD, m_self.constData(), times, 0) == 0);
    }

private:
    // Every time stamp one second after the one before.
    timespec next()
    {
        ++m_clock;
        return {m_clock, 0};
    }

    QByteArray local(const QString &name) const { return QFile::encodeName(m_dir.filePath(name)); }

    // What the directory holds, by size and hash of the content: a table of every name made
    // at the start, so that an input allocates nothing here that outlives it, and the fuzzer
    // sees no leak to look for.
    struct File
    {
        QString name;
        QByteArray path;
        bool present = false;
        qsizetype size = 0;
        size_t hash = 0;
    };

    File &file(const QString &name)
    {
        const auto it = std::find_if(
            m_files.begin(), m_files.end(), [&name](const File &f) { return f.name == name; });
        FUZZ_CHECK(it != m_files.end());
        return *it;
    }

    QTemporaryDir m_dir;
    std::vector<File> m_files;
    std::array<QByteArray, 2> m_commands;
    QByteArray m_self;
    time_t m_clock = 1'600'000'000;
};

// The run's one window. Every input starts from a fresh window with its number of panels and
// ends by destroying it: what the input allocated is freed within it, so the fuzzer sees no
// leak to look for, and every table is allocated to its size, as in a window of its own.
struct Window
{
    // In place, so that the form's reference to the store stays good.
    std::optional<Variables> store;
    fuzz::QuietOperator op;
    std::optional<MainWindowForm> form;

    void start(int panelCount)
    {
        store.emplace();
        form.emplace(*store, op);
        store->bFirstLoad = false;
        for (int p = 1; p < panelCount; ++p)
            form->createPanel(p);
    }

    void finish()
    {
        form.reset();
        store.reset();
    }
};

std::vector<QByteArray> splitParts(const QByteArray &bytes)
{
    std::vector<QByteArray> parts;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = bytes.indexOf(kSeparator, from);
        if (at < 0) {
            parts.push_back(bytes.mid(from));
            return parts;
        }
        parts.push_back(bytes.mid(from, at - from));
        from = at + kSeparator.size();
    }
}

// What must hold after every step, whatever the files held.
void checkForm(const MainWindowForm &form, const Variables &v, int panelCount)
{
    FUZZ_CHECK(form.panelCount() == panelCount);
    const size_t inputs = static_cast<size_t>(v.iNumInputs);
    const size_t outputs = static_cast<size_t>(v.iNumOutputs);
    FUZZ_CHECK(v.iNumInputs > 0 && v.iNumOutputs > 0);
    FUZZ_CHECK(v.sInputAlpha.size() == inputs && v.iInputChannel.size() == inputs
        && v.iInputIndex.size() == inputs);
    FUZZ_CHECK(v.sOutputAlpha.size() == outputs && v.iOutputChannel.size() == outputs
        && v.iOutputIndex.size() == outputs);
    for (const Panel &panel : form.panels) {
        // One row per source in every panel's tables.
        FUZZ_CHECK(panel.sourceNames.size() == v.iNumInputs
            && panel.sourceChannels.size() == v.iNumInputs);
        const ComboBox &list = panel.controls.sourceList;
        FUZZ_CHECK(static_cast<size_t>(list.items.size()) == list.itemRows.size());
        FUZZ_CHECK(list.listIndex >= -1 && list.listIndex < list.items.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static ServerDir server;
    // Missing leading bytes count as 0: even an empty input runs a panel.
    const quint8 header = size > 0 ? data[0] : 0;
    const quint8 variants = size > 1 ? data[1] : 0;
    const int panelCount = 1 + (header & 3);
    const bool loggedIn = header & 4;
    const int ticks = (header >> 3) & 7;
    const bool quickLoss = header & 0x40;

    struct PanelSetting
    {
        qint16 output = 0;
        quint8 flags = 0;
    };
    std::vector<PanelSetting> settings(static_cast<size_t>(panelCount));
    size_t pos = 2;
    for (PanelSetting &s : settings) {
        if (pos + 3 <= size) {
            s.output = static_cast<qint16>(data[pos] | (data[pos + 1] << 8));
            s.flags = data[pos + 2];
        }
        pos += 3;
    }
    const std::vector<QByteArray> parts
        = splitParts(pos < size ? fuzz::view(data + pos, size - pos) : QByteArray());

    for (size_t k = 0; k < kKinds.size(); ++k)
        server.putKind(kKinds[k], variants & (1 << k), k < parts.size() ? parts[k] : QByteArray());
    server.settle();

    static Window window;
    window.start(panelCount);
    Variables &v = *window.store;
    MainWindowForm &form = *window.form;
    for (size_t p = 0; p < settings.size(); ++p) {
        Panel &panel = form.panels[p];
        panel.outputChannel = settings[p].output;
        panel.hideInhibits = settings[p].flags & 1;
        panel.presetExchange = settings[p].flags & 2;
        panel.allowControl = (settings[p].flags & 4) ? u"Yes"_s : u"No"_s;
    }
    v.bLoggedIn = loggedIn;
    v.iTimeOutCount = quickLoss ? 2 : 500;
    v.sServerPath = server.path();
    checkForm(form, v, panelCount);

    // Start-up: a failed read leaves the panel waiting for a server that is lost.
    if (form.session.fileLink()->readServerFiles()) {
        FUZZ_CHECK(v.bFilesRead);
        for (const Panel &panel : form.panels)
            FUZZ_CHECK(panel.outputChannel >= 0 && panel.outputChannel < v.iNumOutputs);
    } else {
        form.session.fileLink()->lossReported = true;
    }
    checkForm(form, v, panelCount);
    form.onPollTimer();
    checkForm(form, v, panelCount);

    if (parts.size() > kKinds.size()) {
        for (size_t k = 0; k < kKinds.size(); ++k) {
            const size_t part = kKinds.size() + k;
            if (part < parts.size())
                server.putKind(kKinds[k], variants & (8 << k), parts[part]);
        }
        server.settle();
    }
    for (int t = 0; t < ticks; ++t) {
        form.onPollTimer();
        checkForm(form, v, panelCount);
    }

    // The operator picks an entry of each list and takes it.
    for (int p = 0; p < panelCount; ++p) {
        form.board.onStandByClicked(p);
        form.board.onSourceChosen(p, settings[static_cast<size_t>(p)].flags >> 3);
        form.board.onSourceListFocusLost(p);
        form.board.onTakePressed(p);
        form.board.onTakeClicked(p);
        checkForm(form, v, panelCount);
    }
    form.onPollTimer();
    checkForm(form, v, panelCount);
    server.settle();
    window.finish();
    return 0;
}
