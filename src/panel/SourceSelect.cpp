// The panels' source tables and lists, choosing a stand-by source, and TAKE.

#include "frmMain.h"
#include "model/CodePage.h"
#include "model/Operator.h"
#include "model/Texts.h"
#include "model/Variables.h"

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace {

bool isHidden(const QByteArray &name)
{
    return name.startsWith('{');
}

} // namespace

const frmMain::SourceOrder &frmMain::sourceOrder() const
{
    const int n = std::max<int>(v.iNumInputs, 0);
    const int ordered = (v.hasOffSource() && n > 0) ? n - 1 : n;
    SourceOrder &o = m_sourceOrder;
    bool same = o.ordered == ordered && static_cast<int>(o.names.size()) == n;
    const int stored = static_cast<int>(v.sInputAlpha.size());
    for (int k = 0; same && k < n; ++k) {
        const QByteArray &name = o.names[static_cast<size_t>(k)];
        same = k < stored ? name == v.sInputAlpha[static_cast<size_t>(k)] : name.isEmpty();
    }
    if (same)
        return o;

    o.ordered = ordered;
    o.names.resize(static_cast<size_t>(n));
    o.text.resize(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        o.names[static_cast<size_t>(k)] = v.inputName(k);
        o.text[static_cast<size_t>(k)] = CodePage::decode(o.names[static_cast<size_t>(k)]);
    }
    // Every row under both keys it can be sorted by: its name, and its name marked hidden.
    // One ranking of all of them by (key, row) orders any mix of the two without comparing
    // a string again.
    struct Entry
    {
        QString key;
        int row;
        bool marked;
    };
    std::vector<Entry> entries;
    entries.reserve(static_cast<size_t>(ordered) * 2);
    for (int k = 0; k < ordered; ++k) {
        const QByteArray &name = o.names[static_cast<size_t>(k)];
        entries.push_back({CodePage::sortKey(name), k, false});
        entries.push_back({CodePage::sortKey('{' + name.mid(1, 7)), k, true});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        const int c = QString::compare(a.key, b.key, Qt::CaseSensitive);
        return c != 0 ? c < 0 : a.row < b.row;
    });
    o.rankPlain.assign(static_cast<size_t>(ordered), 0);
    o.rankMarked.assign(static_cast<size_t>(ordered), 0);
    for (size_t r = 0; r < entries.size(); ++r)
        (entries[r].marked ? o.rankMarked : o.rankPlain)[static_cast<size_t>(entries[r].row)]
            = static_cast<int>(r);
    return o;
}

