// Inhibit map reader on arbitrary bytes.
//
// Input: one header byte, then the file.
//   bit 0     extended layout
//   bit 1     plain layout only: pad the file with zero bytes to its full size, so that the
//             fuzzer reaches a complete plain map without growing its inputs to 64 KiB
//   bits 2-3  number of sources in the store before the read: 256, 1, 7 or 0
//   bits 4-5  size of the map before the read: 3 x 300, 300 x 3, 0 x 0 or 256 x 256
// The result is compared with what an independent walk over the same bytes expects.

#include "FuzzSupport.h"
#include "filelink/NetworkFiles.h"
#include "model/Variables.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using Map = decltype(Variables::iInhibit);
// Whatever the store keeps a cell in.
using Cell = std::remove_cvref_t<decltype(std::declval<const Map &>()(0, 0))>;

constexpr int kPlain = 256;
// What the map holds before the read: not the zeros of a fresh map, so that a cell a read
// cleared or a failed read touched shows.
constexpr Cell kBefore = 7;

// The map as it was set before the read: rows x cols, every cell kBefore.
bool untouched(const Map &m, int rows, int cols)
{
    if (m.rows() != rows || m.cols() != cols)
        return false;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            if (m(r, c) != kBefore)
                return false;
        }
    }
    return true;
}

Cell digitValue(char c)
{
    return (c >= '0' && c <= '9') ? static_cast<Cell>(c - '0') : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const quint8 header = data[0];
    const bool extended = header & 1;
    const bool pad = !extended && (header & 2);
    static constexpr int kSources[] = {256, 1, 7, 0};
    static constexpr int kRows[] = {3, 300, 0, 256};
    static constexpr int kCols[] = {300, 3, 0, 256};
    const int sources = kSources[(header >> 2) & 3];
    const int shape = (header >> 4) & 3;

    // Padding goes into a buffer of exactly the padded size, so that reads past it still show.
    std::vector<std::uint8_t> padded;
    if (pad) {
        padded = std::vector<std::uint8_t>(std::max<std::size_t>(size - 1, kPlain * kPlain), 0);
        std::copy(data + 1, data + size, padded.begin());
    }
    const QByteArray file
        = pad ? fuzz::view(padded.data(), padded.size()) : fuzz::view(data + 1, size - 1);

    // One store for the whole run, as a fresh one costs far more than the read: the reader
    // uses only the number of sources and the map, both set again here.
    static Variables v;
    const int rowsBefore = kRows[shape];
    const int colsBefore = kCols[shape];
    v.iNumInputs = static_cast<qint16>(sources);
    v.iInhibit.reset(rowsBefore, colsBefore);
    v.iInhibit.fill(kBefore);

    const bool ok = NetworkFiles::readInhibits(file, extended, v);
    const Map &m = v.iInhibit;

    if (!extended) {
        FUZZ_CHECK(ok == (file.size() >= kPlain * kPlain));
        if (!ok) {
            FUZZ_CHECK(untouched(m, rowsBefore, colsBefore));
            return 0;
        }
        // The map grows to 256 x 256 at least and keeps what lies outside the file's part.
        FUZZ_CHECK(m.rows() == std::max(rowsBefore, kPlain));
        FUZZ_CHECK(m.cols() == std::max(colsBefore, kPlain));
        const auto *bytes = reinterpret_cast<const quint8 *>(file.constData());
        for (int o = 0; o < m.rows(); ++o) {
            for (int i = 0; i < m.cols(); ++i) {
                const Cell expected = (o < kPlain && i < kPlain)
                    ? static_cast<Cell>(bytes[o * kPlain + i])
                    : (o < rowsBefore && i < colsBefore ? kBefore : 0);
                FUZZ_CHECK(m(o, i) == expected);
            }
        }
        return 0;
    }

    const int a = file.size() >= 2 ? fuzz::le16(file, 0) : -1;
    const int b = file.size() >= 4 ? fuzz::le16(file, 2) : -1;
    const bool fits = a >= 0 && b >= 0 && file.size() - 4 >= qint64(a) * b;
    FUZZ_CHECK(ok == fits);
    if (!ok) {
        FUZZ_CHECK(untouched(m, rowsBefore, colsBefore));
        return 0;
    }
    // A destinations by the sources both the file and the store have: digits beyond either
    // are dropped, and a source past them reads as allowed, as value() gives outside the map.
    const int kept = std::min(b, sources);
    FUZZ_CHECK(m.rows() == a);
    FUZZ_CHECK(m.cols() == kept);
    const char *digits = file.constData() + 4;
    for (int o = 0; o < a; ++o) {
        for (int i = 0; i < kept; ++i)
            FUZZ_CHECK(m(o, i) == digitValue(digits[qint64(o) * b + i]));
    }
    return 0;
}
