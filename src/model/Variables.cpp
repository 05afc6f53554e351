/*
 * Sizes the switcher model for 256 sources and destinations, and derives its channel-to-position
 * indexes from the name and channel tables. Reads by position go through valueAt, so a position
 * out of range gives a default value instead of failing.
 */
#include "Variables.h"

#include <algorithm>

namespace {

template<typename T>
T valueAt(const std::vector<T> &v, int i)
{
    return i >= 0 && static_cast<size_t>(i) < v.size() ? v[static_cast<size_t>(i)] : T();
}

// Inverse index by channel. A later position wins over an earlier one with the same
// channel; an unused entry on channel 0 maps its own position instead.
bool rebuildIndex(const std::vector<QByteArray> &names, const std::vector<qint16> &channels,
    int count, std::vector<qint16> &index)
{
    bool ok = true;
    for (int i = 0; i < count; ++i) {
        const QByteArray name = valueAt(names, i);
        const qint16 channel = valueAt(channels, i);
        // Entry 3, unused on channel 0, sets index[3]=3; entry 5 on channel 7 sets index[7]=5; a
        // channel outside the index clears ok, yet later entries are still placed.
        const int slot = (name != Texts::kUnusedName || channel != 0) ? channel : i;
        if (slot < 0 || static_cast<size_t>(slot) >= index.size()) {
            ok = false;
            continue;
        }
        index[static_cast<size_t>(slot)] = static_cast<qint16>(i);
    }
    return ok;
}

} // namespace

Variables::Variables()
{
    dimensionStartModel();
}

void Variables::dimensionStartModel()
{
    iNumInputs = 256;
    iNumOutputs = 256;
    sInputAlpha.assign(256, Name());
    sOutputAlpha.assign(256, Name());
    iInputIndex.assign(256, 0);
    iInputChannel.assign(256, 0);
    iOutputChannel.assign(256, 0);
    iOutputIndex.assign(256, 0);
    tXptMap.assign(256, XptRecord());
    iInhibit.reset(256, 256);
    sSalvoName.assign(1, QByteArray());
    iSalvoNumber.assign(1, 0);
}

bool Variables::rebuildInputIndex()
{
    return rebuildIndex(sInputAlpha, iInputChannel, iNumInputs, iInputIndex);
}

bool Variables::rebuildOutputIndex()
{
    // Only the output index follows its count; the input index keeps its size of 256, so inputs on
    // higher channels make the rebuild report false.
    iOutputIndex.resize(static_cast<size_t>(std::max<int>(iNumOutputs, 0)), 0);
    return rebuildIndex(sOutputAlpha, iOutputChannel, iNumOutputs, iOutputIndex);
}

bool Variables::rebuildIndexes()
{
    // Both indexes are rebuilt even when the inputs fail.
    const bool inputs = rebuildInputIndex();
    const bool outputs = rebuildOutputIndex();
    return inputs && outputs;
}

Variables::Name Variables::inputName(int position) const
{
    return valueAt(sInputAlpha, position);
}

Variables::Name Variables::outputName(int position) const
{
    return valueAt(sOutputAlpha, position);
}
