#include "MainWindowForm.h"

#include "model/CodePage.h"
#include "model/Texts.h"
#include "model/Variables.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

int roundToInt(double x)
{
    return static_cast<int>(std::nearbyint(x));
}

template<typename T>
T &at(std::vector<T> &v, int i)
{
    return v[static_cast<size_t>(i)];
}

} // namespace

MainWindowForm::MainWindowForm(Variables &vars, Operator &oper) : v(vars), op(oper)
{
    session.subscribe(*this);
    board.add(board.newPanel(firstPanelDefinition(), false));
    scrollBar.width = kScrollBarWidth;
    statusText = {u"Not Connected"_s, u"CLICK STAND BY SOURCE LABEL TO SELECT SOURCE"_s, QString()};
    statusDescription = {u"Server File Location"_s, QString(), QString()};
}

// Panel 0 as the window defines it; panels created later copy it.
DisplayPanel MainWindowForm::firstPanelDefinition()
{
    const FontSpec courierSmall {u"Courier New"_s, 9.75, true};
    const FontSpec courierLarge {u"Courier New"_s, 18, true};
    const FontSpec courierList {u"Courier New"_s, 15.75, true};
    const FontSpec dialog {QString(), 8.25, false};
    const FontSpec dialogBold {QString(), 8.25, true};

    DisplayPanel p;
    p.panelFrame.width = kPanelWidth;
    p.panelFrame.height = kPanelHeight;
    p.panelFrame.font = courierSmall;
    p.panelFrame.foreColor = kDarkGrey;

    p.inUseHeading = makeLabel(u"In Use Source"_s, 240, 480, 1095, 255, dialog);
    p.inUseLabel = makeLabel(QString(), 240, 680, 1815, 375, courierLarge);
    p.inUseLabel.toolTip = u"Current Active input for the selected output of this display panel"_s;
    p.standByHeading = makeLabel(u"Stand By Source"_s, 240, 1100, 1575, 255, dialog);
    p.standByLabel = makeLabel(QString(), 240, 1310, 2100, 375, courierLarge);
    p.standByLabel.toolTip
        = u"Preview of input to be selected if Take button is clicked - Click to change"_s;
    p.takeCaption = makeLabel(u"TAKE"_s, PanelBoard::kTakeCaptionLeft, 270,
        PanelBoard::kTakeCaptionWidth, 255, dialogBold);

    p.sourceList.left = 240;
    p.sourceList.top = 1310;
    p.sourceList.width = 1995;
    p.sourceList.height = 375;
    p.sourceList.visible = false;
    p.sourceList.font = courierList;
    p.sourceList.foreColor = kDarkGrey;

    p.takeButton.left = 1920;
    p.takeButton.top = 240;
    p.takeButton.width = 375;
    p.takeButton.height = 375;
    p.takeButton.toolTip = u"Takes currently Selected Preset input for this output"_s;
    return p;
}

// --- window geometry ---

void MainWindowForm::setWindowWidth(int twips)
{
    width = twips;
    onResize();
}

void MainWindowForm::setWindowHeight(int twips)
{
    height = twips;
    onResize();
}

void MainWindowForm::windowMoved(int topTwips, int leftTwips)
{
    top = topTwips;
    left = leftTwips;
}

void MainWindowForm::windowResized(int widthTwips, int heightTwips)
{
    width = widthTwips;
    height = heightTwips;
    onResize();
}

void MainWindowForm::applyZOrder(qint32 insertAfter)
{
    stayOnTop = insertAfter == Variables::kStayOnTop;
}

// --- display panels ---

void MainWindowForm::setPanels(const std::vector<PanelSettings> &settings)
{
    const int n = std::max(static_cast<int>(settings.size()), 1);
    while (panelCount() < n)
        createPanel(panelCount());
    for (size_t i = 0; i < settings.size(); ++i) {
        static_cast<PanelSettings &>(panels[i]) = settings[i];
        board.showLock(static_cast<int>(i));
    }
    while (panelCount() > n) {
        qint16 last = static_cast<qint16>(panelCount() - 1);
        removePanel(last);
    }
    watchPanelOutputs();
}

