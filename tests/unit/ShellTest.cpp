/*
 * Drives the main window's Setup, About and Help commands against a fake operator that records
 * each window shown and runs the whileShown hook while that window is up. The fixture turns
 * stay-on-top on, lays the form out and opens panel 1's list. The tests check that stay-on-top is
 * dropped while a window shows and set again afterwards, and that Setup opens only after a
 * successful login.
 */
#include "model/Variables.h"
#include "panel/MainWindowForm.h"
#include "support/TestSupport.h"

namespace {

using Window = Operator::Window;

// The main window's menu commands that open other windows.
class ShellCommands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        op.v = &v;
        form.createPanel(1); // the two panels every start begins with
        v.bFirstLoad = false;
        v.lStayOnTop = Variables::kStayOnTop;
        form.applyZOrder(v.lStayOnTop);
        form.width = 3255;
        form.height = 3400;
        form.onResize();
        form.board.onStandByClicked(1); // a list is open
        ASSERT_TRUE(form.panels[1].controls.sourceList.visible);
    }
    Variables v;
    FakeOperator op;
    MainWindowForm form {v, op};
};

TEST_F(ShellCommands, SetupNeedsTheLogin)
{
    bool onTopWhileShown = true;
    op.whileShown = [&](Window w) {
        // The && keeps this true only if every window shown saw stayOnTop set, so one window shown
        // without it makes the check below pass.
        onTopWhileShown = onTopWhileShown && form.stayOnTop;
        if (w == Window::Login)
            v.bLoggedIn = false;
    };
    form.onSetupClicked();
    ASSERT_EQ(op.shown.size(), 1u) << "a refused login leaves the setup screen closed";
    EXPECT_EQ(op.shown[0].window, Window::Login);
    EXPECT_FALSE(onTopWhileShown) << "the login is not hidden behind the main window";
    EXPECT_TRUE(form.stayOnTop);
    EXPECT_FALSE(form.panels[1].controls.sourceList.visible) << "the open list is closed first";

    // Logged in: the setup screen follows, and its changes are laid out at once.
    op.shown.clear();
    op.whileShown = [&](Window w) {
        if (w == Window::Login) {
            v.bLoggedIn = true;
        } else {
            // Creating panel 2 inside the Setup window stands for a change made there, which must
            // be laid out before onSetupClicked returns.
            form.createPanel(2);
        }
    };
    form.onSetupClicked();
    ASSERT_EQ(op.shown.size(), 2u);
    EXPECT_EQ(op.shown[1].window, Window::Setup);
    EXPECT_EQ(op.shown[0].login, Operator::Login::SignIn);
    // 360 + 2 * 2160 = 4680.
    EXPECT_EQ(form.panels[2].placeTop, 360 + 2 * 2160) << "the third panel is placed by the resize";
    EXPECT_TRUE(form.stayOnTop);
}

TEST_F(ShellCommands, AboutAndHelp)
{
    bool onTopWhileShown = true;
    op.whileShown = [&](Window) {
        // Plain assignment: only the last window shown decides the result.
        onTopWhileShown = form.stayOnTop;
    };
    form.onAboutClicked();
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].window, Window::About);
    EXPECT_FALSE(onTopWhileShown);
    EXPECT_TRUE(form.stayOnTop);

    v.sAppPath = QStringLiteral("/opt/panel/");
    form.onHelpContentsClicked();
    ASSERT_EQ(op.helpFiles.size(), 1u);
    EXPECT_TRUE(op.helpFiles[0].endsWith(QStringLiteral("/orbisel-help.html")));
}

} // namespace
