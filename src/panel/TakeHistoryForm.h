#pragma once

#include "TakeTracker.h"

#include <QString>
#include <QStringList>

#include <vector>

struct Variables;

// The take history window: the session's take records, newest first, for one output or all,
// and the selected lines as text for the clipboard.
class TakeHistoryForm
{
public:
    TakeHistoryForm(const Variables &v, const TakeTracker &takes);

    bool visible = false;
    // The destination channel shown, -1 for all.
    int outputFilter = -1;

    // "All outputs" first, then each output the records name, by channel.
    QStringList outputChoices() const;
    // The channel of each choice after the first.
    std::vector<int> outputChannels() const;
    void chooseOutput(int choice);

    // The records shown, newest first.
    std::vector<const TakeTracker::Record *> shown() const;
    QStringList row(const TakeTracker::Record &r) const;
    // The shown rows given, as tab-separated lines.
    QString copyText(const std::vector<int> &rows) const;

private:
    const Variables &v;
    const TakeTracker &m_takes;
};