void MainWindowForm::createPanel(int i)
{
    if (i != panelCount())
        return; // panels exist from 0 up without gaps; an existing one stays as it is
    DisplayPanel p = panels.front().controls;
    p.sourceList.clear();
    p.panelFrame.visible = true;
    p.inUseLabel.visible = true;
    p.standByLabel.visible = true;
    p.takeButton.visible = true;
    p.takeCaption.visible = true;
    p.inUseHeading.visible = true;
    p.standByHeading.visible = true;
    p.sourceList.visible = false;
    p.panelFrame.backColor = kPanelBackColor;
    p.standByLabel.backColor = kPanelBackColor;
    p.inUseHeading.backColor = kPanelBackColor;
    p.standByHeading.backColor = kPanelBackColor;
    p.inUseLabel.backColor = kPanelBackColor;
    // A panel that comes while the link-up refresh runs is refreshed with the others.
    board.add(board.newPanel(p, feed.linkUpRunning()));
    watchPanelOutputs();
}

int MainWindowForm::textScalePercent() const
{
    return v.bLargeText ? kLargeTextPercent : 100;
}

int MainWindowForm::scaled(int twips) const
{
    return static_cast<int>(std::lround(twips * (textScalePercent() / 100.0)));
}

void MainWindowForm::arrangePanels()
{
    const int w0 = scaleWidth();
    const int s = scrollBar.left < w0 ? scrollBar.width : 0;
    const int firstLeft = scaled(kFirstLeft);
    const int columnPitch = scaled(kColumnPitch);
    const int rowPitch = scaled(kRowPitch);
    // The legacy panels widen the window rather than go beyond fifteen rows. Large text leaves
    // the window as the operator has it: the scroll bar reaches every row.
    const int maxRows = textScalePercent() == 100 ? kMaxRows : std::numeric_limits<int>::max();
    int x = firstLeft;
    int y = scaled(kFirstTop);
    int rows = 1;
    const int count = panelCount();
    for (int i = 0; i < count; ++i) {
        // A row holds one panel at least, even in a window narrower than a large one.
        if (x + columnPitch + s > width && x > firstLeft) {
            ++rows;
            if (rows > maxRows)
                break;
            x = firstLeft;
            y += rowPitch;
        }
        at(panels, i).placeLeft = x;
        at(panels, i).placeTop = y;
        x += columnPitch;
    }
    v.iPanelRows = static_cast<qint16>(rows);
    if (rows > maxRows) {
        v.iFormWidth += columnPitch;
        setWindowWidth(v.iFormWidth);
        arrangePanels();
        return;
    }
    if (count > 0) {
        v.iFormHeight
            = at(panels, count - 1).placeTop + scaled(3480 - kChromeHeight) + kChromeHeight;
    }
}

void MainWindowForm::labelPanel(int i)
{
    if (i < 0 || i >= panelCount())
        return;
    const Panel &panel = at(panels, i);
    DisplayPanel &p = at(panels, i).controls;
    p.panelFrame.top = panel.placeTop;
    p.panelFrame.left = panel.placeLeft;
    // The frame takes its room in the window; what it holds keeps its own places and fonts,
    // drawn at the panel's scale.
    p.panelFrame.width = scaled(kPanelWidth);
    p.panelFrame.height = scaled(kPanelHeight);
    p.scalePercent = textScalePercent();
    const int output = panel.outputChannel + 1;
    if (!v.panelShowsSalvos(i)) {
        p.panelFrame.caption = u'[' + QString::number(output).rightJustified(3, u'0') + u"] "_s
            + CodePage::decode(v.outputName(panel.outputListPosition));
        p.sourceList.visible = false;
    }
    const bool control = panel.isControl();
    p.takeButton.visible = control;
    p.standByLabel.visible = control;
    p.standByHeading.visible = control;
    // A Monitor panel has nothing to take: its TAKE caption goes with the button.
    p.takeCaption.visible = control;
    board.showLock(i);
    p.inUseLabel.foreColor = paletteColor(v.iColorInUse);
    p.standByLabel.foreColor = paletteColor(v.iColorStandBy);
}

void MainWindowForm::updateScrollBar()
{
    const int need = scaled(v.iPanelRows * kRowPitch) + kChromeHeight;
    const int client = scaleHeight() - kStatusBarHeight;
    if (height < need) {
        scrollBar.left = scaleWidth() - scrollBar.width;
        panelHolder.left = 0;
        panelHolder.top = 0;
        panelHolder.width = scaleWidth() - scrollBar.width;
        panelHolder.height = scaled(v.iPanelRows * kRowPitch + 345);
        scrollBar.top = 0;
        scrollBar.height = client;
        scrollBar.value = 1;
        scrollBar.max = roundToInt(panelHolder.height - client);
        scrollBar.smallChange = roundToInt(std::abs(scrollBar.max / (v.iPanelRows * 4.0)) + 1);
        scrollBar.largeChange = roundToInt(std::abs(scrollBar.max / double(v.iPanelRows)) + 1);
        onScrolled();
    } else {
        scrollBar.left = scaleWidth();
        panelHolder.left = 0;
        panelHolder.top = 0;
        panelHolder.width = scaleWidth();
        panelHolder.height = client;
    }
}

