/*
 * Answers a panel's questions about its source table: a row's channel and decoded name, a
 * channel's first row, the stand-by text and the routed source. findRouted and rowText cache their
 * answers in the mutable rowLookup, so const callers can fill it; each cache is rebuilt when its
 * table's stamp changes.
 */
#include "Panel.h"

#include "model/CodePage.h"
#include "model/Texts.h"
#include "model/Variables.h"

#include <algorithm>

int Panel::channelOfRow(int row, int inputs) const
{
    // The off row routes the switcher's last input, e.g. 63 of 64 inputs.
    if (row == offRow)
        return inputs - 1;
    // -1 is the fallback passed for a row the table does not hold.
    return sourceChannels.value(row, -1);
}

const QString &Panel::standByText() const
{
    const int row = standByRow;
    if (row == offRow)
        return Texts::kOff;
    if (row < 0) {
        // The entry that stands for no row ("NoSystem" while no switcher is known) shows as
        // the list shows it.
        const ComboBox &list = controls.sourceList;
        // The list marks that entry with row -1.
        const auto entry = std::find(list.itemRows.cbegin(), list.itemRows.cend(), -1);
        if (entry != list.itemRows.cend())
            return list.items[static_cast<qsizetype>(entry - list.itemRows.cbegin())];
    }
    return rowText(row);
}

int Panel::routedSource(const Variables &v, bool *ok) const
{
    const int output = outputChannel;
    *ok = output >= 0 && output < static_cast<int>(v.tXptMap.size());
    // Only the first source of the crosspoint record counts.
    return *ok ? v.tXptMap[static_cast<size_t>(output)].iSource[0] : -1;
}

int Panel::findRouted(int channel) const
{
    const Array1D<qint16> &table = sourceChannels;
    if (channel < 0) {
        // Only a damaged table holds one; not worth an index.
        for (int k = 0; k < table.size(); ++k) {
            if (table(k) == channel)
                return k;
        }
        return -1;
    }
    RowLookup &lookup = rowLookup;
    if (lookup.channelsStamp != table.stamp()) {
        qint16 highest = -1;
        for (int k = 0; k < table.size(); ++k)
            highest = std::max(highest, table(k));
        // Sized by the highest channel; an empty or all-negative table leaves it empty, so every
        // lookup gives -1.
        lookup.rowOfChannel.assign(static_cast<size_t>(highest) + 1, -1);
        // Walking backwards lets the first row win: channels 5, 2, 5 map channel 5 to row 0.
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

const QString &Panel::rowText(int row) const
{
    // Out-of-range rows return this shared empty text, since the result is a reference.
    static const QString none;
    const Array1D<QByteArray> &table = sourceNames;
    if (!table.contains(row))
        return none;
    RowLookup &lookup = rowLookup;
    if (lookup.namesStamp != table.stamp()) {
        // New names drop every cached text; each row is decoded again on its first use.
        lookup.text.assign(static_cast<size_t>(table.size()), QString());
        lookup.namesStamp = table.stamp();
    }
    QString &text = lookup.text[static_cast<size_t>(row)];
    if (text.isNull())
        text = CodePage::decode(table(row));
    return text;
}
