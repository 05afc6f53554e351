#pragma once

#include <QDialog>

class LinkOptionsForm;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The link options dialog: renders LinkOptionsForm and forwards clicks, keys and hovering to it.
class OptionsDialog : public QDialog
{
    Q_OBJECT
public:
    OptionsDialog(LinkOptionsForm &form, QWidget *parent);

    // Activates the form and shows it modally until it hides itself.
    void run();
    // Copies the form's state into the widgets.
    void render();

public slots:
    // Escape and the window's close button are Cancel.
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *addBox(const QString &name, QWidget *parent, int field, QString *text);
    void finishIfHidden();

    LinkOptionsForm &m_form;
    QLabel *m_lblRefresh;
    QLineEdit *m_txtRefreshRate;
    QLabel *m_lblTimeout;
    QLineEdit *m_txtTimeout;
    QGroupBox *m_frIP;
    QLabel *m_lblIP;
    QLineEdit *m_txtIP;
    QLabel *m_lblIpPort;
    QLineEdit *m_txtIpPort;
    QLabel *m_lblPassword;
    QLineEdit *m_txtPassword;
    QCheckBox *m_chkAutoReconnect;
    QGroupBox *m_FrHelp;
    QLabel *m_lblHelp;
    QPushButton *m_cmdOk;
    QPushButton *m_cmdCancel;
};
