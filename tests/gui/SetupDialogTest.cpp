/*
 * Drives the setup screen through its real widgets over a SetupForm, and checks two things: that
 * clicks, hover events and accessible toggle actions reach the form, and that the form's state
 * comes back onto the screen. The fixture writes a simple test switcher into its directory, makes
 * two panels, points the application path there and reads the server files before opening the
 * form. Every test therefore starts in file mode, with OK locked until the server is verified.
 * Widgets are found by object name, so renaming one in the dialog breaks these lookups.
 */
#include "ui/SetupDialog.h"

#include "setup/SetupForm.h"
#include "support/FileLinkFixture.h"
#include "support/Screenshot.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWindow>

namespace {

class SetupDialogTest : public FileLinkFixture
{
protected:
    void SetUp() override
    {
        TestSwitcher s = TestSwitcher::simple(6, 4);
        s.writeTo(dir.path());
        makePanels({0, 1});
        v.sAppPath = dir.path() + u'/';
        // ASSERT_TRUE ends SetUp at once if the files can't be read, so no test runs on a form
        // without server data.
        ASSERT_TRUE(form.session.fileLink()->readServerFiles());
        // open() prepares the form, render() copies it onto the widgets and show() maps the
        // window. In this order the window's first frame already shows the form's state.
        setup.open();
        dialog.render();
        dialog.show();
    }
    template<typename T>
    T *child(const char *name)
    {
        // A missing widget records a failure that names it, and null is then returned to the
        // caller.
        T *w = dialog.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Members are built in declaration order: setup comes before dialog, which is given setup.
    // Both use the fixture's v, form and op.
    SetupForm setup {v, form, op};
    SetupDialog dialog {setup, nullptr};
};

// Walks the locked screen, Verify, Edit, a hover and a switch to TCP/IP, checking after each one
// the enabled states and texts that follow from it.
TEST_F(SetupDialogTest, RendersTheScreenAndForwardsTheOperatorsActions)
{
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("VEQ Orbisel Setup"));
    EXPECT_TRUE(child<QRadioButton>("optFile")->isChecked());
    EXPECT_FALSE(child<QPushButton>("cmdOk")->isEnabled()) << "locked until verified";
    EXPECT_TRUE(child<QPushButton>("cmdVerifyServer")->isEnabled());
    EXPECT_EQ(child<QComboBox>("cmboOutputSelect")->count(), 4);
    screenshot(&dialog, "setup-locked.png");

    // Verifying reports through the operator's message list and unlocks OK and Add.
    QTest::mouseClick(child<QPushButton>("cmdVerifyServer"), Qt::LeftButton);
    ASSERT_FALSE(op.messages.empty());
    EXPECT_EQ(op.messages.back().title, QStringLiteral("Server Location Verified"));
    EXPECT_TRUE(child<QPushButton>("cmdOk")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("CmdAdd")->isEnabled());

    QTest::mouseClick(child<QPushButton>("cmdEdit"), Qt::LeftButton);
    EXPECT_TRUE(child<QComboBox>("cmboOutputSelect")->isEnabled());
    EXPECT_EQ(child<QPushButton>("cmdCancel")->toolTip(), QStringLiteral("Abort any changes"));
    screenshot(&dialog, "setup-editing.png");

    // Hover help follows the mouse.
    QEvent enter(QEvent::Enter);
    // An Enter event sent straight to the check box, without moving the mouse, is enough to change
    // the help label.
    QCoreApplication::sendEvent(child<QCheckBox>("chkStayOnTop"), &enter);
    EXPECT_TRUE(child<QLabel>("lblHelp")->text().startsWith(
        QStringLiteral("Select this option to keep the VEQ Zovuzuza displayed")));

    // click() goes through the widget, so the form's handler runs: Verify is disabled and the
    // options button is renamed for TCP/IP.
    child<QRadioButton>("optTCPIP")->click();
    EXPECT_TRUE(setup.optTCPIP.checked);
    EXPECT_FALSE(child<QPushButton>("cmdVerifyServer")->isEnabled());
    EXPECT_EQ(child<QPushButton>("cmdChangeOptions")->text(), QStringLiteral("Change IP O&ptions"));
}

// Assistive technology works an option button or a check box through its accessible "Toggle"
// action, which changes the button's state without clicking it.
void toggleAccessibly(QAbstractButton *button)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(accessible, nullptr);
    QAccessibleActionInterface *actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    // An ASSERT in a void helper returns from the helper only; the calling test goes on.
    const QString toggle = QAccessibleActionInterface::toggleAction();
    ASSERT_TRUE(actions->actionNames().contains(toggle));
    const bool was = button->isChecked();
    actions->doAction(toggle);
    // Only a flip is required, so the same helper serves a radio button being selected and a check
    // box being cleared.
    EXPECT_NE(button->isChecked(), was);
}

