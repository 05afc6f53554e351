#pragma once

#include "Controls.h"
#include "model/Array1D.h"
#include "model/PanelSettings.h"
#include "model/Texts.h"

#include <QByteArray>
#include <QString>

#include <vector>

struct Variables;

// One display panel: its settings, what it knows of its output, its source table, the controls
// that show it and the work left for later on it. The panel board holds the panels in one
// vector, so adding, removing or moving a panel takes all of it along.
struct Panel : PanelSettings
{
    // Lasting while the panel exists, wherever it moves: takes and the history know it by this.
    quint32 id = 0;
    qint16 outputListPosition = 0; // position of the output in the destination list
    qint16 routedInput = 0; // source channel routed to the output, as last read
    qint16 inUseRow = 0; // source table row of the routed (in-use) source
    qint16 standByRow = 0; // source table row of the stand-by source
    qint16 offRow = 0; // the row that stands for no source
    // Place in twips, as the layout computed it; 32 bits, as a wide window holds many columns.
    qint32 placeLeft = 0;
    qint32 placeTop = 0;
    // The source table, one row per source: the names in the order the panel offers them, the
    // channel of each, and whether the panel hides it (inhibited on its output on a panel that
    // hides inhibits, or named by the server as not to be offered). Hidden rows come last and
    // are never offered; the routed one is still shown.
    Array1D<QByteArray> sourceNames;
    Array1D<qint16> sourceChannels;
    Array1D<char> sourceHidden;
    // The output the setup screen shows for the panel (a destination list position), committed
    // only when the operator saves it.
    qint16 workOutputPosition = 0;

    DisplayPanel controls;

    // Lookups into the source table, kept while the table is unchanged (a take storm asks them
    // for every panel on the output of every take).
    struct RowLookup
    {
        unsigned long long channelsStamp = 0;
        std::vector<int> rowOfChannel; // first row of each channel, -1 for none
        unsigned long long namesStamp = 0;
        std::vector<QString> text; // decoded on first use
    };
    mutable RowLookup rowLookup;
    // Work the form has left for later on this panel.
    bool captionDue = false; // labels, at the end of a run of takes
    bool listDue = false; // the source list, at the next turn of the event loop
    bool linkUpDue = false; // the refresh after the TCP/IP link came up
    // The panel's last take was not confirmed: said on the panel until the operator's next
    // action there.
    bool notTaken = false;
    // The source on air before the panel's last confirmed take, and the output it was on:
    // what Take Back routes. -1 for none.
    int takeBackSource = -1;
    int takeBackOutput = -1;

    bool isControl() const { return allowControl == QStringLiteral("Yes"); }

    // --- the source table ---
    // The list entry that shows table row `row`, or -1.
    int listIndexOfRow(int row) const { return controls.sourceList.indexOfRow(row); }
    // The input channel that taking table row `row` routes; `inputs` of the switcher.
    int channelOfRow(int row, int inputs) const;
    // The first table row of a channel, or -1.
    int findRouted(int channel) const;
    // The decoded name of a table row; references stay good until the table changes.
    const QString &rowText(int row) const;
    // The stand-by source as the label shows it.
    const QString &standByText() const;
    // The source the crosspoint map routes to the panel's output; `ok` false when the map has
    // no record of it.
    int routedSource(const Variables &v, bool *ok) const;
    // Both tables with `rows` rows, every row empty.
    void resetSources(int rows)
    {
        sourceNames.reset(rows);
        sourceChannels.reset(rows);
        sourceHidden.reset(rows);
    }
    bool rowHidden(int row) const { return sourceHidden.value(row) != 0; }
    // While no system is known the first row names none, and is not hidden.
    void markNoSystem()
    {
        if (sourceNames.contains(0))
            sourceNames.set(0, Texts::kNoSystem.toLatin1());
        if (sourceHidden.contains(0))
            sourceHidden.set(0, char(0));
    }
};