std::vector<int> frmMain::sortSources(int p)
{
    const int n = std::max<int>(v.iNumInputs, 0);
    if (p < 0 || p >= panelCount())
        return {};
    Panel &panel = panels[static_cast<size_t>(p)];
    panel.sPanelSource.resize(n);
    panel.iPanelSource.resize(n);
    const bool hide = panel.bHideInhibits;
    const int output = panel.iPanelOutput;
    const SourceOrder &o = sourceOrder();
    const int ordered = o.ordered;
    const auto channel = [this](int k) -> qint16 {
        return k < static_cast<int>(v.iInputChannel.size())
            ? v.iInputChannel[static_cast<size_t>(k)]
            : 0;
    };

    // An inhibited source is marked hidden by its name's first character.
    std::vector<char> marked(static_cast<size_t>(n), 0);
    bool anyMarked = false;
    if (hide) {
        for (int k = 0; k < n; ++k) {
            if (v.iInhibit.value(output, channel(k)) == 1)
                marked[static_cast<size_t>(k)] = anyMarked = true;
        }
    }
    const auto hidden = [&](int k) {
        return marked[static_cast<size_t>(k)] || isHidden(o.names[static_cast<size_t>(k)]);
    };

    // The OFF source of a type 1301 switcher stays the last row: the list offers it as its
    // last entry, never under its name among the others.
    std::vector<int> order(static_cast<size_t>(ordered));
    std::iota(order.begin(), order.end(), 0);
    if (hide && anyMarked) {
        // Sorted by name, stable; rows without a name keep their places.
        std::vector<int> &slot = m_sortSlots;
        slot.assign(static_cast<size_t>(ordered) * 2, -1);
        for (int k = 0; k < ordered; ++k) {
            const size_t ki = static_cast<size_t>(k);
            if (marked[ki])
                slot[static_cast<size_t>(o.rankMarked[ki])] = k;
            else if (!o.names[ki].isEmpty())
                slot[static_cast<size_t>(o.rankPlain[ki])] = k;
        }
        auto next = slot.cbegin();
        for (int k = 0; k < ordered; ++k) {
            const size_t ki = static_cast<size_t>(k);
            if (!marked[ki] && o.names[ki].isEmpty())
                continue;
            while (*next < 0)
                ++next;
            order[ki] = *next++;
        }
    }
    // Hidden rows go behind the listed ones, so that a list position is a table position.
    std::stable_partition(order.begin(), order.end(), [&hidden](int k) { return !hidden(k); });
    if (ordered < n)
        order.push_back(n - 1);
    for (int k = 0; k < n; ++k) {
        const int from = order[static_cast<size_t>(k)];
        const QByteArray &name = o.names[static_cast<size_t>(from)];
        // Mostly the same as before: an unchanged row is left alone, and so are the lookups.
        if (marked[static_cast<size_t>(from)])
            panel.sPanelSource.set(k, QByteArray('{' + name.mid(1, 7)));
        else
            panel.sPanelSource.set(k, name);
        panel.iPanelSource.set(k, channel(from));
    }
    return order;
}

void frmMain::InhibitSort(int p)
{
    sortSources(p);
}

void frmMain::LoadInputCombo(int p)
{
    if (p < 0 || p >= panelCount())
        return;
    const std::vector<int> order = sortSources(p);
    const SourceOrder &o = sourceOrder();
    Panel &panel = panels[static_cast<size_t>(p)];
    const Array1D<QByteArray> &names = panel.sPanelSource;
    const Array1D<qint16> &channels = panel.iPanelSource;
    const int n = v.iNumInputs;
    const bool hasOff = v.hasOffSource() && n > 0; // no sources: no OFF row either
    const int last = hasOff ? n - 2 : n - 1;
    // The source routed now, from the crosspoint map: over TCP/IP nothing else keeps it.
    bool ok = false;
    const int routed = routedSource(p, &ok);
    const int routedInput = ok ? routed : panel.iPanelInput;

    QStringList items;
    items.reserve(n + 1);
    std::vector<int> rows;
    rows.reserve(static_cast<size_t>(n) + 1);
    int hiddenRouted = -1;
    for (int j = 0; j <= last; ++j) {
        const QByteArray &name = names(j);
        if (!isHidden(name)) {
            // A listed row carries its source's own name.
            items << o.text[static_cast<size_t>(order[static_cast<size_t>(j)])];
            rows.push_back(j);
        } else if (panel.iPanelPreset == panel.iPanelCurrent && routedInput == channels(j)
            && name != Texts::kUnusedName) {
            hiddenRouted = j;
        }
    }
    // The routed source, although hidden, is still shown, after the listed ones.
    if (hiddenRouted >= 0) {
        items << CodePage::decode(names(hiddenRouted));
        rows.push_back(hiddenRouted);
    }
    // Positions are table rows throughout: the off position is the OFF source's own row, the
    // last one, so it never stands for another source.
    if (hasOff) {
        items << Texts::kOff;
        rows.push_back(n - 1);
        panel.iPanelOffIndex = static_cast<qint16>(n - 1);
    } else {
        panel.iPanelOffIndex = static_cast<qint16>(n + 1);
    }
    DisplayPanel &c = panel.controls;
    const bool shown = !showsSalvos(p);
    if (shown)
        c.cmboSourceSelect.setItems(std::move(items), std::move(rows));

    v.bUpdating = true;
    const int j = ok ? findRouted(p, routed) : -1;
    if (j >= 0) {
        panel.iPanelCurrent = static_cast<qint16>(j);
        panel.iPanelPreset = static_cast<qint16>(j);
        if (shown) {
            c.lblCurrentInput.caption = CodePage::decode(names(j));
            c.lblPreset.caption = c.lblCurrentInput.caption;
        }
    }
    if (shown)
        c.cmboSourceSelect.listIndex = listIndexOfRow(p, panel.iPanelPreset);
    v.bUpdating = false;
}

