// Crosspoint map reader on arbitrary bytes.
//
// Input: one header byte, then the file.
//   bit 0     extended layout
//   bits 1-2  destinations the plain layout is read for: 256, 0, 1 or 300
//   bits 3-7  number of sources in the store before the read (0 means 256)
// The result is compared with what an independent walk over the same bytes expects.

#include "FuzzSupport.h"
#include "filelink/NetworkFiles.h"
#include "model/Variables.h"

#include <optional>
#include <vector>

namespace {

bool sameRecord(const XptRecord &a, const XptRecord &b)
{
    return a.iSource == b.iSource && a.byOutputByte == b.byOutputByte && a.byCount == b.byCount
        && a.iSourceB == b.iSourceB && a.iSourceC == b.iSourceC && a.iTie == b.iTie
        && a.byTieCount == b.byTieCount && a.iTieB == b.iTieB && a.iTieC == b.iTieC;
}

bool sameMap(const std::vector<XptRecord> &a, const std::vector<XptRecord> &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!sameRecord(a[i], b[i]))
            return false;
    }
    return true;
}

// The records an extended file describes, or nothing when it does not fit.
std::optional<std::vector<std::vector<qint16>>> expectedExtended(const QByteArray &f)
{
    if (f.size() < 3)
        return std::nullopt;
    const int outputs = fuzz::le16(f, 1);
    if (outputs < 0)
        return std::nullopt;
    std::vector<std::vector<qint16>> records;
    qsizetype pos = 3;
    for (int o = 0; o < outputs; ++o) {
        if (f.size() - pos < 2)
            return std::nullopt;
        const int count = fuzz::le16(f, pos);
        pos += 2;
        if (count < 0 || count > XptRecord::kMaxEntries || f.size() - pos < qsizetype(count) * 2)
            return std::nullopt;
        std::vector<qint16> sources;
        for (int k = 0; k < count; ++k, pos += 2)
            sources.push_back(fuzz::le16(f, pos));
        records.push_back(std::move(sources));
    }
    return records;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const quint8 header = data[0];
    const bool extended = header & 1;
    static constexpr int kPlainOutputs[] = {256, 0, 1, 300};
    const int plainOutputs = kPlainOutputs[(header >> 1) & 3];
    const int sources = header >> 3;
    const QByteArray file = fuzz::view(data + 1, size - 1);

    // One store for the whole run, as a fresh one costs far more than the read: the reader
    // uses only the number of sources, the map and its change byte, all set again here.
    static Variables v;
    v.iNumInputs = static_cast<qint16>(sources > 0 ? sources : 256);
    // A short map with marks of its own, so that a failed read that touched it shows
    // and a plain read both grows it (256, 300) and keeps its tail (0, 1).
    v.tXptMap.assign(8, XptRecord());
    v.tXptMap[3].iSource[0] = 77;
    v.tXptMap[3].byCount = 2;
    v.tXptMap[3].iTie[0] = 5;
    v.tXptMap[3].byTieCount = 1;
    v.tXptMap[7].iSourceC[63] = -9;
    quint8 change = 0x5A;
    const std::vector<XptRecord> before = v.tXptMap;

    const bool ok = NetworkFiles::readXptMap(file, extended, plainOutputs, v, &change);

    if (!extended) {
        const bool fits = file.size() >= 1 + plainOutputs;
        FUZZ_CHECK(ok == fits);
        if (!ok) {
            FUZZ_CHECK(change == 0x5A);
            FUZZ_CHECK(sameMap(v.tXptMap, before));
            return 0;
        }
        FUZZ_CHECK(change == static_cast<quint8>(file[0]));
        FUZZ_CHECK(v.tXptMap.size() == std::max(before.size(), size_t(plainOutputs)));
        for (size_t o = 0; o < v.tXptMap.size(); ++o) {
            // Only entry 0 of iSource of the destinations read may differ.
            XptRecord expected = o < before.size() ? before[o] : XptRecord();
            if (o < size_t(plainOutputs))
                expected.iSource[0] = static_cast<quint8>(file[qsizetype(1 + o)]);
            FUZZ_CHECK(sameRecord(v.tXptMap[o], expected));
        }
        return 0;
    }

    const auto records = expectedExtended(file);
    FUZZ_CHECK(ok == records.has_value());
    if (!ok) {
        FUZZ_CHECK(change == 0x5A);
        FUZZ_CHECK(sameMap(v.tXptMap, before));
        return 0;
    }
    FUZZ_CHECK(change == static_cast<quint8>(file[0]));
    FUZZ_CHECK(v.tXptMap.size() == records->size());
    for (size_t o = 0; o < records->size(); ++o) {
        const std::vector<qint16> &sources = (*records)[o];
        const XptRecord &r = v.tXptMap[o];
        FUZZ_CHECK(r.byCount <= XptRecord::kMaxEntries);
        FUZZ_CHECK(r.byCount == sources.size());
        // Every record starts cleared: only the routed sources are set.
        XptRecord expected;
        expected.byCount = static_cast<quint8>(sources.size());
        for (size_t k = 0; k < sources.size(); ++k)
            expected.iSource[k] = sources[k];
        if (sources.empty())
            expected.iSource[0] = static_cast<qint16>(v.iNumInputs - 1);
        FUZZ_CHECK(sameRecord(r, expected));
    }
    return 0;
}
