// The program's other windows, rendered from their forms.

#include "setup/LoginForm.h"
#include "setup/ServerPasswordForm.h"
#include "support/Screenshot.h"
#include "support/TcpLinkFixture.h"
#include "tcplink/Frames.h"
#include "ui/HelpWindow.h"
#include "ui/LoginDialog.h"
#include "ui/MainWindow.h"
#include "ui/PanelWidget.h"
#include "ui/PasswordDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

namespace {

// The main window over a panel linked up with a scripted Server Module that knows salvos.
class SalvoWindowTest : public TcpLinkTest
{
protected:
    // Panels 0 to 2 are linked to the scripted server before anything is shown, so the first
    // screenshot already has linked panels.
    void SetUp() override
    {
        connectPanels({0, 1, 2});
        linkUp();
        form.Show();
        // refresh() copies the form's state onto the widgets before the window appears.
        window.refresh();
        window.show();
    }
    // Built over the fixture's form; the widgets follow the form only on refresh().
    MainWindow window {form};
};

TEST_F(SalvoWindowTest, SalvoModeAndKeyListOnPanelZero)
{
    screenshot(&window, "crosspoint-mode.png");
    // The handler changes only the form, so refresh() is needed before the widgets show salvo
    // mode.
    form.board.onSalvoModeClicked();
    window.refresh();
    PanelWidget *p = window.panel(0);
    EXPECT_EQ(p->title(), QStringLiteral("Salvo Mode"));
    EXPECT_EQ(p->standByLabel->text(), QStringLiteral("CLOSE   "));
    screenshot(&window, "salvo-mode.png");

    take(0); // CLOSE carries a key: armed
    form.board.onStandByClicked(0);
    window.refresh();
    EXPECT_TRUE(p->sourceList->isVisibleTo(&window));
    EXPECT_EQ(p->sourceList->count(), 255);
    EXPECT_EQ(p->sourceList->currentText(), QStringLiteral("Key 002"));
    EXPECT_EQ(p->inUseLabel->text(), QStringLiteral("CLOSE   "));
    screenshot(&window, "salvo-keys.png");
}

TEST(HelpWindowTest, ShowsTheHelpFile)
{
    HelpWindow help;
    // ORBISEL_HELP_FILE is a build-time macro naming the help file.
    help.showFile(QStringLiteral(ORBISEL_HELP_FILE));
    auto *text = help.findChild<QTextBrowser *>(QStringLiteral("helpText"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->toPlainText().contains(QStringLiteral("Choosing and taking a source")));
    EXPECT_TRUE(text->toPlainText().contains(
        QStringLiteral("Error Reading VEQ Server Network Data Files!")));
    screenshot(&help, "help.png");
}

TEST(LoginDialogTest, FirstRunChoosesNameAndPassword)
{
    Variables v;
    FakeOperator op;
    v.sUserName = QStringLiteral("op");
    LoginForm form(v, op);
    LoginDialog dialog(form, nullptr);
    // run() blocks in the dialog's modal loop. The checks and typing are queued with a zero timer
    // so they run once that loop turns, and the OK click inside ends it.
    QTimer::singleShot(0, &dialog, [&] {
        auto *user = dialog.findChild<QLineEdit *>(QStringLiteral("txtUserName"));
        auto *password = dialog.findChild<QLineEdit *>(QStringLiteral("txtPassword"));
        EXPECT_EQ(user->text(), QStringLiteral("op"));
        EXPECT_EQ(password->echoMode(), QLineEdit::Password);
        // Cancel stays disabled for the FirstUser login asked for below.
        EXPECT_FALSE(dialog.findChild<QPushButton *>(QStringLiteral("cmdCancel"))->isEnabled());
        screenshot(&dialog, "login-new.png");
        QTest::keyClicks(password, QStringLiteral("on air"));
        dialog.findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
    });
    // OK makes run() return true. The typed password is stored into v, and the preset user name is
    // kept.
    EXPECT_TRUE(dialog.run(Operator::Login::FirstUser));
    EXPECT_EQ(v.sPassword, QStringLiteral("on air"));
    EXPECT_EQ(v.sUserName, QStringLiteral("op"));
}

TEST(PasswordDialogTest, AsksForTheServerPassword)
{
    Variables v;
    FakeOperator op;
    MainWindowForm main(v, op);
    FakeSocket socket;
    // Marked connected, and set as the main form's socket; every write is recorded, so the reply
    // can be counted below.
    socket.connected = true;
    main.setSocket(socket);
    v.sIPAddress = QStringLiteral("127.0.0.1");
    v.bTCPMode = true;
    ServerPasswordForm form(v, main);
    PasswordDialog dialog(form, nullptr);
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_EQ(dialog.findChild<QLabel *>(QStringLiteral("lblIP"))->text(),
            QStringLiteral("IP: 127.0.0.1"));
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Enter Password"));
        screenshot(&dialog, "server-password.png");
        QTest::keyClicks(
            dialog.findChild<QLineEdit *>(QStringLiteral("txtPassword")), QStringLiteral("x"));
        dialog.findChild<QPushButton *>(QStringLiteral("CmdOk"))->click();
    });
    dialog.run();
    // Exactly one frame is written: the password reply built from the typed text. The link's shown
    // flag is cleared afterwards.
    ASSERT_EQ(socket.written.size(), 1u);
    EXPECT_EQ(socket.written[0], Frames::passwordReply(QStringLiteral("x")));
    EXPECT_FALSE(main.session.tcpLink()->bPasswordShown);
}

} // namespace
