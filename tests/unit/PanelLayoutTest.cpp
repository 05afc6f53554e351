#include "model/Variables.h"
#include "panel/MainWindowForm.h"
#include "support/TestSupport.h"

#include <tuple>
#include <vector>

namespace {

// A running main window with n panels and the given outer size, no configuration involved.
class PanelLayoutTest : public ::testing::Test
{
protected:
    void build(int n, int width, int height)
    {
        for (int i = 1; i < n; ++i)
            form.createPanel(i);
        for (Panel &p : form.panels)
            p.allowControl = QStringLiteral("Yes");
        v.bFirstLoad = false;
        form.width = width;
        form.height = height;
        form.onResize();
    }

    bool scrollBarInView() const { return form.scrollBar.left < form.scaleWidth(); }
    int columnsOfFirstRow() const
    {
        int c = 0;
        while (c < form.panelCount() && panel(c).placeTop == MainWindowForm::kFirstTop)
            ++c;
        return c;
    }
    Panel &panel(int i) { return form.panels[static_cast<size_t>(i)]; }
    const Panel &panel(int i) const { return form.panels[static_cast<size_t>(i)]; }

    // Everything the layout decides, to compare one arrangement with another.
    struct Layout
    {
        std::vector<std::tuple<int, int, DisplayPanel>> panels;
        int rows, formHeight, width, height;
        PictureBox holder;
        ScrollBar bar;
        bool operator==(const Layout &) const = default;
    };
    Layout layout() const
    {
        Layout l {{}, v.iPanelRows, v.iFormHeight, form.width, form.height, form.panelHolder,
            form.scrollBar};
        for (const Panel &p : form.panels)
            l.panels.emplace_back(p.placeLeft, p.placeTop, p.controls);
        return l;
    }

    Variables v;
    FakeOperator op;
    MainWindowForm form {v, op};
};

// A new panel is a Control panel hiding inhibits, with a source table of its own and
// controls like panel 0's.
TEST_F(PanelLayoutTest, NewPanels)
{
    v.iNumInputs = 12;
    form.createPanel(2); // not the next one: nothing
    ASSERT_EQ(form.panelCount(), 1);
    form.createPanel(1);
    ASSERT_EQ(form.panelCount(), 2);
    for (const Panel &p : form.panels) {
        EXPECT_EQ(p.allowControl, QStringLiteral("Yes"));
        EXPECT_TRUE(p.hideInhibits);
        EXPECT_FALSE(p.presetExchange);
        EXPECT_EQ(p.outputChannel, 0);
    }
    EXPECT_EQ(panel(0).sourceNames.size(), 256);
    EXPECT_EQ(panel(1).sourceNames.size(), 12);
    EXPECT_EQ(panel(1).sourceChannels.size(), 12);
    const DisplayPanel &c = panel(1).controls;
    EXPECT_EQ(c.inUseHeading.caption, QStringLiteral("In Use Source"));
    EXPECT_EQ(c.standByLabel.font, panel(0).controls.standByLabel.font);
    EXPECT_TRUE(c.panelFrame.visible);
    EXPECT_FALSE(c.sourceList.visible);
}

TEST_F(PanelLayoutTest, OnePanelInTheSmallestWindow)
{
    build(1, 3255, 3400);
    EXPECT_EQ(form.width, 3255);
    EXPECT_EQ(form.height, 3400);
    EXPECT_EQ(v.iPanelRows, 1);
    EXPECT_EQ(panel(0).placeLeft, 240);
    EXPECT_EQ(panel(0).placeTop, 360);
    EXPECT_EQ(panel(0).controls.panelFrame.left, 240);
    EXPECT_EQ(panel(0).controls.panelFrame.top, 360);
    EXPECT_EQ(v.iFormHeight, 360 + 3480);
    EXPECT_FALSE(scrollBarInView());
    EXPECT_EQ(form.panelHolder.height, form.scaleHeight() - 375);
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
        form.scrollBar.left
            = c.scrollBar ? form.scaleWidth() - form.scrollBar.width : form.scaleWidth();
        form.arrangePanels();
        EXPECT_EQ(columnsOfFirstRow(), c.columns) << c.width << " scroll " << c.scrollBar;
        EXPECT_EQ(panel(1).placeLeft, c.columns > 1 ? 3000 : 240) << c.width;
    }
}