int frmMain::listIndexOfRow(int p, int row) const
{
    return panels[static_cast<size_t>(p)].controls.cmboSourceSelect.indexOfRow(row);
}

int frmMain::channelOfRow(int p, int row) const
{
    const Panel &panel = panels[static_cast<size_t>(p)];
    if (row == panel.iPanelOffIndex)
        return v.iNumInputs - 1;
    return panel.iPanelSource.value(row, -1);
}

const QString &frmMain::standByText(int p) const
{
    const Panel &panel = panels[static_cast<size_t>(p)];
    const int row = panel.iPanelPreset;
    if (row == panel.iPanelOffIndex)
        return Texts::kOff;
    if (row < 0) {
        // The entry that stands for no row ("NoSystem" while no switcher is known) shows as
        // the list shows it.
        const ComboBox &list = panel.controls.cmboSourceSelect;
        const auto entry = std::find(list.itemRows.cbegin(), list.itemRows.cend(), -1);
        if (entry != list.itemRows.cend())
            return list.items[static_cast<qsizetype>(entry - list.itemRows.cbegin())];
    }
    return rowText(p, row);
}

int frmMain::routedSource(int p, bool *ok) const
{
    const int output = panels[static_cast<size_t>(p)].iPanelOutput;
    *ok = output >= 0 && output < static_cast<int>(v.tXptMap.size());
    return *ok ? v.tXptMap[static_cast<size_t>(output)].iSource[0] : -1;
}

int frmMain::findRouted(int p, int channel) const
{
    if (p < 0 || p >= panelCount())
        return -1;
    const Panel &panel = panels[static_cast<size_t>(p)];
    const Array1D<qint16> &table = panel.iPanelSource;
    if (channel < 0) {
        // Only a damaged table holds one; not worth an index.
        for (int k = 0; k < table.size(); ++k) {
            if (table(k) == channel)
                return k;
        }
        return -1;
    }
    Panel::RowLookup &lookup = panel.rowLookup;
    if (lookup.channelsStamp != table.stamp()) {
        qint16 highest = -1;
        for (int k = 0; k < table.size(); ++k)
            highest = std::max(highest, table(k));
        lookup.rowOfChannel.assign(static_cast<size_t>(highest) + 1, -1);
        for (int k = table.size() - 1; k >= 0; --k) {
            const qint16 c = table(k);
            if (c >= 0)
                lookup.rowOfChannel[static_cast<size_t>(c)] = k;
        }
        lookup.channelsStamp = table.stamp();
    }
    return static_cast<size_t>(channel) < lookup.rowOfChannel.size()
        ? lookup.rowOfChannel[static_cast<size_t>(channel)]
        : -1;
}

const QString &frmMain::rowText(int p, int row) const
{
    static const QString none;
    if (p < 0 || p >= panelCount())
        return none;
    const Panel &panel = panels[static_cast<size_t>(p)];
    const Array1D<QByteArray> &table = panel.sPanelSource;
    if (!table.contains(row))
        return none;
    Panel::RowLookup &lookup = panel.rowLookup;
    if (lookup.namesStamp != table.stamp()) {
        lookup.text.assign(static_cast<size_t>(table.size()), QString());
        lookup.namesStamp = table.stamp();
    }
    QString &text = lookup.text[static_cast<size_t>(row)];
    if (text.isNull())
        text = CodePage::decode(table(row));
    return text;
}

