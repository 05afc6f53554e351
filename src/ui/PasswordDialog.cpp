/*
 * Renders a ServerPasswordForm in a modal dialog and hands the operator's typing, Return, OK,
 * Cancel, Escape and closing to it. Each handler calls the form, then finishIfHidden renders the
 * form again and ends the dialog once the form has hidden itself. run activates the form before
 * rendering, and dismiss unloads it.
 */
#include "PasswordDialog.h"

#include "setup/ServerPasswordForm.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

using namespace Qt::StringLiterals;

PasswordDialog::PasswordDialog(ServerPasswordForm &form, QWidget *parent)
    : QDialog(parent), m_form(form)
{
    setObjectName(u"ServerPasswordForm"_s);
    setModal(true);
    m_switcher = new QLabel(this);
    m_switcher->setObjectName(u"LblSwitcher"_s);
    m_ip = new QLabel(this);
    m_ip->setObjectName(u"lblIP"_s);
    m_password = new QLineEdit(this);
    m_password->setObjectName(u"txtPassword"_s);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setStyleSheet(u"lineedit-password-character: 42"_s); // "*"
    m_password->setAccessibleName(u"Password"_s);
    m_ok = new QPushButton(this);
    m_ok->setObjectName(u"CmdOk"_s);
    // Neither button is a default, so Return in the password box reaches only the returnPressed
    // handler below and presses no button as well.
    m_ok->setAutoDefault(false);
    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(u"cmdCancel"_s);
    m_cancel->setAutoDefault(false);

    auto *grid = new QGridLayout(this);
    grid->addWidget(m_switcher, 0, 0);
    grid->addWidget(m_ip, 0, 1);
    grid->addWidget(m_password, 1, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    grid->addLayout(buttons, 2, 0, 1, 2);

    // textEdited comes only from the operator, so render's setText does not write back into the
    // form.
    connect(m_password, &QLineEdit::textEdited, this,
        [this](const QString &text) { m_form.txtPassword = text; });
    connect(m_password, &QLineEdit::returnPressed, this, [this] {
        m_form.onPasswordKey(13);
        finishIfHidden();
    });
    connect(m_ok, &QPushButton::clicked, this, [this] {
        m_form.onOkClicked();
        finishIfHidden();
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_form.onCancelClicked();
        finishIfHidden();
    });
}

void PasswordDialog::render()
{
    setWindowTitle(m_form.caption);
    m_switcher->setText(m_form.LblSwitcher.caption);
    m_ip->setText(m_form.lblIP.caption);
    m_ok->setText(m_form.CmdOk.caption);
    m_cancel->setText(m_form.cmdCancel.caption);
    const QSignalBlocker block(m_password);
    m_password->setText(m_form.txtPassword);
}

void PasswordDialog::run()
{
    m_form.onActivate();
    render();
    m_password->setFocus();
    exec();
    // Once exec returns, the password does not stay in the widget.
    m_password->clear();
}

// Closes the dialog from outside; reject runs only while it is shown.
void PasswordDialog::dismiss()
{
    m_form.onUnload();
    if (isVisible())
        reject();
}

// Called after every form handler: the form decides when the dialog is done by clearing visible,
// and accept then ends exec.
void PasswordDialog::finishIfHidden()
{
    render();
    if (!m_form.visible)
        accept();
}

void PasswordDialog::keyPressEvent(QKeyEvent *event)
{
    // Escape is the Cancel button: the server still gets its (empty) answer.
    if (event->key() == Qt::Key_Escape) {
        m_form.onCancelClicked();
        finishIfHidden();
        return;
    }
    QDialog::keyPressEvent(event);
}

void PasswordDialog::closeEvent(QCloseEvent *event)
{
    // Only while the form is still shown, so a close after OK or Cancel does not cancel a second
    // time.
    if (m_form.visible)
        m_form.onCancelClicked();
    event->accept();
    QDialog::closeEvent(event);
}
