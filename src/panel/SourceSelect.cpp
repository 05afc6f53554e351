// The panels' source tables and lists, choosing a stand-by source, and TAKE.

#include "filelink/CommandFile.h"
#include "frmMain.h"
#include "model/CodePage.h"
#include "model/Operator.h"
#include "model/Variables.h"

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace {

const QString kOff = u"- OFF -"_s;
const QByteArray kUnused = QByteArrayLiteral("{{{{{{{{");

bool isHidden(const QByteArray &name)
{
    return name.startsWith('{');
}

} // namespace

void frmMain::InhibitSort(int p)
{
    const int n = std::max<int>(v.iNumInputs, 0);
    if (p < 0 || p >= static_cast<int>(v.iPanelOutput.size()))
        return;
    v.sPanelSource.resize(n, std::max(v.sPanelSource.cols(), p + 1));
    v.iPanelSource.resize(n, std::max(v.iPanelSource.cols(), p + 1));
    const size_t pi = static_cast<size_t>(p);
    const bool hide = v.bHideInhibits[pi];
    const int output = v.iPanelOutput[pi];

    struct Row
    {
        QByteArray name;
        qint16 channel;
    };
    std::vector<Row> rows(static_cast<size_t>(n));
    bool anyMarked = false;
    for (int k = 0; k < n; ++k) {
        const qint16 c = k < static_cast<int>(v.iInputChannel.size()) ? v.iInputChannel[k] : 0;
        QByteArray name = v.inputName(k);
        if (hide && v.iInhibit.value(output, c) == 1) {
            name = '{' + name.mid(1, 7);
            anyMarked = true;
        }
        rows[static_cast<size_t>(k)] = {std::move(name), c};
    }

    // The OFF source of a type 1301 switcher stays the last row: the list offers it as its
    // last entry, never under its name among the others.
    const int ordered = (v.iSwitcherType == 1301 && n > 0) ? n - 1 : n;
    std::vector<int> order(static_cast<size_t>(ordered));
    std::iota(order.begin(), order.end(), 0);
    if (hide && anyMarked) {
        // Sorted by name, stable; empty rows keep their places.
        std::vector<int> named;
        std::vector<QString> keys(static_cast<size_t>(ordered));
        for (int k = 0; k < ordered; ++k) {
            if (!rows[static_cast<size_t>(k)].name.isEmpty()) {
                named.push_back(k);
                keys[static_cast<size_t>(k)] = CodePage::sortKey(rows[static_cast<size_t>(k)].name);
            }
        }
        std::vector<int> sorted = named;
        std::stable_sort(sorted.begin(), sorted.end(), [&keys](int a, int b) {
            return QString::compare(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)],
                       Qt::CaseSensitive)
                < 0;
        });
        for (size_t i = 0; i < named.size(); ++i)
            order[static_cast<size_t>(named[i])] = sorted[i];
    }
    // Hidden rows go behind the listed ones, so that a list position is a table position.
    std::stable_partition(order.begin(), order.end(),
        [&rows](int k) { return !isHidden(rows[static_cast<size_t>(k)].name); });
    if (ordered < n)
        order.push_back(n - 1);
    for (int k = 0; k < n; ++k) {
        Row &row = rows[static_cast<size_t>(order[static_cast<size_t>(k)])];
        v.sPanelSource(k, p) = row.name;
        v.iPanelSource(k, p) = row.channel;
    }
}

void frmMain::LoadInputCombo(int p)
{
    if (p < 0 || p >= panelsInUse())
        return;
    InhibitSort(p);
    const size_t pi = static_cast<size_t>(p);
    const int n = v.iNumInputs;
    const bool hasOff = v.iSwitcherType == 1301;
    const int last = hasOff ? n - 2 : n - 1;
    // The source routed now, from the crosspoint map: over TCP/IP nothing else keeps it.
    bool ok = false;
    const int routed = routedSource(p, &ok);
    const int routedInput = ok ? routed : v.iPanelInput[pi];

    QStringList items;
    std::vector<int> rows;
    int hiddenRouted = -1;
    for (int j = 0; j <= last; ++j) {
        const QByteArray &name = v.sPanelSource(j, p);
        if (!isHidden(name)) {
            items << CodePage::decode(name);
            rows.push_back(j);
        } else if (v.iPanelPreset[pi] == v.iPanelCurrent[pi] && routedInput == v.iPanelSource(j, p)
            && name != kUnused) {
            hiddenRouted = j;
        }
    }
    // The routed source, although hidden, is still shown, after the listed ones.
    if (hiddenRouted >= 0) {
        items << CodePage::decode(v.sPanelSource(hiddenRouted, p));
        rows.push_back(hiddenRouted);
    }
    // Positions are table rows throughout: the off position is the OFF source's own row, the
    // last one, so it never stands for another source.
    if (hasOff) {
        items << kOff;
        rows.push_back(n - 1);
        v.iPanelOffIndex[pi] = static_cast<qint16>(n - 1);
    } else {
        v.iPanelOffIndex[pi] = static_cast<qint16>(n + 1);
    }
    DisplayPanel &panel = panels[pi];
    panel.cmboSourceSelect.setItems(std::move(items), std::move(rows));

    v.bUpdating = true;
    const int j = ok ? findRouted(p, routed) : -1;
    if (j >= 0) {
        const int pos = j;
        v.iPanelCurrent[pi] = static_cast<qint16>(pos);
        v.iPanelPreset[pi] = static_cast<qint16>(pos);
        panel.lblCurrentInput.caption = CodePage::decode(v.sPanelSource(j, p));
        panel.lblPreset.caption = CodePage::decode(v.sPanelSource(j, p));
    }
    panel.cmboSourceSelect.listIndex = listIndexOfRow(p, v.iPanelPreset[pi]);
    v.bUpdating = false;
}

