#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class PanelBoard;
struct ComboBox;

// What the operator typed into an open list, and the entries it leaves in sight: those whose
// name holds the text anywhere, in any case, in the list's own order. The entries themselves
// stay as the list has them, so an entry chosen through the filter is the list's entry and
// stands for the table row behind it.
struct ListFilter
{
    QString text; // empty: no filter, every entry in sight
    // The list positions of the entries in sight while there is a text, ascending.
    std::vector<int> entries;
    // The entry in sight that Enter takes: its place among those in sight, -1 for none.
    int current = -1;
    // New with every change, and never the same for two filters: the list is redrawn only when
    // the filter changed.
    quint64 revision = 0;

    bool active() const { return !text.isEmpty(); }
    // The list position of the entry at place `shown` of those in sight, or -1.
    int entryAt(int shown, qsizetype listSize) const;
    // The place among those in sight of the entry at list position `entry`, or -1.
    int shownAt(int entry) const;
    // Filters `items` by `typed`; the entry at `hidden` (a source the panel hides, shown as the
    // one on air) is never offered. -1 for none.
    void setText(const QString &typed, const QStringList &items, int hidden = -1);
    // The list was filled anew: the same text over the new entries.
    void refill(const QStringList &items, int hidden = -1);
    void clear();

    bool operator==(const ListFilter &o) const { return revision == o.revision; }

private:
    void search(const QString &typed, const QStringList &items, int hidden, bool narrowing);
};

// Typing into a panel's open list: the keys the operator types there, and choosing through
// what they leave in sight. Works on the lists of the main window's form, whatever they hold:
// sources, salvos, keys.
class SourceFilter
{
public:
    explicit SourceFilter(PanelBoard &board) : m_board(board) { }

    // Text typed into panel p's list narrows it.
    void type(int p, const QString &text);
    // Takes the last character typed back; false when nothing was typed.
    bool backspace(int p);
    // Clears the filter; false when there was none (the dropped list then closes as before).
    bool escape(int p);
    // Chooses the entry at place `shown` of those in sight: the form's own choosing, given the
    // list position of that entry.
    void choose(int p, int shown);
    // The list dropped down or went up: the next typing starts afresh.
    void reset(int p);

private:
    ComboBox *list(int p) const;
    PanelBoard &m_board;
};