// Each step toggles one button accessibly, then checks through done the form state the matching
// click handler leaves, and that widget and form agree.
TEST_F(SetupDialogTest, AssistiveTechnologyActsAsAClick)
{
    struct Step
    {
        const char *button;
        // Pointer to the SetupForm member mirroring the button, read after the toggle as
        // setup.*item.
        SetupItem SetupForm::*item;
        std::function<bool(const SetupForm &)> done;
    };
    const Step steps[] = {
        {"optTCPIP", &SetupForm::optTCPIP,
            [](const SetupForm &s) {
                return !s.optFile.checked
                    && s.cmdChangeOptions.caption == QStringLiteral("Change IP O&ptions")
                    && !s.cmdVerifyServer.enabled && s.cmdEdit.enabled;
            }},
        {"optFile", &SetupForm::optFile,
            [](const SetupForm &s) {
                return !s.optTCPIP.checked
                    && s.cmdChangeOptions.caption == QStringLiteral("Change File O&ptions")
                    && s.cmdVerifyServer.enabled;
            }},
        {"chkStayOnTop", &SetupForm::chkStayOnTop,
            [](const SetupForm &s) {
                // Stay-on-top starts checked below, so its toggle clears it.
                return !s.chkStayOnTop.checked;
            }},
        {"OptMonitor", &SetupForm::OptMonitor,
            [](const SetupForm &s) {
                return s.OptMonitor.checked && !s.OptControl.checked;
            }},
        {"OptControl", &SetupForm::OptControl,
            [](const SetupForm &s) {
                return s.OptControl.checked && !s.OptMonitor.checked;
            }},
        {"chkHideInhibits", &SetupForm::chkHideInhibits,
            [](const SetupForm &s) {
                return s.chkHideInhibits.checked;
            }},
        {"chkPresetExchange", &SetupForm::chkPresetExchange,
            [](const SetupForm &s) {
                return s.chkPresetExchange.checked;
            }},
    };
    // Browsing, stay-on-top checked, panel 0 a Control panel without its options; then the
    // editor's own buttons, in an edit.
    v.lStayOnTop = Variables::kStayOnTop;
    // Clearing these flags on every panel makes both check boxes start unchecked, so their steps
    // expect them checked.
    for (Panel &p : form.panels)
        p.hideInhibits = p.presetExchange = false;
    setup.open();
    // Calling the handler directly unlocks the editor without a click, as Verify did in the first
    // test.
    setup.onVerifyServerClicked();
    dialog.render();
    ASSERT_TRUE(child<QCheckBox>("chkStayOnTop")->isChecked());
    for (const Step &step : steps) {
        SCOPED_TRACE(step.button);
        // The monitor/control and per-panel options need edit mode. Edit is pressed once, before
        // the first of them, and the later steps run in that same edit.
        if (std::string_view(step.button) == "OptMonitor") {
            QTest::mouseClick(child<QPushButton>("cmdEdit"), Qt::LeftButton);
            ASSERT_TRUE(setup.editing());
        }
        QAbstractButton *button = child<QAbstractButton>(step.button);
        ASSERT_TRUE(button->isEnabled());
        toggleAccessibly(button);
        EXPECT_TRUE(step.done(setup));
        EXPECT_EQ((setup.*step.item).checked, button->isChecked());
        // The screen shows the form's new state.
        EXPECT_EQ(child<QPushButton>("cmdChangeOptions")->text(), setup.cmdChangeOptions.caption);
        EXPECT_EQ(
            child<QPushButton>("cmdVerifyServer")->isEnabled(), setup.cmdVerifyServer.enabled);
    }
}

// OK gives the setup window the stay-on-top choice, also the native window as it stands: it keeps
// it while it is shown again, until another OK says otherwise.
TEST_F(SetupDialogTest, OkGivesTheWindowTheChosenLayer)
{
    // The first round starts unchecked, checks the box and expects the flag set. The second round
    // finds it checked from the first OK and clears it.
    v.lStayOnTop = Variables::kNotOnTop;
    for (const bool onTop : {true, false}) {
        SCOPED_TRACE(onTop);
        setup.open();
        dialog.render();
        dialog.show();
        QTest::mouseClick(child<QPushButton>("cmdVerifyServer"), Qt::LeftButton);
        QCheckBox *stayOnTop = child<QCheckBox>("chkStayOnTop");
        ASSERT_EQ(stayOnTop->isChecked(), !onTop);
        stayOnTop->click();
        QTest::mouseClick(child<QPushButton>("cmdOk"), Qt::LeftButton);
        ASSERT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
        ASSERT_NE(dialog.windowHandle(), nullptr);
        EXPECT_EQ(dialog.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint), onTop);
    }
}

// Rendering must move the radio button to the form's new state while caption, Verify and Edit keep
// what file mode left. This shows that the widget was updated without the option's handler
// running.
TEST_F(SetupDialogTest, RenderingRunsNoHandler)
{
    // The form switched to TCP/IP behind the screen's back: showing it must not run the TCP/IP
    // option's handler, which would unlock the editor and disable Verify.
    setup.optTCPIP.checked = true;
    setup.optFile.checked = false;
    dialog.render();
    EXPECT_TRUE(child<QRadioButton>("optTCPIP")->isChecked());
    EXPECT_EQ(setup.cmdChangeOptions.caption, QStringLiteral("Change File O&ptions"));
    EXPECT_TRUE(setup.cmdVerifyServer.enabled);
    EXPECT_FALSE(setup.cmdEdit.enabled);
}

} // namespace