int frmMain::listIndexOfRow(int p, int row) const
{
    return panels[static_cast<size_t>(p)].cmboSourceSelect.indexOfRow(row);
}

int frmMain::channelOfRow(int p, int row) const
{
    const size_t pi = static_cast<size_t>(p);
    if (row == v.iPanelOffIndex[pi])
        return v.iNumInputs - 1;
    return v.iPanelSource.value(row, p, -1);
}

const QString &frmMain::standByText(int p) const
{
    const size_t pi = static_cast<size_t>(p);
    if (v.iPanelPreset[pi] == v.iPanelOffIndex[pi])
        return kOff;
    return rowText(p, v.iPanelPreset[pi]);
}

int frmMain::routedSource(int p, bool *ok) const
{
    const int output = v.iPanelOutput[static_cast<size_t>(p)];
    *ok = output >= 0 && output < static_cast<int>(v.tXptMap.size());
    return *ok ? v.tXptMap[static_cast<size_t>(output)].iSource[0] : -1;
}

frmMain::RowLookup &frmMain::rowLookup(int p) const
{
    if (m_rowLookup.size() <= static_cast<size_t>(p))
        m_rowLookup.resize(static_cast<size_t>(p) + 1);
    return m_rowLookup[static_cast<size_t>(p)];
}

int frmMain::findRouted(int p, int channel) const
{
    const Array2D<qint16> &table = v.iPanelSource;
    if (p < 0 || p >= table.cols())
        return -1;
    if (channel < 0) {
        // Only a damaged table holds one; not worth an index.
        for (int k = 0; k < table.rows(); ++k) {
            if (table(k, p) == channel)
                return k;
        }
        return -1;
    }
    RowLookup &lookup = rowLookup(p);
    if (lookup.channelsStamp != table.stamp()) {
        qint16 highest = -1;
        for (int k = 0; k < table.rows(); ++k)
            highest = std::max(highest, table(k, p));
        lookup.rowOfChannel.assign(static_cast<size_t>(highest) + 1, -1);
        for (int k = table.rows() - 1; k >= 0; --k) {
            const qint16 c = table(k, p);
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
    const Array2D<QByteArray> &table = v.sPanelSource;
    if (!table.contains(row, p))
        return none;
    RowLookup &lookup = rowLookup(p);
    if (lookup.namesStamp != table.stamp()) {
        lookup.text.assign(static_cast<size_t>(table.rows()), QString());
        lookup.namesStamp = table.stamp();
    }
    QString &text = lookup.text[static_cast<size_t>(row)];
    if (text.isNull())
        text = CodePage::decode(table(row, p));
    return text;
}

void frmMain::closeOpenList()
{
    const int i = v.iComboPanel;
    if (i == Variables::kNoComboPanel || i < 0 || i >= panelCount())
        return;
    panels[static_cast<size_t>(i)].cmboSourceSelect.visible = false;
    panels[static_cast<size_t>(i)].lblPreset.visible = true;
}

void frmMain::lblPreset_Click(int i)
{
    if (i < 0 || i >= panelsInUse())
        return;
    closeOpenList();
    panels[static_cast<size_t>(i)].cmboSourceSelect.visible = true;
    panels[static_cast<size_t>(i)].lblPreset.visible = false;
    v.iComboPanel = static_cast<qint16>(i);
}

void frmMain::cmboSourceSelect_Click(int i, int listIndex)
{
    if (v.bUpdating || i < 0 || i >= panelsInUse())
        return;
    const size_t pi = static_cast<size_t>(i);
    ComboBox &list = panels[pi].cmboSourceSelect;
    if (listIndex < 0 || listIndex >= list.items.size())
        return;
    list.listIndex = listIndex;
    if (i == 0 && v.bSalvoArmed) {
        v.iSalvoKeyChosen = static_cast<qint16>(listIndex + 1);
        panels[pi].lblPreset.caption = list.items[listIndex];
        return;
    }
    if (i == 0 && v.bSalvoMode) {
        if (listIndex < static_cast<int>(v.iSalvoNumber.size()))
            v.iSelectedSalvo = v.iSalvoNumber[static_cast<size_t>(listIndex)];
        panels[pi].lblPreset.caption = list.items[listIndex];
        return;
    }
    const int row = list.itemRows[static_cast<size_t>(listIndex)];
    // The "- OFF -" entry stands for the panel's off position.
    v.iPanelPreset[pi] = static_cast<qint16>(row);
    panels[pi].lblPreset.caption = standByText(i);
}

void frmMain::cmboSourceSelect_LostFocus(int i)
{
    if (i < 0 || i >= panelCount())
        return;
    panels[static_cast<size_t>(i)].cmboSourceSelect.visible = false;
    panels[static_cast<size_t>(i)].lblPreset.visible = true;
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
    if (i < 0 || i >= panelsInUse())
        return;
    // On the salvo panel TAKE executes salvos only: a stand-by left over from crosspoint mode
    // must not go on air with it.
    if (i == 0 && (v.bSalvoMode || v.bSalvoArmed)) {
        salvoTake();
        return;
    }
    const size_t pi = static_cast<size_t>(i);
    if (v.iPanelCurrent[pi] == v.iPanelPreset[pi])
        return;
    const int input = channelOfRow(i, v.iPanelPreset[pi]);
    const int output = v.iPanelOutput[pi];
    if (input < 0)
        return;
    if (v.bTCPMode) {
        SendCrosspointChange(output, input);
        return;
    }
    if (!writeTakeCommand(v.sServerPath, input, output))
        op.message(u"Error Sending Crosspoint Command To Server!"_s, u"Command Error"_s,
            Operator::Icon::Critical);
}
