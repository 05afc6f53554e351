/*
 * Checks that MainWindow shows what MainWindowForm holds and passes the operator's input back to
 * it. Fixtures write an ini file and then call start(), which builds the panel widgets from the
 * form. Tests either change the form and call refresh() to push the change to the widgets, or they
 * click, press keys and trigger actions and then read the form, Variables, the FakeOperator's
 * records or the files the program writes. Two tests skip the fixture and point ORBISEL_HOME at a
 * temporary folder only for the duration of start().
 */
#include "ui/MainWindow.h"

#include "filelink/FileLink.h"
#include "model/Variables.h"
#include "panel/MainWindowForm.h"
#include "support/NdfFixture.h"
#include "support/TestSupport.h"
#include "tcplink/TcpLink.h"
#include "ui/PanelWidget.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>

namespace {

class MainWindowTest : public ProgramDirFixture
{
protected:
    void SetUp() override
    {
        // The base SetUp runs first so that the folder used by writeIni and readIni is ready.
        ProgramDirFixture::SetUp();
        op.v = &v;
    }

    void startWith(const QByteArray &ini)
    {
        // The ini is written before start() because the window takes its panels and settings from
        // the file as it starts.
        writeIni(ini);
        window.start();
    }

    template<typename T>
    T *child(const char *name)
    {
        T *w = window.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    Variables v;
    FakeOperator op;
    // The form takes v and op and the window takes the form, so the declaration order is also the
    // order in which they are built.
    MainWindowForm form {v, op};
    MainWindow window {form};
};

TEST_F(MainWindowTest, RendersThePanelsOfTheForm)
{
    // The sample ini switched to TCP/IP mode gives three panels and, with no server, the Not
    // Connected title and the NoSystem names.
    startWith(iniWith(sampleIni(), "SETUP", "TCP/IP Mode", "Yes"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("VEQ Orbisel - Not Connected"));
    ASSERT_EQ(window.panelWidgetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        const PanelWidget *p = window.panel(i);
        // Object names count from 0 while titles count from 1, padded to three digits:
        // frSourceBox_0 is titled [001].
        EXPECT_EQ(p->objectName(), QStringLiteral("frSourceBox_%1").arg(i));
        // Showing the window relabels the panels: output number and the not-connected name.
        EXPECT_EQ(p->title(), QStringLiteral("[00%1] NoSystem").arg(i + 1));
        EXPECT_EQ(p->inUseLabel->text(), QStringLiteral("NoSystem"));
        EXPECT_EQ(p->inUseHeading->text(), QStringLiteral("In Use Source"));
        EXPECT_FALSE(p->sourceList->isVisibleTo(&window));
    }
    // OUTPUT2 is a Monitor panel: no TAKE and no stand-by source.
    EXPECT_FALSE(child<QToolButton>("cmdTake_1")->isVisibleTo(&window));
    EXPECT_FALSE(child<QLabel>("lblPreset_1")->isVisibleTo(&window));
    EXPECT_FALSE(child<QLabel>("lblPresetHeading_1")->isVisibleTo(&window));
    EXPECT_TRUE(child<QLabel>("lblCurrentInput_1")->isVisibleTo(&window));
    EXPECT_TRUE(child<QToolButton>("cmdTake_2")->isVisibleTo(&window));
    EXPECT_EQ(child<QLabel>("lblPreset_2")->text(), QStringLiteral("NoSystem"));
    EXPECT_EQ(child<QLabel>("lblPreset_2")->accessibleDescription(),
        QStringLiteral("Preview of input to be selected if Take button is clicked - Click "
                       "to change"));
    EXPECT_EQ(child<QToolButton>("cmdTake_0")->accessibleDescription(),
        QStringLiteral("Takes currently Selected Preset input for this output"));
    EXPECT_EQ(
        child<QLabel>("StatusBar1_Panel1")->text(), QStringLiteral("Server not available (NC) "));
    EXPECT_EQ(child<QLabel>("StatusBar1_Panel2")->text(),
        QStringLiteral("CLICK STAND BY SOURCE LABEL TO SELECT SOURCE"));
    // The window starts with the stay-on-top hint; the next test clears it through applyZOrder.
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(MainWindowTest, FollowsTheFormWhenItChanges)
{
    startWith(iniWith(sampleIni(), "SETUP", "TCP/IP Mode", "Yes"));
    v.sOutputAlpha[0] = "STUDIO A";
    // Channel 7 is expected to appear as [008] in the title once labelPanel rebuilds the caption.
    form.panels[0].outputChannel = 7;
    form.labelPanel(0);
    DisplayPanel &first = form.panels[0].controls;
    first.inUseLabel.caption = QStringLiteral("CAM 3");
    first.sourceList.setItems({QStringLiteral("CAM 1"), QStringLiteral("CAM 3")});
    first.sourceList.listIndex = 1;
    first.sourceList.visible = true;
    form.applyZOrder(Variables::kNotOnTop);
    qint16 last = 2;
    form.removePanel(last);
    // Until this refresh nothing reaches the widgets. refresh() must then drop the removed panel's
    // widget, copy the caption and the list with its selection, and clear the stay-on-top hint.
    window.refresh();

    EXPECT_EQ(window.panelWidgetCount(), 2);
    EXPECT_EQ(window.findChild<PanelWidget *>(QStringLiteral("frSourceBox_2")), nullptr);
    const PanelWidget *p = window.panel(0);
    EXPECT_EQ(p->title(), QStringLiteral("[008] STUDIO A"));
    EXPECT_EQ(p->inUseLabel->text(), QStringLiteral("CAM 3"));
    EXPECT_EQ(p->sourceList->count(), 2);
    EXPECT_EQ(p->sourceList->currentText(), QStringLiteral("CAM 3"));
    EXPECT_FALSE(window.windowFlags() & Qt::WindowStaysOnTopHint);
}

// The widget of a panel that moved up lists that panel's sources, whatever the list it
// showed before.
TEST_F(MainWindowTest, APanelMovedUpShowsItsOwnList)
{
    startWith(iniWith(sampleIni(), "SETUP", "TCP/IP Mode", "Yes"));
    form.panels[1].controls.sourceList.setItems({QStringLiteral("CAM 1"), QStringLiteral("CAM 2")});
    ComboBox &third = form.panels[2].controls.sourceList;
    third.setItems({QStringLiteral("VTR 1"), QStringLiteral("VTR 2"), QStringLiteral("VTR 3")});
    third.listIndex = 2;
    // Refreshing before the removal lets widget 1 show the CAM list first, so the checks below see
    // that list replaced, not filled for the first time.
    window.refresh();
    qint16 removed = 1;
    form.removePanel(removed);
    window.refresh();

    ASSERT_EQ(window.panelWidgetCount(), 2);
    const QComboBox *list = window.panel(1)->sourceList;
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(0), QStringLiteral("VTR 1"));
    // The list follows panel 2's data into slot 1, together with its selected index 2.
    EXPECT_EQ(list->currentText(), QStringLiteral("VTR 3"));
}

TEST_F(MainWindowTest, SixtyPanelsScroll)
{
    startWith(
        iniWith(iniWith(sampleIni(), "SETUP", "TCP/IP Mode", "Yes"), "CONFIG", "Display", "60"));
    // The panels are made a few at a time, over several turns of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([this] { return window.panelWidgetCount() == 60; }, 10000));
    // The count is asserted again so the loop below never indexes past the widgets that exist if
    // the wait timed out.
    ASSERT_EQ(window.panelWidgetCount(), 60);
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(window.panel(i)->objectName(), QStringLiteral("frSourceBox_%1").arg(i));
        EXPECT_EQ(window.panel(i)->title(),
            form.panels[static_cast<size_t>(i)].controls.panelFrame.caption);
        EXPECT_TRUE(window.panel(i)->isVisibleTo(&window)) << i;
    }
    // 60 panels in four columns make 15 rows.
    EXPECT_EQ(v.iPanelRows, 15);
    QWidget *bar = window.findChild<QWidget *>(QStringLiteral("VScroll1"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisibleTo(&window));
    // The last panel sits in the fourth column of the fifteenth row of the holder.
    const PanelWidget *last = window.panel(59);
    // Panel 59 is 14 × 4 + 3: it lies to the right of panel 58 in the same row and below panel 3
    // of the first row.
    EXPECT_GT(last->x(), window.panel(58)->x());
    EXPECT_GT(last->y(), window.panel(3)->y());
}

// Large text turned on in the file: the panels start large and the menu item is ticked; the
// item turns it off, and the next save says so.
TEST_F(MainWindowTest, StartsWithLargeTextAsSaved)
{
    startWith(
        iniWith(sampleIni(), "SETUP", "TCP/IP Mode", "Yes") + "\n[ORBISEL]\nLarge Text=Yes\n");
    QAction *large = window.findChild<QAction *>(QStringLiteral("mnuLargeText"));
    ASSERT_NE(large, nullptr);
    EXPECT_TRUE(large->isChecked());
    ASSERT_EQ(window.panelWidgetCount(), 3);
    // 27 points is 18 × 1.5, the size checked once large text is turned off.
    EXPECT_NEAR(window.panel(0)->inUseLabel->font().pointSizeF(), 27, 0.01);
    EXPECT_EQ(form.panels[2].controls.panelFrame.width, 3623);

    large->trigger();
    EXPECT_FALSE(large->isChecked());
    EXPECT_NEAR(window.panel(0)->inUseLabel->font().pointSizeF(), 18, 0.01);
    window.findChild<QAction *>(QStringLiteral("mnuExit"))->trigger();
    // Events are processed after Exit so that work it leaves queued runs before the file is read;
    // the saved value must be the item's last state, No.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(readIni().contains("Large Text=No\n"));
}

TEST_F(MainWindowTest, ExitClosesTheWindowAndSaves)
{
    startWith(iniWith(sampleIni(), "SETUP", "TCP/IP Mode", "Yes"));
    // Set straight into Variables after start, so finding 77 in the file proves that Exit writes
    // current values and not those read at start.
    v.iRefreshRate = 77;
    window.findChild<QAction *>(QStringLiteral("mnuExit"))->trigger();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(readIni().contains("Refresh Rate=77\n"));
}

} // namespace

namespace {

// The operator's clicks reach the form: open the list, choose, TAKE.
TEST(MainWindowEvents, ChooseAndTakeWithTheMouse)
{
    QTemporaryDir home;
    QTemporaryDir server;
    // Without the fixture, ORBISEL_HOME names a temporary folder for the ini, and the switcher's
    // files go in a second folder that the ini names as the server path.
    qputenv("ORBISEL_HOME", home.path().toLocal8Bit());
    TestSwitcher s = TestSwitcher::simple(4, 1);
    s.writeTo(server.path());
    {
        // The inner block closes the ini file so its contents are written out before start() reads
        // them.
        QFile ini(QDir(home.path()).filePath(QStringLiteral("vazodado.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        QByteArray text
            = iniWith(sampleIni(), "SERVER", "Server path", server.path().toLocal8Bit() + '/');
        // Display 1 gives a single panel.
        ini.write(iniWith(text, "CONFIG", "Display", "1"));
    }
    Variables v;
    FakeOperator op;
    op.v = &v;
    MainWindowForm form(v, op);
    MainWindow window(form);
    window.start();
    // ORBISEL_HOME is cleared once start() has used it, so it does not reach later tests.
    qunsetenv("ORBISEL_HOME");
    ASSERT_TRUE(op.messages.empty());
    PanelWidget *p = window.panel(0);
    ASSERT_NE(p, nullptr);
    // The expected source names are eight characters wide, hence the trailing spaces.
    EXPECT_EQ(p->inUseLabel->text(), QStringLiteral("SRC 1   "));

    // Clicking the stand-by label swaps it for the source list, which opens on the source in use.
    QTest::mouseClick(p->standByLabel, Qt::LeftButton);
    EXPECT_TRUE(p->sourceList->isVisibleTo(&window));
    EXPECT_FALSE(p->standByLabel->isVisibleTo(&window));
    EXPECT_EQ(p->sourceList->count(), 4);
    EXPECT_EQ(p->sourceList->currentText(), QStringLiteral("SRC 1   "));

    // Emitting activated stands in for picking the third entry without opening the popup; the
    // stand-by label then shows SRC 3.
    emit p->sourceList->activated(2);
    EXPECT_EQ(p->standByLabel->text(), QStringLiteral("SRC 3   "));

    QTest::mouseClick(p->takeButton, Qt::LeftButton);
    EXPECT_FALSE(p->sourceList->isVisibleTo(&window)) << "TAKE closes the list";
    // TAKE leaves a command file in the server folder, and only its bytes are compared, as hex.
    QFile command(QDir(server.path()).filePath(QStringLiteral("xpt00001.wcf")));
    ASSERT_TRUE(command.open(QIODevice::ReadOnly));
    EXPECT_EQ(command.readAll().toHex(), QByteArray("0200"));
}

} // namespace

namespace {

// The shell: menus, the status bar and clicks elsewhere reach the form.
class ShellTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Every shell test starts a window from the sample ini in TCP/IP mode, where Connect is
        // enabled.
        startWith(iniWith(sampleIni(), "SETUP", "TCP/IP Mode", "Yes"));
    }
    QAction *action(const char *name)
    {
        QAction *a = window.findChild<QAction *>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
};

TEST_F(ShellTest, MenusCarryTheirCaptionsAndReachTheForm)
{
    struct Item
    {
        const char *name;
        const char *caption;
    };
    const Item items[]
        = {{"mnuConnect", "&Connect"}, {"mnuSetup", "&Setup"}, {"mnuSalvoMode", "Salvo &Mode"},
            {"mnuExit", "E&xit"}, {"mnuContents", "&Contents"}, {"mnuAbout", "&About"},
            {"mnuTakeHistory", "Take &History"}, {"mnuLargeText", "&Large Text"}};
    for (const Item &item : items)
        EXPECT_EQ(action(item.name)->text(), QString::fromLatin1(item.caption)) << item.name;
    EXPECT_TRUE(action("mnuConnect")->isEnabled()) << "TCP/IP mode";
    const QList<QAction *> menus = window.menuBar()->actions();
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(menus[0]->text(), QStringLiteral("&File"));
    EXPECT_EQ(menus[1]->text(), QStringLiteral("&View"));
    EXPECT_EQ(menus[2]->text(), QStringLiteral("&Help"));

    // Salvo Mode sets v.bSalvoMode, retitles the panels and renames its own item to Crosspoint
    // Mode.
    action("mnuSalvoMode")->trigger();
    EXPECT_TRUE(v.bSalvoMode);
    EXPECT_EQ(window.panel(0)->title(), QStringLiteral("Salvo Mode"));
    EXPECT_EQ(action("mnuSalvoMode")->text(), QStringLiteral("Crosspoint &Mode"));

    // op.shown is cleared so that only what About asks the operator to show is counted.
    op.shown.clear();
    action("mnuAbout")->trigger();
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].window, Operator::Window::About);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint) << "on top again afterwards";
}

TEST_F(ShellTest, ClicksElsewhereCloseTheOpenList)
{
    PanelWidget *p = window.panel(2);
    // The ASSERT inside the lambda only returns from the lambda. A failed open marks the test as
    // failed, but the clicks that follow still run.
    const auto open = [&] {
        QTest::mouseClick(p->standByLabel, Qt::LeftButton);
        ASSERT_TRUE(p->sourceList->isVisibleTo(&window));
    };
    open();
    QTest::mouseClick(window.panel(0)->inUseHeading, Qt::LeftButton);
    EXPECT_FALSE(p->sourceList->isVisibleTo(&window));
    EXPECT_TRUE(p->standByLabel->isVisibleTo(&window));
    open();
    QTest::mouseClick(child<QLabel>("StatusBar1_Panel2"), Qt::LeftButton);
    EXPECT_FALSE(p->sourceList->isVisibleTo(&window));
    open();
    // Explicit points send the click to the holder itself and, below, to panel 1's frame at (5,
    // 60).
    QTest::mouseClick(child<QWidget>("picHolder"), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_FALSE(p->sourceList->isVisibleTo(&window));
    open();
    QTest::mouseClick(window.panel(1), Qt::LeftButton, {}, QPoint(5, 60));
    EXPECT_FALSE(p->sourceList->isVisibleTo(&window));
}

TEST_F(ShellTest, KeyboardOpensTheListAndTakes)
{
    PanelWidget *p = window.panel(0);
    p->standByLabel->setFocus();
    // Space on the focused stand-by label opens its list, and iComboPanel records panel 0.
    QTest::keyClick(p->standByLabel, Qt::Key_Space);
    EXPECT_TRUE(p->sourceList->isVisibleTo(&window));
    EXPECT_EQ(v.iComboPanel, 0);
    QTest::keyClick(p->takeButton, Qt::Key_Space);
    EXPECT_FALSE(p->sourceList->isVisibleTo(&window));
}

TEST_F(ShellTest, HelpOpensTheHelpFileOrSaysItIsMissing)
{
    // op.helpFiles is cleared so that exactly one request from Contents is counted.
    op.helpFiles.clear();
    action("mnuContents")->trigger();
    ASSERT_EQ(op.helpFiles.size(), 1u);
    EXPECT_TRUE(op.helpFiles[0].endsWith(QStringLiteral("orbisel-help.html")));
}

} // namespace

namespace {

// The window refreshes on every socket event; that must not hold its timers back.
TEST(MainWindowTimers, RefreshingDoesNotRestartThePollTimer)
{
    QTemporaryDir home;
    qputenv("ORBISEL_HOME", home.path().toLocal8Bit());
    Variables v;
    FakeOperator op;
    MainWindowForm form(v, op);
    MainWindow window(form);
    window.start();
    // No ini is written to the temporary folder, so the window starts from whatever it finds
    // there.
    qunsetenv("ORBISEL_HOME");
    v.bTCPMode = true;
    form.session.tcpLink()->iInfoTick
        = 0; // counts the poll ticks while the information is outstanding
    // With a 200 ms poll and a refresh every 20 ms, a refresh that restarted the timer would never
    // let it reach 200 ms. iInfoTick would then stay 0 until the 5 s limit.
    form.pollTimer.intervalMs = 200;
    window.refresh();
    QElapsedTimer clock;
    clock.start();
    while (form.session.tcpLink()->iInfoTick == 0 && clock.elapsed() < 5000) {
        window.refresh(); // as after each frame from the server
        QTest::qWait(20);
    }
    EXPECT_GT(form.session.tcpLink()->iInfoTick, 0)
        << "the poll ran while the window kept refreshing";
}

} // namespace