void MainWindowForm::onScrolled()
{
    panelHolder.top = -scrollBar.value;
}

void MainWindowForm::panelFocused(int i)
{
    if (i < 0 || i >= panelCount() || scrollBar.left >= scaleWidth())
        return;
    const Frame &f = panels[static_cast<size_t>(i)].controls.panelFrame;
    const int margin = (scaled(kRowPitch) - scaled(kPanelHeight)) / 2;
    // The panels are seen above the status bar; the scroll bar itself may run on under it.
    const int view = scaleHeight() - kStatusBarHeight;
    int value = scrollBar.value;
    if (f.top - margin < value)
        value = f.top - margin;
    else if (f.top + f.height + margin > value + view)
        value = f.top + f.height + margin - view;
    value = std::clamp(value, scrollBar.min, std::max(scrollBar.min, scrollBar.max));
    if (value == scrollBar.value)
        return;
    scrollBar.value = value;
    onScrolled();
}

void MainWindowForm::onResize()
{
    if (minimized || v.bFirstLoad)
        return;
    width = std::max(width, kMinWidth);
    height = std::max(height, kMinHeight);
    panelHolder.left = 0;
    panelHolder.top = 0;
    panelHolder.width = scaleWidth();
    panelHolder.height = scaleHeight() - kStatusBarHeight;
    arrangePanels();
    // The tallest useful height is that of the arrangement just made; the one before may have
    // been for another number of panels.
    height = std::max(std::min(height, v.iFormHeight), kMinHeight);
    for (int i = 0; i < panelCount(); ++i)
        labelPanel(i);
    updateScrollBar();
}

void MainWindowForm::onLargeTextClicked()
{
    board.closeOpenList();
    v.bLargeText = !v.bLargeText;
    largeTextItem.checked = v.bLargeText;
    // As a resize lays them out, but the window keeps its size: the operator chose it.
    if (minimized || v.bFirstLoad)
        return;
    arrangePanels();
    for (int i = 0; i < panelCount(); ++i)
        labelPanel(i);
    updateScrollBar();
}

void MainWindowForm::showNoSystem(DisplayPanel &p)
{
    p.sourceList.setItems({Texts::kNoSystem});
    p.sourceList.listIndex = 0;
    p.inUseLabel.caption = Texts::kNoSystem;
    p.standByLabel.caption = Texts::kNoSystem;
}

void MainWindowForm::showSwitcherAvailable(bool connected)
{
    v.bLinkUp = connected;
    if (!connected) {
        for (Panel &panel : panels) {
            panel.outputListPosition = 0;
            panel.standByRow = 0;
            panel.inUseRow = 0;
            showNoSystem(panel.controls);
            panel.controls.panelFrame.caption = u"Not Available"_s;
            panel.markNoSystem();
        }
        if (!v.sInputAlpha.empty())
            v.sInputAlpha[0] = Texts::kNoSystem.toLatin1();
        if (!v.sOutputAlpha.empty())
            v.sOutputAlpha[0] = Texts::kNoSystem.toLatin1();
        caption = Texts::kTitleNotConnected;
        statusText[0] = session.statusText(false);
        return;
    }
    // The link asked for the switcher's tables; the panels fill once they are here.
    v.bPanelsLoaded = false;
    feed.stopLinkUpRefresh();
    statusText[0] = session.statusText(true);
}

void MainWindowForm::removePanel(qint16 &panel)
{
    board.remove(std::clamp<int>(panel, 0, panelCount() - 1));
    watchPanelOutputs();
    if (panel > panelCount() - 1)
        panel = static_cast<qint16>(panelCount() - 1);
    // Places go by position: the panels that moved up take theirs before they are labelled.
    arrangePanels();
    for (int i = 0; i < panelCount(); ++i)
        labelPanel(i);
    scrollBar.left = scaleWidth() - scrollBar.width;
    arrangePanels();
}

void MainWindowForm::onExitClicked()
{
    // Closing the window runs the shutdown once, whichever way the close came.
    closeRequested = true;
}
