#pragma once

#include <QDialog>

#include <functional>
#include <map>

class SetupForm;
class QAbstractButton;
class QCheckBox;
class QComboBox;
class QFileSystemModel;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeView;
struct SetupItem;

// The setup screen: renders SetupForm and forwards the operator's actions to it.
class SetupDialog : public QDialog
{
    Q_OBJECT
public:
    SetupDialog(SetupForm &form, QWidget *parent);

    // Shows the form modally until it hides itself.
    void run();
    void render();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;

private:
    QPushButton *button(const QString &name, QWidget *parent);
    // Runs a handler of the form, then shows the result; closes when the form hid itself.
    void act(const std::function<void()> &handler);
    void hover(QWidget *widget, const QString &control);
    void renderItem(QAbstractButton *w, const SetupItem &item);

    SetupForm &m_form;
    bool m_rendering = false;
    std::map<QObject *, QString> m_hover;

    QRadioButton *m_tcp;
    QRadioButton *m_file;
    QPushButton *m_changeOptions;
    QPushButton *m_changePassword;
    QGroupBox *m_dirFrame;
    QFileSystemModel *m_dirs;
    QTreeView *m_tree;
    QLineEdit *m_path;
    QPushButton *m_verify;
    QCheckBox *m_stayOnTop;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    QLabel *m_help;

    QGroupBox *m_editor;
    QLabel *m_destination;
    QComboBox *m_outputs;
    QRadioButton *m_control;
    QRadioButton *m_monitor;
    QCheckBox *m_hideInhibits;
    QCheckBox *m_presetExchange;
    QPushButton *m_start;
    QPushButton *m_back;
    QPushButton *m_forward;
    QPushButton *m_end;
    QPushButton *m_edit;
    QPushButton *m_remove;
    QPushButton *m_add;
};
