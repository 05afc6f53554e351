// Names reader on arbitrary bytes.
//
// Input: one header byte, then the file.
//   bit 0     extended layout
// The result is compared with what an independent walk over the same bytes expects.

#include "FuzzSupport.h"
#include "filelink/NetworkFiles.h"
#include "model/Variables.h"

#include <limits>
#include <optional>
#include <vector>

namespace {

constexpr int kName = 8;
constexpr int kPlain = 256;

struct Expected
{
    qint16 type = 1201;
    std::vector<QByteArray> inputNames;
    std::vector<qint16> inputChannels;
    std::vector<QByteArray> outputNames;
    std::vector<qint16> outputChannels;
};

struct Walk
{
    std::optional<Expected> names;
    bool emptyCounts = false;
};

Walk expectedPlain(const QByteArray &f)
{
    if (f.size() < 2 * kPlain * (kName + 1))
        return {};
    Expected e;
    for (int k = 0; k < kPlain; ++k) {
        e.inputNames.push_back(f.mid(k * kName, kName));
        e.inputChannels.push_back(static_cast<quint8>(f[kPlain * kName + k]));
        e.outputNames.push_back(f.mid(kPlain * (kName + 1) + k * kName, kName));
        e.outputChannels.push_back(static_cast<quint8>(f[kPlain * (2 * kName + 1) + k]));
    }
    return {e, false};
}

// One list: count, names, channels. Nothing when it does not fit.
std::optional<int> walkList(const QByteArray &f, qsizetype &pos, std::vector<QByteArray> &names,
    std::vector<qint16> &channels, bool &empty)
{
    if (f.size() - pos < 2)
        return std::nullopt;
    const int n = fuzz::le16(f, pos);
    pos += 2;
    if (n < 1) {
        empty = true;
        return std::nullopt;
    }
    if (f.size() - pos < qsizetype(n) * (kName + 2))
        return std::nullopt;
    for (int k = 0; k < n; ++k)
        names.push_back(f.mid(pos + qsizetype(k) * kName, kName));
    pos += qsizetype(n) * kName;
    for (int k = 0; k < n; ++k, pos += 2)
        channels.push_back(fuzz::le16(f, pos));
    return n;
}

Walk expectedExtended(const QByteArray &f)
{
    if (f.size() < 2)
        return {};
    Expected e;
    e.type = fuzz::le16(f, 0);
    qsizetype pos = 2;
    bool empty = false;
    const auto n = walkList(f, pos, e.inputNames, e.inputChannels, empty);
    if (!n)
        return {std::nullopt, empty};
    if (!walkList(f, pos, e.outputNames, e.outputChannels, empty))
        return {std::nullopt, empty};
    if (e.type == 1301) {
        if (*n == std::numeric_limits<qint16>::max())
            return {};
        e.inputNames.push_back(QByteArrayLiteral("- OFF -"));
        e.inputChannels.push_back(static_cast<qint16>(*n));
    }
    return {e, false};
}

// The names part of the store.
struct Names
{
    qint16 type;
    qint16 inputs;
    qint16 outputs;
    std::vector<QByteArray> inputNames;
    std::vector<qint16> inputChannels;
    std::vector<qint16> inputIndex;
    std::vector<QByteArray> outputNames;
    std::vector<qint16> outputChannels;

    static Names of(const Variables &v)
    {
        return {v.iSwitcherType, v.iNumInputs, v.iNumOutputs, v.sInputAlpha, v.iInputChannel,
            v.iInputIndex, v.sOutputAlpha, v.iOutputChannel};
    }
    void storeIn(Variables &v) const
    {
        v.iSwitcherType = type;
        v.iNumInputs = inputs;
        v.iNumOutputs = outputs;
        v.sInputAlpha = inputNames;
        v.iInputChannel = inputChannels;
        v.iInputIndex = inputIndex;
        v.sOutputAlpha = outputNames;
        v.iOutputChannel = outputChannels;
    }
    bool operator==(const Names &) const = default;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const bool extended = data[0] & 1;
    const QByteArray file = fuzz::view(data + 1, size - 1);

    // One store for the whole run, as a fresh one costs far more than the read: the reader
    // writes only the names part, set again here to a small switcher of its own, so that a
    // failed read that touched it shows.
    static Variables v;
    static const Names kBefore = {4242, 3, 2,
        {QByteArrayLiteral("BEFORE 0"), QByteArrayLiteral("BEFORE 1"),
            QByteArrayLiteral("{{{{{{{{")},
        {2, 0, 17}, {1, 2, 0}, {QByteArrayLiteral("BEFORE 2"), QByteArrayLiteral("BEFORE 3")},
        {-4, 1}};
    kBefore.storeIn(v);

    bool emptyCounts = true;
    const bool ok = NetworkFiles::readAlpha(file, extended, v, &emptyCounts);
    const Walk walk = extended ? expectedExtended(file) : expectedPlain(file);

    FUZZ_CHECK(ok == walk.names.has_value());
    FUZZ_CHECK(emptyCounts == walk.emptyCounts);
    if (!ok) {
        FUZZ_CHECK(Names::of(v) == kBefore);
        return 0;
    }

    const Expected &e = *walk.names;
    FUZZ_CHECK(v.iSwitcherType == e.type);
    FUZZ_CHECK(v.iNumInputs == static_cast<qint64>(v.sInputAlpha.size()));
    FUZZ_CHECK(v.iNumOutputs == static_cast<qint64>(v.sOutputAlpha.size()));
    FUZZ_CHECK(v.iInputChannel.size() == v.sInputAlpha.size());
    FUZZ_CHECK(v.iInputIndex.size() == v.sInputAlpha.size());
    FUZZ_CHECK(v.iOutputChannel.size() == v.sOutputAlpha.size());
    FUZZ_CHECK(v.sInputAlpha == e.inputNames);
    FUZZ_CHECK(v.iInputChannel == e.inputChannels);
    FUZZ_CHECK(v.sOutputAlpha == e.outputNames);
    FUZZ_CHECK(v.iOutputChannel == e.outputChannels);
    // Every name is eight bytes, but for the OFF source a type 1301 switcher gets appended.
    const bool offAppended = extended && e.type == 1301;
    for (size_t k = 0; k < v.sInputAlpha.size(); ++k) {
        if (offAppended && k + 1 == v.sInputAlpha.size())
            FUZZ_CHECK(v.sInputAlpha[k] == "- OFF -");
        else
            FUZZ_CHECK(v.sInputAlpha[k].size() == kName);
    }
    for (const QByteArray &name : v.sOutputAlpha)
        FUZZ_CHECK(name.size() == kName);
    // The source index is rebuilt later; only the OFF source's own entry is set here.
    for (size_t k = 0; k < v.iInputIndex.size(); ++k) {
        const bool off = offAppended && k + 1 == v.iInputIndex.size();
        FUZZ_CHECK(v.iInputIndex[k] == (off ? static_cast<qint16>(k) : 0));
    }
    return 0;
}
