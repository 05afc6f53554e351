#include "model/Variables.h"
#include "panel/frmMain.h"
#include "support/TestSupport.h"

namespace {

// A running main window with n panels and the given outer size, no configuration involved.
class PanelLayoutTest : public ::testing::Test
{
protected:
    void build(int n, int width, int height)
    {
        v.iNumDisplays = static_cast<qint16>(n);
        v.Setup_Array(n - 1);
        for (int i = 1; i < n; ++i)
            form.CreatePanel(i);
        for (int i = 0; i < n; ++i)
            v.sAllowControl[static_cast<size_t>(i)] = QStringLiteral("Yes");
        v.bFirstLoad = false;
        form.width = width;
        form.height = height;
        form.Form_Resize();
    }

    bool scrollBarInView() const { return form.VScroll1.left < form.scaleWidth(); }
    int columnsOfFirstRow() const
    {
        int c = 0;
        while (c < v.iNumDisplays && v.iPanelTop[static_cast<size_t>(c)] == frmMain::kFirstTop)
            ++c;
        return c;
    }

    Variables v;
    FakeOperator op;
    frmMain form {v, op};
};

TEST_F(PanelLayoutTest, OnePanelInTheSmallestWindow)
{
    build(1, 3255, 3400);
    EXPECT_EQ(form.width, 3255);
    EXPECT_EQ(form.height, 3400);
    EXPECT_EQ(v.iPanelRows, 1);
    EXPECT_EQ(v.iPanelLeft[0], 240);
    EXPECT_EQ(v.iPanelTop[0], 360);
    EXPECT_EQ(form.panels[0].frSourceBox.left, 240);
    EXPECT_EQ(form.panels[0].frSourceBox.top, 360);
    EXPECT_EQ(v.iFormHeight, 360 + 3480);
    EXPECT_FALSE(scrollBarInView());
    EXPECT_EQ(form.picHolder.height, form.scaleHeight() - 375);
}

TEST_F(PanelLayoutTest, ColumnsFollowTheWidth)
{
    struct Case
    {
        int width;
        bool scrollBar;
        int columns;
    };
    const Case cases[] = {
        {3255, true, 1},
        {3255, false, 1},
        {6014, true, 1},
        {6015, true, 2},
        {5760, false, 2},
        {5759, false, 1},
        {8775, true, 3},
        {30000, false, 8},
    };
    for (const Case &c : cases) {
        build(8, c.width, 3400);
        form.VScroll1.left
            = c.scrollBar ? form.scaleWidth() - form.VScroll1.width : form.scaleWidth();
        form.ArrangePanels();
        EXPECT_EQ(columnsOfFirstRow(), c.columns) << c.width << " scroll " << c.scrollBar;
        EXPECT_EQ(v.iPanelLeft[1], c.columns > 1 ? 3000 : 240) << c.width;
    }
}

TEST_F(PanelLayoutTest, SixtyPanelsWidenTheWindowToFifteenRows)
{
    build(60, 3255, 3400);
    EXPECT_EQ(form.width, 3255 + 3 * 2760);
    EXPECT_EQ(v.iFormWidth, 3255 + 3 * 2760);
    EXPECT_EQ(v.iPanelRows, 15);
    EXPECT_EQ(columnsOfFirstRow(), 4);
    EXPECT_EQ(v.iPanelTop[59], 30600);
    EXPECT_EQ(v.iPanelLeft[59], 240 + 3 * 2760);
    EXPECT_EQ(v.iFormHeight, 34080);
    // Fifteen rows never fit on a screen: the scroll bar takes over.
    EXPECT_TRUE(scrollBarInView());
    EXPECT_EQ(form.picHolder.height, 15 * 2160 + 345);
    EXPECT_EQ(form.picHolder.width, form.scaleWidth() - 255);
}

TEST_F(PanelLayoutTest, ScrollBarAppearsBelowTheThreshold)
{
    // Two rows of panels need a window 2 x 2160 + 1125 = 5445 twips high.
    build(2, 3255, 5444);
    ASSERT_EQ(v.iPanelRows, 2);
    EXPECT_TRUE(scrollBarInView());
    EXPECT_EQ(form.VScroll1.left, form.scaleWidth() - 255);
    EXPECT_EQ(form.VScroll1.height, form.scaleHeight() - 375);
    EXPECT_EQ(form.picHolder.height, 2 * 2160 + 345);
    const int max = form.picHolder.height - (form.scaleHeight() - 375);
    EXPECT_EQ(form.VScroll1.max, max);
    EXPECT_EQ(form.VScroll1.smallChange, qRound(max / 8.0) + 1);
    EXPECT_EQ(form.VScroll1.largeChange, qRound(max / 2.0) + 1);
    EXPECT_EQ(form.VScroll1.value, 1);
    EXPECT_EQ(form.picHolder.top, -1);

    form.VScroll1.value = 300;
    form.VScroll1_Change();
    EXPECT_EQ(form.picHolder.top, -300);

    form.windowResized(3255, 5445);
    EXPECT_FALSE(scrollBarInView());
    EXPECT_EQ(form.picHolder.top, 0);
    EXPECT_EQ(form.picHolder.width, form.scaleWidth());
    EXPECT_EQ(form.picHolder.height, form.scaleHeight() - 375);
}

TEST_F(PanelLayoutTest, WindowSizeIsKeptWithinItsLimits)
{
    build(2, 3255, 3400);
    form.windowResized(100, 50000);
    EXPECT_EQ(form.width, 3255);
    EXPECT_EQ(form.height, v.iFormHeight);
    form.windowResized(6015, 100);
    EXPECT_EQ(form.height, 3400);

    // Nothing moves while the window is minimised.
    form.minimized = true;
    form.windowResized(100, 100);
    EXPECT_EQ(form.width, 100);
    EXPECT_EQ(v.iPanelLeft[1], 3000);
}

TEST_F(PanelLayoutTest, LabelShowsOutputAndControlOrMonitor)
{
    build(2, 6015, 3400);
    v.sOutputAlpha[5] = "STUDIO A";
    v.iPanelOutputIndex[0] = 5;
    v.iPanelOutput[0] = 7;
    v.iPanelOutput[1] = 1233;
    v.sAllowControl[1] = QStringLiteral("No");
    form.panels[1].cmboSourceSelect.visible = true;
    form.LabelPanel(0);
    form.LabelPanel(1);
    EXPECT_EQ(form.panels[0].frSourceBox.caption, QStringLiteral("[008] STUDIO A"));
    EXPECT_TRUE(form.panels[0].frSourceBox.caption.startsWith(QStringLiteral("[008] ")));
    EXPECT_TRUE(form.panels[1].frSourceBox.caption.startsWith(QStringLiteral("[1234] ")));
    const DisplayPanel &control = form.panels[0];
    EXPECT_TRUE(
        control.cmdTake.visible && control.lblPreset.visible && control.lblPresetHeading.visible);
    const DisplayPanel &monitor = form.panels[1];
    EXPECT_FALSE(monitor.cmdTake.visible || monitor.lblPreset.visible
        || monitor.lblPresetHeading.visible || monitor.cmboSourceSelect.visible);
    EXPECT_TRUE(monitor.lblHeading.visible && monitor.lblCurrentInput.visible);
    EXPECT_EQ(control.lblCurrentInput.foreColor, rgb(255, 0, 0));
    EXPECT_EQ(control.lblPreset.foreColor, rgb(128, 128, 128));
    EXPECT_FALSE(v.bUpdating);
}

TEST_F(PanelLayoutTest, LinkDownShowsNoSystemEverywhere)
{
    build(3, 8775, 3400);
    v.iPanelCurrent = {4, 5, 6};
    v.iPanelOutputIndex = {1, 2, 3};
    form.panels[2].cmboSourceSelect.setItems({QStringLiteral("CAM 1"), QStringLiteral("CAM 2")});
    const quint64 revision = form.panels[2].cmboSourceSelect.revision;
    form.ShowLinkState(false);
    for (const DisplayPanel &p : form.panels) {
        EXPECT_EQ(p.frSourceBox.caption, QStringLiteral("Not Available"));
        EXPECT_EQ(p.lblCurrentInput.caption, QStringLiteral("NoSystem"));
        EXPECT_EQ(p.lblPreset.caption, QStringLiteral("NoSystem"));
        EXPECT_EQ(p.cmboSourceSelect.items, QStringList {QStringLiteral("NoSystem")});
        EXPECT_EQ(p.cmboSourceSelect.listIndex, 0);
    }
    EXPECT_GT(form.panels[2].cmboSourceSelect.revision, revision);
    EXPECT_EQ(v.iPanelCurrent, (std::vector<qint16> {0, 0, 0}));
    EXPECT_EQ(v.iPanelOutputIndex, (std::vector<qint16> {0, 0, 0}));
    EXPECT_EQ(v.sPanelSource(0, 2), QByteArray("NoSystem"));
    EXPECT_EQ(v.sOutputAlpha[0], QByteArray("NoSystem"));
    EXPECT_EQ(form.caption, QStringLiteral("VEQ Orbisel - Not Connected"));
    EXPECT_EQ(form.statusText[0], QStringLiteral("Switcher Link (NC) "));
    v.bTCPMode = true;
    form.ShowLinkState(false);
    EXPECT_EQ(form.statusText[0], QStringLiteral("Server not available (NC) "));
    EXPECT_FALSE(v.bLinkUp);
}

TEST_F(PanelLayoutTest, RemovingAPanelShiftsTheOnesAfterIt)
{
    build(3, 8775, 3400);
    v.iPanelOutput = {10, 11, 12};
    v.sAllowControl = {QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Yes")};
    v.bPresetExchange = {false, true, false};
    for (int i = 0; i < 3; ++i) {
        v.sPanelSource(4, i) = QByteArray("SRC ") + QByteArray::number(i);
        v.iPanelSource(4, i) = static_cast<qint16>(100 + i);
        form.panels[static_cast<size_t>(i)].frSourceBox.caption = QString::number(i);
    }
    qint16 removed = 0;
    form.Remove_Frame(removed);
    EXPECT_EQ(v.iNumDisplays, 2);
    EXPECT_EQ(form.panelCount(), 2);
    EXPECT_EQ(v.iPanelOutput, (std::vector<qint16> {11, 12}));
    EXPECT_EQ(v.sAllowControl[0], QStringLiteral("No"));
    EXPECT_EQ(v.bPresetExchange, (std::vector<bool> {true, false}));
    EXPECT_EQ(v.sPanelSource(4, 1), QByteArray("SRC 2"));
    EXPECT_EQ(v.iPanelSource(4, 0), 101);
    EXPECT_EQ(v.sPanelSource.cols(), 2);
    EXPECT_FALSE(form.panels[0].cmdTake.visible) << "panel 0 is now the Monitor panel";

    // The index of a removed last panel moves to the new last one.
    qint16 last = 1;
    form.Remove_Frame(last);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(form.panelCount(), 1);
    // The last panel stays.
    form.Remove_Frame(last);
    EXPECT_EQ(form.panelCount(), 1);
    EXPECT_EQ(v.iNumDisplays, 1);
}

} // namespace
