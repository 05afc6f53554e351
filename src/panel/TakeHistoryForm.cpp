/*
 * Builds what the take history window shows from the tracker's records: the list of output
 * choices, the rows left by the output filter with the newest first, and the text copied for the
 * clipboard. A choice number indexes into outputChannels(). That list is worked out the same way
 * for outputChoices() and chooseOutput(), so a number taken from one picks the same channel in the
 * other.
 */
#include "TakeHistoryForm.h"

#include "TakeHistory.h"

#include <algorithm>
#include <set>

using namespace Qt::StringLiterals;

TakeHistoryForm::TakeHistoryForm(const Variables &vars, const TakeTracker &takes)
    : v(vars), m_takes(takes)
{ }

std::vector<int> TakeHistoryForm::outputChannels() const
{
    std::set<int> outputs;
    for (const TakeTracker::Record &r : m_takes.records())
        outputs.insert(r.output);
    // The filtered channel stays a choice even after its records are dropped, so the filter can
    // still be shown as chosen.
    if (outputFilter >= 0)
        outputs.insert(outputFilter);
    return {outputs.begin(), outputs.end()};
}

QStringList TakeHistoryForm::outputChoices() const
{
    QStringList choices {u"All outputs"_s};
    for (int output : outputChannels())
        choices << TakeHistory::outputText(v, output);
    return choices;
}

void TakeHistoryForm::chooseOutput(int choice)
{
    const std::vector<int> outputs = outputChannels();
    // Choice 0 or any number out of range means all outputs. Choice k picks outputs[k-1]: with
    // records on channels 3 and 7, choice 2 filters channel 7.
    outputFilter = choice >= 1 && choice <= static_cast<int>(outputs.size())
        ? outputs[static_cast<size_t>(choice - 1)]
        : -1;
}

std::vector<const TakeTracker::Record *> TakeHistoryForm::shown() const
{
    std::vector<const TakeTracker::Record *> rows;
    const auto &records = m_takes.records();
    rows.reserve(records.size());
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        if (outputFilter < 0 || it->output == outputFilter)
            rows.push_back(&*it);
    }
    return rows;
}

QStringList TakeHistoryForm::row(const TakeTracker::Record &r) const
{
    return TakeHistory::row(v, r);
}

QString TakeHistoryForm::copyText(const std::vector<int> &rows) const
{
    const auto all = shown();
    QStringList lines;
    std::vector<int> sorted = rows;
    // Row numbers index shown() as it is now. Sorting puts the lines in display order whatever
    // order the selection came in; numbers out of range are skipped, and a repeated number is
    // copied twice.
    std::sort(sorted.begin(), sorted.end());
    for (int i : sorted) {
        if (i >= 0 && i < static_cast<int>(all.size()))
            lines << row(*all[static_cast<size_t>(i)]).join(u'\t');
    }
    return lines.isEmpty() ? QString() : lines.join(u'\n') + u'\n';
}