TEST_F(PanelLayoutTest, SixtyPanelsWidenTheWindowToFifteenRows)
{
    build(60, 3255, 3400);
    EXPECT_EQ(form.width, 3255 + 3 * 2760);
    EXPECT_EQ(v.iFormWidth, 3255 + 3 * 2760);
    EXPECT_EQ(v.iPanelRows, 15);
    EXPECT_EQ(columnsOfFirstRow(), 4);
    EXPECT_EQ(panel(59).placeTop, 30600);
    EXPECT_EQ(panel(59).placeLeft, 240 + 3 * 2760);
    EXPECT_EQ(v.iFormHeight, 34080);
    // Fifteen rows never fit on a screen: the scroll bar takes over.
    EXPECT_TRUE(scrollBarInView());
    EXPECT_EQ(form.panelHolder.height, 15 * 2160 + 345);
    EXPECT_EQ(form.panelHolder.width, form.scaleWidth() - 255);
}

TEST_F(PanelLayoutTest, ScrollBarAppearsBelowTheThreshold)
{
    // Two rows of panels need a window 2 x 2160 + 1125 = 5445 twips high.
    build(2, 3255, 5444);
    ASSERT_EQ(v.iPanelRows, 2);
    EXPECT_TRUE(scrollBarInView());
    EXPECT_EQ(form.scrollBar.left, form.scaleWidth() - 255);
    EXPECT_EQ(form.scrollBar.height, form.scaleHeight() - 375);
    EXPECT_EQ(form.panelHolder.height, 2 * 2160 + 345);
    const int max = form.panelHolder.height - (form.scaleHeight() - 375);
    EXPECT_EQ(form.scrollBar.max, max);
    EXPECT_EQ(form.scrollBar.smallChange, qRound(max / 8.0) + 1);
    EXPECT_EQ(form.scrollBar.largeChange, qRound(max / 2.0) + 1);
    EXPECT_EQ(form.scrollBar.value, 1);
    EXPECT_EQ(form.panelHolder.top, -1);

    form.scrollBar.value = 300;
    form.onScrolled();
    EXPECT_EQ(form.panelHolder.top, -300);

    form.windowResized(3255, 5445);
    EXPECT_FALSE(scrollBarInView());
    EXPECT_EQ(form.panelHolder.top, 0);
    EXPECT_EQ(form.panelHolder.width, form.scaleWidth());
    EXPECT_EQ(form.panelHolder.height, form.scaleHeight() - 375);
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
    EXPECT_EQ(panel(1).placeLeft, 3000);
}

// Large text: frames, pitches and the first panel's offset half as large again, the columns
// counted again for the same window, and the controls inside the frames left at their own
// places and fonts for the window to draw larger. Turned off, the legacy layout comes back whole.
TEST_F(PanelLayoutTest, LargeTextScalesTheLayoutAndTurnsBackExactly)
{
    build(4, 9000, 3400);
    ASSERT_EQ(columnsOfFirstRow(), 3);
    const Layout legacy = layout();

    form.onLargeTextClicked();
    EXPECT_TRUE(v.bLargeText);
    EXPECT_TRUE(form.largeTextItem.checked);
    EXPECT_EQ(form.width, 9000) << "the window keeps its size";
    EXPECT_EQ(form.height, 3400);
    // 360 + 2 x 4140 + the scroll bar fit 9000 twips; a third column does not.
    const int places[4][2] = {{360, 540}, {4500, 540}, {360, 3780}, {4500, 3780}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const DisplayPanel &c = panel(i).controls;
        EXPECT_EQ(panel(i).placeLeft, places[i][0]);
        EXPECT_EQ(panel(i).placeTop, places[i][1]);
        EXPECT_EQ(c.panelFrame.left, places[i][0]);
        EXPECT_EQ(c.panelFrame.top, places[i][1]);
        EXPECT_EQ(c.panelFrame.width, 3623);
        EXPECT_EQ(c.panelFrame.height, 2723);
        EXPECT_EQ(c.scalePercent, 150);
        const DisplayPanel &before = std::get<2>(legacy.panels[static_cast<size_t>(i)]);
        EXPECT_EQ(c.standByLabel, before.standByLabel);
        EXPECT_EQ(c.inUseLabel, before.inUseLabel);
        EXPECT_EQ(c.takeButton, before.takeButton);
        EXPECT_EQ(c.panelFrame.font, before.panelFrame.font);
    }
    EXPECT_EQ(v.iPanelRows, 2);
    EXPECT_EQ(v.iFormHeight, 3780 + 3533 + 1125);
    // Two rows of 3240 twips no longer fit 3400: the holder is as high as they are.
    EXPECT_TRUE(scrollBarInView());
    EXPECT_EQ(form.panelHolder.height, (2 * 2160 + 345) * 3 / 2 + 1);
    EXPECT_EQ(form.scrollBar.max, form.panelHolder.height - (form.scaleHeight() - 375));

    form.onLargeTextClicked();
    EXPECT_FALSE(v.bLargeText);
    EXPECT_FALSE(form.largeTextItem.checked);
    EXPECT_TRUE(layout() == legacy);

    // Made taller for the large panels, the window keeps that height when they go back to
    // the legacy size.
    form.onLargeTextClicked();
    form.windowResized(9000, 8000);
    ASSERT_EQ(form.height, 8000);
    form.onLargeTextClicked();
    EXPECT_EQ(form.height, 8000);
    EXPECT_EQ(panel(3).placeTop, 360 + 2160);
    EXPECT_FALSE(scrollBarInView());
}

