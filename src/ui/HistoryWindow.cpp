/*
 * Shows a TakeHistoryForm as a table, under an output chooser and a copy button. HistoryModel
 * holds copies of the rows the form formats. render() rebuilds them from the form's shown records,
 * refills the chooser when its choices change, and keeps the selection on the same records.
 * Choosing an output and copying go through the form, and closing the window marks the form
 * hidden.
 */
#include "HistoryWindow.h"

#include "panel/TakeHistory.h"
#include "panel/TakeHistoryForm.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The rows of the history as the form gives them.
class HistoryModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(std::vector<QStringList> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    int rowCount(const QModelIndex &parent = {}) const override
    {
        // A flat table: only the root has rows and columns, and the column count follows the
        // history's headings.
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex &parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(TakeHistory::headings().size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        const QStringList &row = m_rows[static_cast<size_t>(index.row())];
        // A row shorter than the headings shows empty cells for the missing columns.
        return index.column() < row.size() ? row[index.column()] : QString();
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
            return {};
        // QStringList::value gives an empty string for a section beyond the headings.
        return TakeHistory::headings().value(section);
    }

private:
    std::vector<QStringList> m_rows;
};

HistoryWindow::HistoryWindow(TakeHistoryForm &form, QWidget *parent)
    : QWidget(parent, Qt::Window), m_form(form)
{
    setObjectName(u"TakeHistoryForm"_s);
    setWindowTitle(u"Take History"_s);
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    auto *label = new QLabel(u"&Output:"_s, this);
    cmbOutput = new QComboBox(this);
    cmbOutput->setObjectName(u"cmbOutput"_s);
    cmbOutput->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    label->setBuddy(cmbOutput);
    cmdCopy = new QPushButton(u"&Copy"_s, this);
    cmdCopy->setObjectName(u"cmdCopy"_s);
    bar->addWidget(label);
    bar->addWidget(cmbOutput);
    bar->addStretch(1);
    bar->addWidget(cmdCopy);
    layout->addLayout(bar);

    tblHistory = new QTableView(this);
    tblHistory->setObjectName(u"tblHistory"_s);
    m_model = new HistoryModel(this);
    tblHistory->setModel(m_model);
    tblHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    tblHistory->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tblHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblHistory->verticalHeader()->hide();
    tblHistory->horizontalHeader()->setStretchLastSection(true);
    tblHistory->setWordWrap(false);
    layout->addWidget(tblHistory, 1);
    resize(760, 360);

    // activated fires for user choices only, so the form's filter changes only here. The render
    // that follows passes its first test because the filter now differs.
    connect(cmbOutput, &QComboBox::activated, this, [this](int choice) {
        m_form.chooseOutput(choice);
        render(m_revision);
    });
    connect(cmdCopy, &QPushButton::clicked, this, &HistoryWindow::copySelection);
    auto *copy = new QShortcut(QKeySequence::Copy, this);
    connect(copy, &QShortcut::activated, this, &HistoryWindow::copySelection);
}

void HistoryWindow::render(quint64 revision)
{
    if (revision == m_revision && m_filter == m_form.outputFilter)
        return;
    // A storm of takes changes the records many times a second: the window follows them a few
    // times a second, which an eye can follow, not at every take.
    if (m_filter == m_form.outputFilter && m_shownAt.isValid() && m_shownAt.elapsed() < 200)
        return;
    // A render within 200 ms of the last one is dropped unless the filter changed, so records that
    // arrive then wait for a later render call to appear.
    m_shownAt.start();
    m_revision = revision;
    m_filter = m_form.outputFilter;
    {
        // Blocked so that refilling and reselecting the chooser run no handler.
        const QSignalBlocker block(cmbOutput);
        const QStringList choices = m_form.outputChoices();
        QStringList now;
        for (int i = 0; i < cmbOutput->count(); ++i)
            now << cmbOutput->itemText(i);
        if (now != choices) {
            cmbOutput->clear();
            cmbOutput->addItems(choices);
        }
        const std::vector<int> outputs = m_form.outputChannels();
        const auto it = std::find(outputs.begin(), outputs.end(), m_form.outputFilter);
        // Item 0 stands for a filter that is not among the output channels; channel i of
        // outputChannels is item i + 1. With outputs {5, 9} and filter 9, the index is 2.
        cmbOutput->setCurrentIndex(
            it == outputs.end() ? 0 : static_cast<int>(it - outputs.begin()) + 1);
    }
    // New records come in at the top: the selection stays on the lines it was on.
    std::vector<int> selected;
    for (const QModelIndex &i : tblHistory->selectionModel()->selectedRows())
        selected.push_back(i.row());
    const int before = m_model->rowCount();
    std::vector<QStringList> rows;
    for (const TakeTracker::Record *r : m_form.shown())
        rows.push_back(m_form.row(*r));
    // The change in row count is taken as records added at the top: with 10 rows before and 13
    // now, a selected row 4 moves to row 7. Rows pushed past the end, or below zero when the count
    // falls, are dropped from the selection.
    const int added = static_cast<int>(rows.size()) - before;
    m_model->setRows(std::move(rows));
    for (int row : selected) {
        if (row + added >= 0 && row + added < m_model->rowCount())
            tblHistory->selectionModel()->select(m_model->index(row + added, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    tblHistory->resizeColumnsToContents();
}

void HistoryWindow::copySelection()
{
    std::vector<int> rows;
    for (const QModelIndex &i : tblHistory->selectionModel()->selectedRows())
        rows.push_back(i.row());
    // Rows go in selection order and the form builds the text; an empty result leaves the
    // clipboard as it was.
    const QString text = m_form.copyText(rows);
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void HistoryWindow::closeEvent(QCloseEvent *event)
{
    // Closing marks the form hidden, so the main window's next refresh does not show the window
    // again.
    m_form.visible = false;
    QWidget::closeEvent(event);
}
