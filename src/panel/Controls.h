#pragma once

#include "SourceFilter.h"
#include "model/Timer.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <vector>

// State of the controls the main window shows. Lengths are twips; colours are 0xRRGGBB.
// The widgets render these and decide nothing.

constexpr quint32 rgb(int r, int g, int b)
{
    return (static_cast<quint32>(r) << 16) | (static_cast<quint32>(g) << 8)
        | static_cast<quint32>(b);
}

// Colour n of the classic 16-colour palette.
quint32 paletteColor(int n);

constexpr quint32 kPanelBackColor = rgb(227, 223, 215);
constexpr quint32 kDarkGrey = rgb(64, 64, 64);

struct FontSpec
{
    QString family; // empty: the system's default dialog font
    double pointSize = 8.25;
    bool bold = false;
    bool operator==(const FontSpec &) const = default;
};

struct Control
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool visible = true;
    bool enabled = true;
    QString toolTip;
    bool operator==(const Control &) const = default;
};

struct Label : Control
{
    QString caption;
    FontSpec font;
    quint32 foreColor = 0;
    quint32 backColor = kPanelBackColor;
    // Drawn faded towards the back: what it shows may no longer be true (the link is not up),
    // or it does not answer (the stand-by source of a locked panel).
    bool stale = false;
    bool operator==(const Label &) const = default;
};

// The colour a stale label is drawn in: halfway between its own and its back colour.
constexpr quint32 staleColor(quint32 fore, quint32 back)
{
    quint32 out = 0;
    for (int shift : {16, 8, 0})
        out |= ((((fore >> shift) & 0xff) + ((back >> shift) & 0xff)) / 2) << shift;
    return out;
}

// A label placed at (left, top), width x height twips.
inline Label makeLabel(
    const QString &caption, int left, int top, int width, int height, const FontSpec &font = {})
{
    Label l;
    l.left = left;
    l.top = top;
    l.width = width;
    l.height = height;
    l.caption = caption;
    l.font = font;
    return l;
}

struct Frame : Control
{
    QString caption;
    FontSpec font;
    quint32 foreColor = kDarkGrey;
    quint32 backColor = kPanelBackColor;
    bool operator==(const Frame &) const = default;
};

struct ComboBox : Control
{
    // Set through setItems() and clear() only: they give the list its new revision.
    QStringList items;
    // The row of the panel's source table that each entry stands for; -1 for the entry that
    // stands for none ("NoSystem" while no switcher is known).
    std::vector<int> itemRows;
    int listIndex = -1;
    FontSpec font;
    quint32 foreColor = kDarkGrey;
    // Names the entries: new whenever they change, and never the same for two lists that were
    // filled apart, so a long list is refilled only when it must be, also when a panel moves.
    quint64 revision = 0;
    // What the operator typed into the open list, and the entries it leaves in sight.
    ListFilter filter;

    QString text() const
    {
        return listIndex >= 0 && listIndex < items.size() ? items[listIndex] : QString();
    }
    void clear()
    {
        items.clear();
        itemRows.clear();
        hiddenEntry = -1;
        m_indexOfRow.clear();
        listIndex = -1;
        revision = nextRevision();
        filter.clear();
    }
    // The entry that shows a source the panel hides (the one on air): a search never offers it.
    // -1 for none.
    int hiddenEntry = -1;
    // Entries and their rows are set together, here only.
    void setItems(QStringList entries, std::vector<int> rows = {}, int hidden = -1)
    {
        items = std::move(entries);
        hiddenEntry = hidden;
        itemRows = std::move(rows);
        itemRows.resize(static_cast<size_t>(items.size()), -1);
        const int highest
            = itemRows.empty() ? -1 : *std::max_element(itemRows.begin(), itemRows.end());
        m_indexOfRow.assign(static_cast<size_t>(highest + 1), -1);
        for (size_t i = itemRows.size(); i-- > 0;) {
            if (itemRows[i] >= 0)
                m_indexOfRow[static_cast<size_t>(itemRows[i])] = static_cast<int>(i);
        }
        listIndex = -1;
        revision = nextRevision();
        filter.refill(items, hiddenEntry);
    }
    // As the list shows: the rows behind the entries do not count. The entries change only
    // with a new revision, so two lists of one revision hold the same entries: thousands of
    // names are not compared one by one for every panel on every poll.
    bool operator==(const ComboBox &o) const
    {
        return static_cast<const Control &>(*this) == o && revision == o.revision
            && listIndex == o.listIndex && font == o.font && foreColor == o.foreColor
            && filter == o.filter && items.size() == o.items.size();
    }
    // The first entry that shows table row `row`, or -1.
    int indexOfRow(int row) const
    {
        return row >= 0 && static_cast<size_t>(row) < m_indexOfRow.size()
            ? m_indexOfRow[static_cast<size_t>(row)]
            : -1;
    }

private:
    static quint64 nextRevision()
    {
        static std::atomic<quint64> last {0};
        return last.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    std::vector<int> m_indexOfRow;
};

struct PictureButton : Control
{
    bool down = false; // shown lit: its take waits for the server
    bool locked = false; // shows a padlock instead of its face
    bool operator==(const PictureButton &) const = default;
};

struct PictureBox : Control
{
    quint32 backColor = rgb(212, 208, 200);
    bool operator==(const PictureBox &) const = default;
};

struct ScrollBar : Control
{
    int value = 0;
    int min = 0;
    int max = 32767;
    int smallChange = 1;
    int largeChange = 1;
    bool operator==(const ScrollBar &) const = default;
};

struct MenuItem
{
    QString caption;
    bool enabled = true;
    bool visible = true;
    bool checked = false;
    bool operator==(const MenuItem &) const = default;
};

// One display panel: element i of each control array of the main window.
struct DisplayPanel
{
    Frame panelFrame;
    Label inUseLabel;
    Label standByLabel;
    PictureButton takeButton;
    Label takeCaption;
    Label inUseHeading;
    Label standByHeading;
    ComboBox sourceList;
    // The frame's place and size are the window's twips. The controls inside it keep the
    // panel's own places and fonts, drawn this many percent as large (large text).
    int scalePercent = 100;
    bool operator==(const DisplayPanel &) const = default;
};
