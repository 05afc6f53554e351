/*
 * Builds byte images of the panel's data files from a SwitcherState and keeps them in one
 * directory. There are two layouts: Plain, with fixed 256-channel tables of single bytes, and
 * Extended, with counts and 16-bit little-endian words. NdfWriter connects to the state's change
 * signals, and each handler rebuilds only the file that change affects. The handlers do this only
 * while m_writing is set, which writeAll turns on and removeAll turns off. Writing skips a file
 * whose bytes already match what is on disk and replaces the others whole through QSaveFile.
 */
#include "ndfwriter.h"

#include "switcherstate.h"

#include <QFile>
#include <QSaveFile>

using namespace Qt::Literals::StringLiterals;

namespace switchersim {

namespace ndf {

namespace {

// Low byte first, two bytes: 300 becomes 0x2C, 0x01. Bits above 16 are dropped.
void appendWord(QByteArray &out, int value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

} // namespace

QString crosspointFileName(Variant variant)
{
    return variant == Variant::Extended ? u"lxptmap.ndf"_s : u"Xptmap.ndf"_s;
}

QString alphaFileName(Variant variant)
{
    return variant == Variant::Extended ? u"lalpha.ndf"_s : u"Alpha.ndf"_s;
}

QString inhibitFileName(Variant variant)
{
    return variant == Variant::Extended ? u"linhbt.ndf"_s : u"Inhbt.ndf"_s;
}

QString statusFileName()
{
    return u"Status.ndf"_s;
}

QStringList fileNames(Variant variant)
{
    // Status last: a reader that finds it finds the rest too.
    return {alphaFileName(variant), inhibitFileName(variant), crosspointFileName(variant),
        statusFileName()};
}

// Plain: the change byte, then one source byte for each of the kPlainChannels channels, with
// channels past destinationCount written as 0. Extended: the change byte, a count word, then per
// destination either a word 0 for off, or a word 1 followed by the source word. Two destinations,
// 0 fed from 5 and 1 off, give: change, 02 00, 01 00, 05 00, 00 00.
QByteArray crosspointFile(const SwitcherState &state, Variant variant)
{
    QByteArray out;
    out.append(char(state.changeByte()));
    if (variant == Variant::Plain) {
        for (int o = 0; o < kPlainChannels; ++o)
            out.append(char(o < state.destinationCount() ? state.routedSource(o) : 0));
        return out;
    }
    appendWord(out, state.destinationCount());
    for (int o = 0; o < state.destinationCount(); ++o) {
        if (state.isOff(o)) {
            appendWord(out, 0);
        } else {
            appendWord(out, 1);
            appendWord(out, state.routedSource(o));
        }
    }
    return out;
}

// Both layouts write sources before destinations. For each list they write every name back to back
// first, then every channel. Names are appended exactly as stored, with no length check here.
QByteArray alphaFile(const SwitcherState &state, Variant variant)
{
    QByteArray out;
    if (variant == Variant::Plain) {
        // Fixed 256-entry lists; positions beyond the switcher are unused entries on channel 0.
        const auto appendList = [&out](const QList<Entry> &entries) {
            for (int p = 0; p < kPlainChannels; ++p)
                out.append(p < entries.size() ? entries[p].name : unusedName());
            for (int p = 0; p < kPlainChannels; ++p)
                out.append(char(p < entries.size() ? entries[p].channel : 0));
        };
        appendList(state.sources());
        appendList(state.destinations());
        return out;
    }
    // Extended layout: the switcher type word, then per list a count word, the names and one
    // channel word per entry.
    const auto appendList = [&out](const QList<Entry> &entries) {
        appendWord(out, int(entries.size()));
        for (const Entry &e : entries)
            out.append(e.name);
        for (const Entry &e : entries)
            appendWord(out, e.channel);
    };
    appendWord(out, state.type());
    appendList(state.sources());
    appendList(state.destinations());
    return out;
}

// Plain: a 256 x 256 byte grid, one row per destination and one column per source, with byte 1
// where inhibited; cells outside the switcher stay 0. Extended: a destination count word, a source
// count word, then m x n ASCII '1' or '0' characters row by row. Two destinations and three
// sources give 02 00 03 00 followed by six characters.
QByteArray inhibitFile(const SwitcherState &state, Variant variant)
{
    const int n = state.sourceCount();
    const int m = state.destinationCount();
    if (variant == Variant::Plain) {
        QByteArray out(kPlainChannels * kPlainChannels, '\0');
        for (int o = 0; o < m; ++o) {
            for (int i = 0; i < n; ++i) {
                if (state.isInhibited(o, i))
                    out[o * kPlainChannels + i] = 1;
            }
        }
        return out;
    }
    QByteArray out;
    out.reserve(4 + qsizetype(m) * n);
    appendWord(out, m);
    appendWord(out, n);
    for (int o = 0; o < m; ++o) {
        for (int i = 0; i < n; ++i)
            out.append(state.isInhibited(o, i) ? '1' : '0');
    }
    return out;
}

// A single byte holding statusByte().
QByteArray statusFile(const SwitcherState &state)
{
    return QByteArray(1, char(state.statusByte()));
}

} // namespace ndf

// Each connection is made once and tests m_writing when it fires, so removeAll and writeAll only
// toggle the flag. Both name signals rewrite the same alpha file, because it holds sources and
// destinations together.
NdfWriter::NdfWriter(
    const SwitcherState &state, const QString &directory, Variant variant, QObject *parent)
    : QObject(parent), m_state(state), m_directory(directory), m_variant(variant)
{
    connect(&state, &SwitcherState::crosspointChanged, this, [this] {
        if (m_writing)
            writeIfChanged(
                ndf::crosspointFileName(m_variant), ndf::crosspointFile(m_state, m_variant));
    });
    connect(&state, &SwitcherState::statusChanged, this, [this] {
        if (m_writing)
            writeIfChanged(ndf::statusFileName(), ndf::statusFile(m_state));
    });
    const auto writeNames = [this] {
        if (m_writing)
            writeIfChanged(ndf::alphaFileName(m_variant), ndf::alphaFile(m_state, m_variant));
    };
    connect(&state, &SwitcherState::sourceNamesChanged, this, writeNames);
    connect(&state, &SwitcherState::destinationNamesChanged, this, writeNames);
    connect(&state, &SwitcherState::inhibitsChanged, this, [this] {
        if (m_writing)
            writeIfChanged(ndf::inhibitFileName(m_variant), ndf::inhibitFile(m_state, m_variant));
    });
}

// Removes the other variant's files except Status.ndf, which both variants share, then writes in
// fileNames() order with status last. Each step is written as call() && ok, so every step still
// runs after an earlier failure. m_writing turns on only after these writes and stays on even when
// one of them failed.
bool NdfWriter::writeAll()
{
    const Variant other = m_variant == Variant::Plain ? Variant::Extended : Variant::Plain;
    bool ok = true;
    for (const QString &name : ndf::fileNames(other)) {
        if (name != ndf::statusFileName())
            ok = remove(name) && ok;
    }
    ok = writeIfChanged(ndf::alphaFileName(m_variant), ndf::alphaFile(m_state, m_variant)) && ok;
    ok = writeIfChanged(ndf::inhibitFileName(m_variant), ndf::inhibitFile(m_state, m_variant))
        && ok;
    ok = writeIfChanged(ndf::crosspointFileName(m_variant), ndf::crosspointFile(m_state, m_variant))
        && ok;
    ok = writeIfChanged(ndf::statusFileName(), ndf::statusFile(m_state)) && ok;
    m_writing = true;
    return ok;
}

bool NdfWriter::removeAll()
{
    // Cleared before removing, so state changes from now on do not recreate the files until
    // writeAll().
    m_writing = false;
    bool ok = true;
    for (const QString &name : ndf::fileNames(m_variant))
        ok = remove(name) && ok;
    return ok;
}

bool NdfWriter::writeIfChanged(const QString &fileName, const QByteArray &content)
{
    const QString path = m_directory.filePath(fileName);
    {
        // The panel rereads names, inhibits and status by modification time: leave equal files
        // alone.
        QFile current(path);
        // Comparing sizes first avoids reading the file when the length differs. A missing file
        // fails open() and is written.
        if (current.size() == content.size() && current.open(QIODevice::ReadOnly)
            && current.readAll() == content)
            return true;
    }
    // QSaveFile writes to a temporary file and commit() renames it over the path; on any failure
    // the old file stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()
        || !file.commit()) {
        emit problem(u"cannot write %1: %2"_s.arg(path, file.errorString()));
        return false;
    }
    return true;
}

bool NdfWriter::remove(const QString &fileName)
{
    QFile file(m_directory.filePath(fileName));
    // A file that is already absent counts as removed.
    if (!file.exists() || file.remove())
        return true;
    emit problem(u"cannot remove %1: %2"_s.arg(file.fileName(), file.errorString()));
    return false;
}

} // namespace switchersim
