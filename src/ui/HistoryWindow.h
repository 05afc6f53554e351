#pragma once

#include <QElapsedTimer>
#include <QWidget>

class TakeHistoryForm;
class QComboBox;
class QPushButton;
class QTableView;
class HistoryModel;

// The take history window: renders its form's records, newest first, and follows them live.
class HistoryWindow : public QWidget
{
    Q_OBJECT
public:
    HistoryWindow(TakeHistoryForm &form, QWidget *parent);

    // Shows the records as they are now, when they changed since the last time.
    void render(quint64 revision);
    // The selected lines to the clipboard.
    void copySelection();

    QComboBox *cmbOutput = nullptr;
    QTableView *tblHistory = nullptr;
    QPushButton *cmdCopy = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    TakeHistoryForm &m_form;
    HistoryModel *m_model = nullptr;
    quint64 m_revision = ~quint64(0);
    int m_filter = -2;
    QElapsedTimer m_shownAt;
};