TEST_F(PanelLayoutTest, LargeTextColumnsFollowTheWidth)
{
    struct Case
    {
        int width;
        bool scrollBar;
        int columns;
    };
    // 360 twips to the first panel, 4140 to each next.
    const Case cases[] = {
        {8895, true, 2},
        {8894, true, 1},
        {8640, false, 2},
        {8639, false, 1},
        {30000, false, 7},
        // Narrower than one large panel: it still stands in the first row.
        {3255, true, 1},
    };
    for (const Case &c : cases) {
        build(8, c.width, 3400);
        if (!v.bLargeText)
            form.onLargeTextClicked();
        form.scrollBar.left
            = c.scrollBar ? form.scaleWidth() - form.scrollBar.width : form.scaleWidth();
        form.arrangePanels();
        int columns = 0;
        while (columns < form.panelCount() && panel(columns).placeTop == 540)
            ++columns;
        EXPECT_EQ(columns, c.columns) << c.width << " scroll " << c.scrollBar;
        EXPECT_EQ(panel(0).placeLeft, 360);
        EXPECT_EQ(panel(1).placeLeft, c.columns > 1 ? 4500 : 360) << c.width;
        EXPECT_EQ(v.iPanelRows, (8 + c.columns - 1) / c.columns) << c.width;
    }
}

// Sixty large panels in a window that holds two columns: the window stays as it is, the scroll
// bar reaches every row, and a panel the focus goes to comes into view whole.
TEST_F(PanelLayoutTest, SixtyLargePanelsScrollAndFollowTheFocus)
{
    build(60, 11535, 6000);
    ASSERT_EQ(v.iPanelRows, 15);
    form.onLargeTextClicked();
    EXPECT_EQ(form.width, 11535);
    EXPECT_EQ(form.height, 6000);
    EXPECT_EQ(columnsOfFirstRow(), 0) << "no panel at the legacy top";
    EXPECT_EQ(v.iPanelRows, 30);
    ASSERT_TRUE(scrollBarInView());
    const int view = form.scaleHeight() - 375;
    const Frame &last = panel(59).controls.panelFrame;
    EXPECT_EQ(last.top, 540 + 29 * 3240);
    EXPECT_GE(form.scrollBar.max + view, last.top + last.height) << "the last row is reachable";

    for (const int i : {59, 0, 31, 30, 58}) {
        form.panelFocused(i);
        const Frame &f = panel(i).controls.panelFrame;
        EXPECT_GE(f.top, form.scrollBar.value) << i;
        EXPECT_LE(f.top + f.height, form.scrollBar.value + view) << i;
        EXPECT_EQ(form.panelHolder.top, -form.scrollBar.value) << i;
    }
}

TEST_F(PanelLayoutTest, LabelShowsOutputAndControlOrMonitor)
{
    build(2, 6015, 3400);
    v.sOutputAlpha[5] = "STUDIO A";
    panel(0).outputListPosition = 5;
    panel(0).outputChannel = 7;
    panel(1).outputChannel = 1233;
    panel(1).allowControl = QStringLiteral("No");
    panel(1).controls.sourceList.visible = true;
    form.labelPanel(0);
    form.labelPanel(1);
    EXPECT_EQ(panel(0).controls.panelFrame.caption, QStringLiteral("[008] STUDIO A"));
    EXPECT_TRUE(panel(0).controls.panelFrame.caption.startsWith(QStringLiteral("[008] ")));
    EXPECT_TRUE(panel(1).controls.panelFrame.caption.startsWith(QStringLiteral("[1234] ")));
    const DisplayPanel &control = panel(0).controls;
    EXPECT_TRUE(control.takeButton.visible && control.standByLabel.visible
        && control.standByHeading.visible);
    const DisplayPanel &monitor = panel(1).controls;
    EXPECT_FALSE(monitor.takeButton.visible || monitor.standByLabel.visible
        || monitor.standByHeading.visible || monitor.sourceList.visible);
    EXPECT_TRUE(monitor.inUseHeading.visible && monitor.inUseLabel.visible);
    EXPECT_EQ(control.inUseLabel.foreColor, rgb(255, 0, 0));
    EXPECT_EQ(control.standByLabel.foreColor, rgb(128, 128, 128));
}

