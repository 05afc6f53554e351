/*
 * Keeps a source list's typed filter text and the ascending list indices of the items that contain
 * it, case-insensitively. It also keeps the highlighted position among those matches and a
 * revision number that moves on with each change. SourceFilter passes a panel's keystrokes to the
 * filter of that panel's source list. A chosen row counts among the rows in sight, so it is mapped
 * back to its entry in the list before the board gets it.
 */
#include "SourceFilter.h"

#include "PanelBoard.h"

#include <algorithm>
#include <atomic>

namespace {

// One counter for the whole process: each call returns a number no earlier call returned, starting
// at 1.
quint64 nextRevision()
{
    static std::atomic<quint64> last {0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

} // namespace

// With no filter, a row in sight is the list entry itself, checked against listSize; with one, it
// is looked up in entries, e.g. entries {2, 5, 9}: shown 1 gives entry 5, shown 3 gives -1.
int ListFilter::entryAt(int shown, qsizetype listSize) const
{
    if (!active())
        return shown >= 0 && shown < listSize ? shown : -1;
    return shown >= 0 && static_cast<size_t>(shown) < entries.size()
        ? entries[static_cast<size_t>(shown)]
        : -1;
}

// The binary search needs entries in ascending order, which search keeps because both of its scans
// go upward. With entries {2, 5, 9}, entry 9 gives 2 and entry 4 gives -1.
int ListFilter::shownAt(int entry) const
{
    if (!active())
        return entry;
    const auto at = std::lower_bound(entries.cbegin(), entries.cend(), entry);
    return at != entries.cend() && *at == entry ? static_cast<int>(at - entries.cbegin()) : -1;
}

// Going back from "cam" to "ca" scans the whole list again, since "ca" does not start with "cam".
void ListFilter::setText(const QString &typed, const QStringList &items, int hidden)
{
    // A longer text finds only what the shorter one found: the entries in sight are searched,
    // not the whole list.
    search(typed, items, hidden, active() && typed.startsWith(text));
}

// Applies the same text to a changed list; the highlight is dropped first, so the first match is
// highlighted.
void ListFilter::refill(const QStringList &items, int hidden)
{
    if (!active())
        return;
    current = -1;
    search(text, items, hidden, false);
}

void ListFilter::clear()
{
    // Nothing to clear: the revision is left as it is.
    if (!active() && current < 0)
        return;
    text.clear();
    entries.clear();
    current = -1;
    revision = nextRevision();
}

void ListFilter::search(const QString &typed, const QStringList &items, int hidden, bool narrowing)
{
    if (typed.isEmpty()) {
        clear();
        return;
    }
    // The highlighted match is kept by its list index, because its position among the matches
    // changes once entries is replaced.
    const int highlighted = current >= 0 && static_cast<size_t>(current) < entries.size()
        ? entries[static_cast<size_t>(current)]
        : -1;
    std::vector<int> found;
    const auto consider = [&](int i) {
        // The bound check matters when narrowing, where old entries may lie beyond a list that has
        // since shrunk; the hidden entry never matches.
        if (i < items.size() && i != hidden && items[i].contains(typed, Qt::CaseInsensitive))
            found.push_back(i);
    };
    if (narrowing) {
        found.reserve(entries.size());
        for (const int i : entries)
            consider(i);
    } else {
        for (int i = 0; i < items.size(); ++i)
            consider(i);
    }
    text = typed;
    entries = std::move(found);
    // The entry highlighted stays so while it is in sight; else the first one is.
    const int kept = highlighted >= 0 ? shownAt(highlighted) : -1;
    current = kept >= 0 ? kept : (entries.empty() ? -1 : 0);
    revision = nextRevision();
}

// Null for a panel number outside the board.
ComboBox *SourceFilter::list(int p) const
{
    if (p < 0 || p >= m_board.panelCount())
        return nullptr;
    return &m_board.panels[static_cast<size_t>(p)].controls.sourceList;
}

void SourceFilter::type(int p, const QString &text)
{
    ComboBox *l = list(p);
    if (!l || !l->visible)
        return;
    QString typed = l->filter.text;
    // Only printable characters are added; when none are, no search runs.
    for (const QChar c : text) {
        if (c.isPrint())
            typed += c;
    }
    if (typed != l->filter.text)
        l->filter.setText(typed, l->items, l->hiddenEntry);
}

bool SourceFilter::backspace(int p)
{
    ComboBox *l = list(p);
    if (!l || !l->filter.active())
        return false;
    // Removing the last character leaves empty text, which clears the filter. Returns whether the
    // key was used.
    l->filter.setText(l->filter.text.chopped(1), l->items, l->hiddenEntry);
    return true;
}

bool SourceFilter::escape(int p)
{
    ComboBox *l = list(p);
    if (!l || !l->filter.active())
        return false;
    l->filter.clear();
    return true;
}

void SourceFilter::choose(int p, int shown)
{
    ComboBox *l = list(p);
    if (!l)
        return;
    const int entry = l->filter.entryAt(shown, l->items.size());
    if (entry < 0)
        return;
    // The filter is cleared before the board hears of the choice.
    l->filter.clear();
    m_board.onSourceChosen(p, entry);
}

void SourceFilter::reset(int p)
{
    if (ComboBox *l = list(p))
        l->filter.clear();
}
