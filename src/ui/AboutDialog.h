#pragma once

#include <QDialog>

class AboutForm;
class QGroupBox;
class QLabel;
class QPushButton;

// The about box: renders AboutForm; its one button hides it.
class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    AboutDialog(AboutForm &form, QWidget *parent);

    // Activates the form and shows it modally until it hides itself.
    void run();
    // Copies the form's state into the widgets.
    void render();

    // The picture beside the maker's name, drawn rather than stored.
    static QPixmap picture(int size);

public slots:
    // Escape and the window's close button are the OK button.
    void reject() override;

private:
    QLabel *addLabel(const QString &name, QWidget *parent);
    void finishIfHidden();

    AboutForm &m_form;
    QLabel *m_Image1;
    QLabel *m_lblVEQtitle;
    QLabel *m_lblVEQaddress;
    QLabel *m_lblVEQaddress2;
    QGroupBox *m_frmVersionInfo;
    QLabel *m_lblVersionInfo;
    QGroupBox *m_frmSetupInfo;
    QLabel *m_lblSrvLoc;
    QLabel *m_lblServerLocation;
    QLabel *m_lblOtCtl;
    QLabel *m_lblOutputControlled;
    QLabel *m_lblRefresh;
    QLabel *m_lblRate;
    QLabel *m_lblTimeOutPeriod;
    QLabel *m_LblTimeOut;
    QPushButton *m_cmdAboutquit;
};
