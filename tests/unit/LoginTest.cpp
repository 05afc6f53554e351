/*
 * Drives LoginForm with a stored name and password in Variables, and checks what it shows through
 * a fake operator. open(purpose) fills the name, empties the password, and chooses the focus and
 * whether Cancel is enabled. onOkClicked then either checks the typed pair against the stored one
 * (SignIn) or stores the typed pair (FirstUser, PasswordChange). A refusal keeps the window open,
 * with one message and the offending field focused. An acceptance hides the window and empties the
 * password field.
 */
#include "model/Variables.h"
#include "setup/LoginForm.h"
#include "support/TestSupport.h"

namespace {

class LoginTest : public ::testing::Test
{
protected:
    // The stored pair that every SignIn case is checked against. The storing cases expect it to
    // survive a refusal.
    void SetUp() override
    {
        v.sUserName = QStringLiteral("Operator");
        v.sPassword = QStringLiteral("Secret1");
    }
    // Opens the window for a purpose, types, presses OK.
    void login(Operator::Login purpose, const QString &user, const QString &password)
    {
        form.open(purpose);
        form.txtUserName = user;
        form.txtPassword = password;
        form.onOkClicked();
    }

    Variables v;
    FakeOperator op;
    LoginForm form {v, op};
};

// The leftover text proves that opening clears the password field. The name is refilled from the
// stored one.
TEST_F(LoginTest, ActivationFillsTheNameAndEmptiesThePassword)
{
    form.txtPassword = QStringLiteral("left over");
    form.open(Operator::Login::FirstUser);
    EXPECT_TRUE(form.visible);
    EXPECT_EQ(form.txtUserName, QStringLiteral("Operator"));
    EXPECT_TRUE(form.txtPassword.isEmpty());
    EXPECT_FALSE(form.cmdCancel.enabled) << "the first run must choose";
    EXPECT_EQ(form.focus, LoginForm::Focus::UserName);
    form.open(Operator::Login::SignIn);
    EXPECT_TRUE(form.cmdCancel.enabled);
    EXPECT_EQ(form.focus, LoginForm::Focus::Password);
    EXPECT_EQ(form.caption, QStringLiteral("Login"));
}

TEST_F(LoginTest, OrdinaryLogin)
{
    struct Case
    {
        const char *user;
        const char *password;
        bool ok;
    };
    // The name is compared without case and the password exactly. A trailing space alone makes the
    // password wrong, and an empty pair fails against a stored one.
    const Case cases[] = {
        {"Operator", "Secret1", true},
        {"OPERATOR", "Secret1", true}, // the name regardless of case
        {"Operator", "secret1", false}, // the password exactly
        {"Operator", "Secret1 ", false},
        {"Someone", "Secret1", false},
        {"", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.user + std::string(" / ") + c.password);
        // Messages and bLoggedIn are reset each round, so the result of one case cannot pass for
        // the next.
        op.messages.clear();
        v.bLoggedIn = false;
        login(
            Operator::Login::SignIn, QString::fromLatin1(c.user), QString::fromLatin1(c.password));
        EXPECT_EQ(v.bLoggedIn, c.ok);
        EXPECT_EQ(form.accepted(), c.ok);
        EXPECT_EQ(form.visible, !c.ok);
        if (c.ok) {
            EXPECT_TRUE(form.accepted());
            EXPECT_TRUE(op.messages.empty());
            EXPECT_TRUE(form.txtPassword.isEmpty()) << "no copy of the password stays";
        } else {
            ASSERT_EQ(op.messages.size(), 1u);
            EXPECT_EQ(op.messages[0].text, QStringLiteral("Invalid Password, try again!"));
            EXPECT_EQ(op.messages[0].title, QStringLiteral("Login"));
            EXPECT_EQ(op.messages[0].icon, Operator::Icon::None);
            // After a refusal, the password is selected and focused so the operator can type over
            // it.
            EXPECT_TRUE(form.selectPassword);
            EXPECT_EQ(form.focus, LoginForm::Focus::Password);
        }
    }
    // Nothing stored yet: the empty password and the empty name log in.
    v.sUserName.clear();
    v.sPassword.clear();
    // With nothing stored, an empty name and an empty password match and log in.
    login(Operator::Login::SignIn, QString(), QString());
    EXPECT_TRUE(v.bLoggedIn);
}

TEST_F(LoginTest, NewAndChangeStoreWhatIsTyped)
{
    // FirstUser stores the typed pair, a non-ASCII letter included, but leaves bLoggedIn false.
    login(Operator::Login::FirstUser, QStringLiteral("Anna"), QStringLiteral("p\u00e4ss"));
    EXPECT_TRUE(form.accepted());
    EXPECT_EQ(v.sUserName, QStringLiteral("Anna"));
    EXPECT_EQ(v.sPassword, QStringLiteral("p\u00e4ss"));
    EXPECT_FALSE(v.bLoggedIn) << "choosing is not logging in";
    EXPECT_FALSE(form.visible);
    EXPECT_TRUE(form.txtPassword.isEmpty()) << "no copy of the password stays";

    // PasswordChange accepts and stores an empty password.
    login(Operator::Login::PasswordChange, QStringLiteral("Bert"), QString());
    EXPECT_TRUE(form.accepted());
    EXPECT_EQ(v.sUserName, QStringLiteral("Bert"));
    EXPECT_TRUE(v.sPassword.isEmpty());
}

// A user name or password the configuration file cannot keep would make every later save
// fail, or come back cut or empty: refused where it is typed, naming the character.
TEST_F(LoginTest, UnstorableTextIsRefusedWhereItIsTyped)
{
    // Each case holds a pair with one character the form must refuse, the text the message must
    // contain, and the field that must get focus. That field is the one holding the character.
    const struct
    {
        QString user;
        QString password;
        const char *names;
        LoginForm::Focus focus;
    } cases[] = {
        {QStringLiteral("Anna"), QString(QChar(0xFF)), "a character near the end",
            LoginForm::Focus::Password},
        {QStringLiteral("\u0141ukasz"), QStringLiteral("x"), "\"\u0141\" (U+0141)",
            LoginForm::Focus::UserName},
        {QStringLiteral("Anna"), QStringLiteral("se\tcret"), "a tab", LoginForm::Focus::Password},
        {QStringLiteral("Anna"), QStringLiteral("se\ncret"), "a line break",
            LoginForm::Focus::Password},
        {QStringLiteral("An\x0Bna"), QStringLiteral("x"), "the control character U+000B",
            LoginForm::Focus::UserName},
        {QStringLiteral("Anna"), QStringLiteral("x\x7F"), "the control character U+007F",
            LoginForm::Focus::Password},
        {QStringLiteral("Anna"), QStringLiteral("\U0001F600"), "(U+1F600)",
            LoginForm::Focus::Password},
    };
    // Both storing purposes are tried. After each refusal the stored pair must still be the
    // original one.
    for (const Operator::Login purpose :
        {Operator::Login::FirstUser, Operator::Login::PasswordChange}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::to_string(static_cast<int>(purpose)) + " " + c.names);
            op.messages.clear();
            login(purpose, c.user, c.password);
            EXPECT_TRUE(form.visible);
            EXPECT_FALSE(form.accepted());
            EXPECT_EQ(v.sPassword, QStringLiteral("Secret1"));
            EXPECT_EQ(v.sUserName, QStringLiteral("Operator"));
            EXPECT_EQ(form.focus, c.focus);
            ASSERT_EQ(op.messages.size(), 1u);
            EXPECT_TRUE(op.messages[0].text.contains(QString::fromUtf8(c.names)))
                << op.messages[0].text.toStdString();
        }
    }
    // What it can keep, it takes.
    login(Operator::Login::FirstUser, QStringLiteral("Zo\u00EB"), QStringLiteral("\u20AC uro"));
    // The name with a non-ASCII letter and the euro-sign password pass, so the refusal is not a
    // plain ASCII test.
    EXPECT_FALSE(form.visible);
    EXPECT_EQ(v.sUserName, QStringLiteral("Zo\u00EB"));
}

TEST_F(LoginTest, CancelFails)
{
    // Cancel on PasswordChange clears bLoggedIn, even though it was set before.
    v.bLoggedIn = true;
    form.open(Operator::Login::PasswordChange);
    form.onCancelClicked();
    EXPECT_FALSE(v.bLoggedIn);
    EXPECT_FALSE(form.accepted());
    EXPECT_FALSE(form.visible);
    // The first run has no way out but OK.
    form.open(Operator::Login::FirstUser);
    // On FirstUser, a close request leaves the window open and nothing accepted.
    form.onQueryClose();
    EXPECT_TRUE(form.visible);
    EXPECT_FALSE(form.accepted());
}

} // namespace
