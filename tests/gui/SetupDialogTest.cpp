#include "ui/SetupDialog.h"

#include "setup/frmSetup.h"
#include "support/FileLinkFixture.h"
#include "support/Screenshot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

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
        ASSERT_TRUE(form.Read_Server_Files());
        v.setupMode = QStringLiteral("initial");
        setup.Form_Activate();
        dialog.render();
        dialog.show();
    }
    template<typename T>
    T *child(const char *name)
    {
        T *w = dialog.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    frmSetup setup {v, form, op};
    SetupDialog dialog {setup, nullptr};
};

TEST_F(SetupDialogTest, RendersTheScreenAndForwardsTheOperatorsActions)
{
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("VEQ Orbisel Setup"));
    EXPECT_TRUE(child<QRadioButton>("optFile")->isChecked());
    EXPECT_FALSE(child<QPushButton>("cmdOk")->isEnabled()) << "locked until verified";
    EXPECT_TRUE(child<QPushButton>("cmdVerifyServer")->isEnabled());
    EXPECT_EQ(child<QComboBox>("cmboOutputSelect")->count(), 4);
    screenshot(&dialog, "setup-locked.png");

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
    QCoreApplication::sendEvent(child<QCheckBox>("chkStayOnTop"), &enter);
    EXPECT_TRUE(child<QLabel>("lblHelp")->text().startsWith(
        QStringLiteral("Select this option to keep the VEQ Zovuzuza displayed")));

    child<QRadioButton>("optTCPIP")->click();
    EXPECT_TRUE(setup.optTCPIP.checked);
    EXPECT_FALSE(child<QPushButton>("cmdVerifyServer")->isEnabled());
    EXPECT_EQ(child<QPushButton>("cmdChangeOptions")->text(), QStringLiteral("Change IP O&ptions"));
}

} // namespace
