/*
 * Holds back the takes of a run and applies them to the panels when it ends. check() keeps an
 * index from output channel to panel numbers, built by counting sort and rebuilt only when the
 * panels' outputs differ. keep() queues a take only when some panel shows its output. apply()
 * walks the queue from the last take back, so each panel ends with only the last one or two
 * sources its table finds, then hands those rows to `show`.
 */
#include "TakeRun.h"

#include <algorithm>

void TakeRun::check(const std::vector<Panel> &panels)
{
    Index &index = m_index;
    // Once checked in this run, only a change in the number of panels makes it look again.
    if (index.checked && index.outputs.size() == panels.size())
        return;
    index.checked = true;
    bool same = index.outputs.size() == panels.size();
    for (size_t p = 0; same && p < panels.size(); ++p)
        same = index.outputs[p] == panels[p].outputChannel;
    if (same)
        return;
    index.outputs.resize(panels.size());
    int highest = -1;
    for (size_t p = 0; p < panels.size(); ++p) {
        index.outputs[p] = panels[p].outputChannel;
        highest = std::max<int>(highest, panels[p].outputChannel);
    }
    // Counted per output, then placed: the panels of each output in their order.
    index.first.assign(static_cast<size_t>(highest) + 2, 0);
    for (const qint16 o : index.outputs) {
        if (o >= 0)
            ++index.first[static_cast<size_t>(o) + 1];
    }
    for (size_t o = 1; o < index.first.size(); ++o)
        index.first[o] += index.first[o - 1];
    index.panels.assign(static_cast<size_t>(index.first.back()), 0);
    std::vector<int> next(index.first.begin(), index.first.end() - 1);
    for (size_t p = 0; p < index.outputs.size(); ++p) {
        const qint16 o = index.outputs[p];
        if (o >= 0)
            index.panels[static_cast<size_t>(next[static_cast<size_t>(o)]++)] = static_cast<int>(p);
    }
}

std::span<const int> TakeRun::panelsOnOutput(const std::vector<Panel> &panels, int output)
{
    check(panels);
    const Index &index = m_index;
    // A negative output, or one above the highest indexed, has no panels.
    if (output < 0 || static_cast<size_t>(output) + 1 >= index.first.size())
        return {};
    const size_t o = static_cast<size_t>(output);
    const auto from = static_cast<size_t>(index.first[o]);
    return std::span<const int>(index.panels)
        .subspan(from, static_cast<size_t>(index.first[o + 1]) - from);
}

bool TakeRun::keep(const std::vector<Panel> &panels, int output, int source)
{
    // A take on an output that no panel shows is dropped. A true return at kMaxKept asks the
    // caller to apply now.
    if (panelsOnOutput(panels, output).empty())
        return false;
    m_kept.push_back({output, source});
    return m_kept.size() >= kMaxKept;
}

void TakeRun::apply(const std::vector<Panel> &panels, const Find &find, const Show &show)
{
    if (m_kept.empty())
        return;
    check(panels); // the index the takes were kept by
    m_found.resize(panels.size());
    m_looking.resize(m_index.first.size(), -1);
    m_outputs.clear();
    for (auto take = m_kept.crbegin(); take != m_kept.crend(); ++take) {
        const size_t o = static_cast<size_t>(take->output);
        // 0 means every panel on this output has all it wants, so older takes are skipped.
        if (o >= m_looking.size() || m_looking[o] == 0)
            continue;
        const std::span<const int> onOutput = panelsOnOutput(panels, take->output);
        // The latest take on this output resets each of its panels: wanted is 2 with preset
        // exchange, and nothing is found yet.
        if (m_looking[o] < 0) {
            m_looking[o] = static_cast<int>(onOutput.size());
            m_outputs.push_back(take->output);
            for (const int p : onOutput)
                m_found[static_cast<size_t>(p)]
                    = {panels[static_cast<size_t>(p)].presetExchange ? 2 : 1, 0, {}};
        }
        for (const int p : onOutput) {
            Found &found = m_found[static_cast<size_t>(p)];
            if (found.count == found.wanted)
                continue;
            const int row = find(p, take->source);
            if (row < 0)
                continue;
            // rows[0] holds the latest source found and rows[1] the one before. A panel that is
            // complete stops its output's count of panels still looking.
            found.rows[static_cast<size_t>(found.count++)] = row;
            if (found.count == found.wanted)
                --m_looking[o];
        }
    }
    m_kept.clear();
    for (const int o : m_outputs) {
        // Sets the entry back to -1 so the next apply starts fresh. rows[1] is shown before
        // rows[0], so the latest take ends on top, as showing the takes one by one would leave it.
        m_looking[static_cast<size_t>(o)] = -1;
        for (const int p : panelsOnOutput(panels, o)) {
            const Found &found = m_found[static_cast<size_t>(p)];
            if (found.count == 2)
                show(p, found.rows[1]);
            if (found.count >= 1)
                show(p, found.rows[0]);
        }
    }
}