TEST_F(PanelLayoutTest, LinkDownShowsNoSystemEverywhere)
{
    build(3, 8775, 3400);
    for (int i = 0; i < 3; ++i) {
        panel(i).inUseRow = static_cast<qint16>(4 + i);
        panel(i).outputListPosition = static_cast<qint16>(1 + i);
    }
    panel(2).controls.sourceList.setItems({QStringLiteral("CAM 1"), QStringLiteral("CAM 2")});
    const quint64 revision = panel(2).controls.sourceList.revision;
    // A source hidden in the first row: the row that names no system is never hidden.
    panel(2).sourceHidden.resize(panel(2).sourceNames.size());
    ASSERT_TRUE(panel(2).sourceHidden.contains(0));
    panel(2).sourceHidden.set(0, char(1));
    form.showSwitcherAvailable(false);
    for (const Panel &record : form.panels) {
        const DisplayPanel &p = record.controls;
        EXPECT_EQ(p.panelFrame.caption, QStringLiteral("Not Available"));
        EXPECT_EQ(p.inUseLabel.caption, QStringLiteral("NoSystem"));
        EXPECT_EQ(p.standByLabel.caption, QStringLiteral("NoSystem"));
        EXPECT_EQ(p.sourceList.items, QStringList {QStringLiteral("NoSystem")});
        EXPECT_EQ(p.sourceList.listIndex, 0);
        EXPECT_EQ(record.inUseRow, 0);
        EXPECT_EQ(record.outputListPosition, 0);
    }
    EXPECT_NE(panel(2).controls.sourceList.revision, revision);
    EXPECT_EQ(panel(2).sourceNames(0), QByteArray("NoSystem"));
    EXPECT_FALSE(panel(2).rowHidden(0));
    EXPECT_EQ(v.sOutputAlpha[0], QByteArray("NoSystem"));
    EXPECT_EQ(form.caption, QStringLiteral("VEQ Orbisel - Not Connected"));
    EXPECT_EQ(form.statusText[0], QStringLiteral("Switcher Link (NC) "));
    v.bTCPMode = true;
    form.showSwitcherAvailable(false);
    EXPECT_EQ(form.statusText[0], QStringLiteral("Server not available (NC) "));
    EXPECT_FALSE(v.bLinkUp);
}

// All of a panel moves up when one before it is removed: settings, positions, source
// table, controls and the lists they show.
TEST_F(PanelLayoutTest, RemovingAPanelShiftsTheOnesAfterIt)
{
    build(3, 8775, 3400);
    const char *const allow[] = {"Yes", "No", "Yes"};
    for (int i = 0; i < 3; ++i) {
        Panel &p = panel(i);
        p.outputChannel = static_cast<qint16>(10 + i);
        p.allowControl = QString::fromLatin1(allow[i]);
        p.presetExchange = i == 1;
        p.inUseRow = static_cast<qint16>(20 + i);
        p.offRow = static_cast<qint16>(30 + i);
        p.sourceNames.set(4, QByteArray("SRC ") + QByteArray::number(i));
        p.sourceChannels.set(4, static_cast<qint16>(100 + i));
        p.controls.inUseLabel.caption = QString::number(i);
        p.controls.sourceList.setItems({QStringLiteral("list %1").arg(i)}, {4});
    }
    qint16 removed = 0;
    form.removePanel(removed);
    ASSERT_EQ(form.panelCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const Panel &p = panel(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(p.outputChannel, 11 + i);
        EXPECT_EQ(p.allowControl, QString::fromLatin1(allow[i + 1]));
        EXPECT_EQ(p.presetExchange, i == 0);
        EXPECT_EQ(p.inUseRow, 21 + i);
        EXPECT_EQ(p.offRow, 31 + i);
        EXPECT_EQ(p.sourceNames(4), QByteArray("SRC ") + QByteArray::number(i + 1));
        EXPECT_EQ(p.sourceChannels(4), 101 + i);
        EXPECT_EQ(p.controls.inUseLabel.caption, QString::number(i + 1));
        EXPECT_EQ(p.controls.sourceList.items, QStringList {QStringLiteral("list %1").arg(i + 1)});
        EXPECT_EQ(p.controls.sourceList.indexOfRow(4), 0);
        // The places go by position, and so do the frames.
        EXPECT_EQ(p.controls.panelFrame.left, 240 + i * 2760);
    }
    EXPECT_FALSE(panel(0).controls.takeButton.visible) << "panel 0 is now the Monitor panel";

    // The index of a removed last panel moves to the new last one.
    qint16 last = 1;
    form.removePanel(last);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(form.panelCount(), 1);
    // The last panel stays.
    form.removePanel(last);
    EXPECT_EQ(form.panelCount(), 1);
    EXPECT_EQ(panel(0).outputChannel, 11);
}

} // namespace