void frmMain::closeOpenList()
{
    const int i = v.iComboPanel;
    if (i == Variables::kNoComboPanel || i < 0 || i >= panelCount())
        return;
    DisplayPanel &c = panels[static_cast<size_t>(i)].controls;
    c.cmboSourceSelect.visible = false;
    c.lblPreset.visible = true;
}

void frmMain::lblPreset_Click(int i)
{
    if (i < 0 || i >= panelCount())
        return;
    closeOpenList();
    clearNotTaken(i);
    // A locked panel's stand-by source stays as it is.
    if (panels[static_cast<size_t>(i)].bLocked)
        return;
    DisplayPanel &c = panels[static_cast<size_t>(i)].controls;
    c.cmboSourceSelect.visible = true;
    c.lblPreset.visible = false;
    v.iComboPanel = static_cast<qint16>(i);
}

void frmMain::cmboSourceSelect_Click(int i, int listIndex)
{
    if (v.bUpdating || i < 0 || i >= panelCount())
        return;
    Panel &panel = panels[static_cast<size_t>(i)];
    ComboBox &list = panel.controls.cmboSourceSelect;
    if (listIndex < 0 || listIndex >= list.items.size() || panel.bLocked)
        return;
    list.listIndex = listIndex;
    clearNotTaken(i);
    if (i == 0 && v.bSalvoArmed) {
        v.iSalvoKeyChosen = static_cast<qint16>(listIndex + 1);
        panel.controls.lblPreset.caption = list.items[listIndex];
        return;
    }
    if (i == 0 && v.bSalvoMode) {
        if (listIndex < static_cast<int>(v.iSalvoNumber.size()))
            v.iSelectedSalvo = v.iSalvoNumber[static_cast<size_t>(listIndex)];
        panel.controls.lblPreset.caption = list.items[listIndex];
        return;
    }
    const int row = list.itemRows[static_cast<size_t>(listIndex)];
    // The "- OFF -" entry stands for the panel's off position.
    panel.iPanelPreset = static_cast<qint16>(row);
    panel.controls.lblPreset.caption = standByText(i);
}

void frmMain::cmboSourceSelect_LostFocus(int i)
{
    if (i < 0 || i >= panelCount())
        return;
    DisplayPanel &c = panels[static_cast<size_t>(i)].controls;
    c.cmboSourceSelect.visible = false;
    c.lblPreset.visible = true;
}

void frmMain::cmdTake_Pressed(int)
{
    v.bUserTake = true;
}

void frmMain::cmdTake_Click(int i)
{
    if (!v.bUserTake)
        return;
    v.bUserTake = false;
    closeOpenList();
    if (i < 0 || i >= panelCount())
        return;
    clearNotTaken(i);
    takeStandBy(i);
}

void frmMain::takeStandBy(int i)
{
    // A locked panel sends nothing, in salvo mode neither.
    if (panels[static_cast<size_t>(i)].bLocked)
        return;
    // On the salvo panel TAKE executes salvos only: a stand-by left over from crosspoint mode
    // must not go on air with it.
    if (i == 0 && (v.bSalvoMode || v.bSalvoArmed)) {
        salvoTake();
        return;
    }
    const Panel &panel = panels[static_cast<size_t>(i)];
    if (panel.iPanelCurrent == panel.iPanelPreset)
        return;
    const int input = channelOfRow(i, panel.iPanelPreset);
    const int output = panel.iPanelOutput;
    if (input < 0)
        return;
    link().sendTake(output, input);
    takes.sent(i, output, input, channelOfRow(i, panel.iPanelCurrent), nowMs(), takeTimeoutMs());
    showTakeState(i);
}
