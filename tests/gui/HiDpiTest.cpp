// The windows placed in twips at the screen's resolution: they grow with it, and no caption is
// cut off. Run at 96 dpi with the other widget tests, and again on a screen of 192 dpi both
// ways Qt can meet it (see tests/CMakeLists.txt): scaled by a device pixel ratio of 2, or with
// a logical resolution of 192 dpi. ORBISEL_EXPECT_SCALE names the size the screen should give
// the panels, 1 when unset.

#include "model/Variables.h"
#include "panel/MainWindowForm.h"
#include "setup/AboutForm.h"
#include "setup/LinkOptionsForm.h"
#include "support/NdfFixture.h"
#include "support/Screenshot.h"
#include "support/TestSupport.h"
#include "ui/AboutDialog.h"
#include "ui/MainWindow.h"
#include "ui/OptionsDialog.h"
#include "ui/PanelWidget.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>

#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

int expectedScale()
{
    const int scale = qEnvironmentVariableIntValue("ORBISEL_EXPECT_SCALE");
    return scale > 0 ? scale : 1;
}

// The widest line of a caption.
int textWidth(const QFontMetrics &fm, const QString &text)
{
    int widest = 0;
    for (const QString &line : text.split(u'\n'))
        widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

// Every visible caption of the window that does not fit its widget, described.
std::vector<std::string> cutOff(const QWidget *window)
{
    std::vector<std::string> found;
    auto report = [&](const QWidget *w, const QString &text, int need, int have) {
        found.push_back(w->objectName().toStdString() + " \"" + text.toStdString() + "\" needs "
            + std::to_string(need) + " px, has " + std::to_string(have));
    };
    for (const QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window))
            continue;
        const QFontMetrics fm = w->fontMetrics();
        if (const auto *l = qobject_cast<const QLabel *>(w)) {
            if (l->text().isEmpty() || l->wordWrap())
                continue;
            const QRect room = l->contentsRect();
            if (textWidth(fm, l->text()) > room.width())
                report(l, l->text(), textWidth(fm, l->text()), room.width());
            // Up and down, the glyphs themselves where the label draws them must stand
            // inside; the font's room for accents and its line gap may fall outside.
            const QStringList lines = l->text().split(u'\n');
            const QRect block = QStyle::alignedRect(l->layoutDirection(), l->alignment(),
                QSize(room.width(), fm.height() + (lines.size() - 1) * fm.lineSpacing()), room);
            for (qsizetype i = 0; i < lines.size(); ++i) {
                const int baseline = block.top() + fm.ascent() + int(i) * fm.lineSpacing();
                const QRect ink = fm.tightBoundingRect(lines[i]).translated(0, baseline);
                if (ink.top() < room.top() - 1 || ink.bottom() > room.bottom() + 1)
                    report(l, lines[i], ink.height(), room.height());
            }
        } else if (const auto *c = qobject_cast<const QComboBox *>(w)) {
            // The text with the frame and the arrow around it, as the style measures them.
            QStyleOptionComboBox box;
            box.initFrom(c);
            const int need = c->style()
                                 ->sizeFromContents(QStyle::CT_ComboBox, &box,
                                     QSize(fm.horizontalAdvance(c->currentText()), fm.height()), c)
                                 .width();
            if (need > c->width())
                report(c, c->currentText(), need, c->width());
        } else if (const auto *g = qobject_cast<const QGroupBox *>(w)) {
            if (textWidth(fm, g->title()) > g->width())
                report(g, g->title(), textWidth(fm, g->title()), g->width());
        } else if (qobject_cast<const QCheckBox *>(w) || qobject_cast<const QRadioButton *>(w)) {
            const auto *b = static_cast<const QAbstractButton *>(w);
            if (b->sizeHint().width() > b->width())
                report(b, b->text(), b->sizeHint().width(), b->width());
        } else if (const auto *b = qobject_cast<const QAbstractButton *>(w)) {
            if (!b->text().isEmpty() && textWidth(fm, b->text().remove(u'&')) > b->width() - 4)
                report(b, b->text(), textWidth(fm, b->text()), b->width() - 4);
        }
    }
    return found;
}

std::string join(const std::vector<std::string> &lines)
{
    std::string all;
    for (const std::string &l : lines)
        all += "\n  " + l;
    return all;
}

class HiDpiMainWindow : public ProgramDirFixture
{
protected:
    void SetUp() override
    {
        ProgramDirFixture::SetUp();
        op.v = &v;
        ASSERT_TRUE(server.isValid());
        // Names as wide as the server's eight characters allow.
        TestSwitcher s = TestSwitcher::simple(4, 4);
        s.sources[0].first = "WWWWWWWW";
        s.destinations[0].first = "MMMMMMMM";
        s.writeTo(server.path());
        QByteArray ini
            = iniWith(sampleIni(), "SERVER", "Server path", server.path().toLocal8Bit() + '/');
        ini = iniWith(ini, "CONFIG", "Stay On Top", "No");
        writeIni(ini);
    }

    QTemporaryDir server;
    Variables v;
    FakeOperator op;
    MainWindowForm form {v, op};
    MainWindow window {form};
};

TEST_F(HiDpiMainWindow, PanelsGrowWithTheScreenAndShowEveryCaptionWhole)
{
    ASSERT_TRUE(window.start());
    ASSERT_EQ(window.panelWidgetCount(), 3);
    screenshot(&window, "hidpi-main.png");
    const int scale = expectedScale();
    const PanelWidget *p = window.panel(0);
    const qreal ratio = p->devicePixelRatioF();
    // In the screen's own pixels: 2415 x 1815 twips are 161 x 121 pixels at 96 dpi.
    EXPECT_NEAR(p->width() * ratio, 161 * scale, scale)
        << "logical dpi " << p->logicalDpiX() << ", pixel ratio " << ratio;
    EXPECT_NEAR(p->height() * ratio, 121 * scale, scale);
    EXPECT_NEAR(p->inUseLabel->font().pointSizeF(),
        form.panels[0].controls.inUseLabel.font.pointSize, 0.01);
    // The TAKE face grows with the button.
    EXPECT_NEAR(p->takeButton->iconSize().width() * ratio, 25 * scale, scale);
    EXPECT_NEAR(p->takeButton->width() * ratio, 25 * scale, scale);
    EXPECT_EQ(p->inUseLabel->text(), u"WWWWWWWW"_s);
    EXPECT_EQ(p->title(), u"[001] MMMMMMMM"_s);
    std::vector<std::string> cut = cutOff(&window);
    EXPECT_TRUE(cut.empty()) << join(cut);

    // A long server location gives way to the link state; the clock stays whole.
    v.sServerPath = u"/mnt/a-rather-long-directory-name/of-the-veq-server/hubrix/"_s;
    form.statusText[0] = v.sServerPath;
    window.refresh();
    cut = cutOff(&window);
    EXPECT_TRUE(cut.empty()) << join(cut);
    QList<QLabel *> status;
    for (int i = 1; i <= 3; ++i)
        status << window.statusBar()->findChild<QLabel *>(
            u"StatusBar1_Panel"_s + QString::number(i));
    ASSERT_FALSE(status.contains(nullptr));
    for (int i = 0; i + 1 < 3; ++i)
        EXPECT_LE(status[i]->geometry().right(), status[i + 1]->geometry().left())
            << status[i]->objectName().toStdString();
    EXPECT_LE(status[2]->geometry().right(), window.statusBar()->width());
    EXPECT_EQ(status[0]->toolTip(), form.statusDescription[0]);

    // Salvo mode on a file link: the list says there are none, in full.
    form.board.onSalvoModeClicked();
    form.board.onStandByClicked(0);
    window.refresh();
    ASSERT_TRUE(window.panel(0)->sourceList->isVisibleTo(&window));
    ASSERT_EQ(window.panel(0)->sourceList->currentText(), u"No Salvos"_s);
    screenshot(&window, "hidpi-salvo.png");
    cut = cutOff(&window);
    EXPECT_TRUE(cut.empty()) << join(cut);
}

// Large text, on every screen: each panel, its fonts and its TAKE face half as large again, the
// window as it was, nothing cut off; and back to the legacy size.
TEST_F(HiDpiMainWindow, LargeTextGrowsThePanelsHalfAgainAndCutsNothing)
{
    ASSERT_TRUE(window.start());
    ASSERT_EQ(window.panelWidgetCount(), 3);
    QAction *large = window.findChild<QAction *>(u"mnuLargeText"_s);
    ASSERT_NE(large, nullptr);
    ASSERT_TRUE(large->isCheckable());
    EXPECT_FALSE(large->isChecked());
    const int scale = expectedScale();
    const PanelWidget *p = window.panel(0);
    const qreal ratio = p->devicePixelRatioF();
    const QSize windowSize = window.size();
    const int normalPixels = QFontInfo(p->standByLabel->font()).pixelSize();

    large->trigger();
    EXPECT_TRUE(large->isChecked());
    EXPECT_TRUE(v.bLargeText);
    screenshot(&window, "large-text.png");
    EXPECT_EQ(window.size(), windowSize);
    // 161 x 121 pixels at 96 dpi, and 1.5 times that.
    EXPECT_NEAR(p->width() * ratio, 241.5 * scale, scale);
    EXPECT_NEAR(p->height() * ratio, 181.5 * scale, scale);
    // The stand-by label's place: 240, 1310 twips inside the frame.
    EXPECT_NEAR(p->standByLabel->x() * ratio, 24 * scale, scale);
    EXPECT_NEAR(p->standByLabel->y() * ratio, 131 * scale, scale);
    EXPECT_NEAR(p->takeButton->width() * ratio, 37.5 * scale, scale);
    EXPECT_NEAR(p->takeButton->iconSize().width() * ratio, 37.5 * scale, scale);
    const DisplayPanel &c = form.panels[0].controls;
    const struct
    {
        const char *what;
        const QWidget *w;
        double points;
    } fonts[] = {{"frame", p, c.panelFrame.font.pointSize},
        {"in use", p->inUseLabel, c.inUseLabel.font.pointSize},
        {"stand-by", p->standByLabel, c.standByLabel.font.pointSize},
        {"heading", p->inUseHeading, c.inUseHeading.font.pointSize},
        {"TAKE", p->takeCaption, c.takeCaption.font.pointSize},
        {"list", p->sourceList, c.sourceList.font.pointSize}};
    for (const auto &f : fonts)
        EXPECT_NEAR(f.w->font().pointSizeF(), f.points * 1.5, 0.01) << f.what;
    EXPECT_GT(QFontInfo(p->standByLabel->font()).pixelSize(), normalPixels);
    std::vector<std::string> cut = cutOff(&window);
    EXPECT_TRUE(cut.empty()) << join(cut);

    // The list open in its place, as large.
    form.board.onStandByClicked(0);
    window.refresh();
    ASSERT_TRUE(p->sourceList->isVisibleTo(&window));
    EXPECT_NEAR(p->sourceList->font().pointSizeF(), 15.75 * 1.5, 0.01);
    EXPECT_GE(p->sourceList->height(), p->sourceList->sizeHint().height());
    screenshot(&window, "large-text-list.png");
    cut = cutOff(&window);
    EXPECT_TRUE(cut.empty()) << join(cut);
    form.board.closeOpenList();
    window.refresh();

    large->trigger();
    EXPECT_FALSE(large->isChecked());
    EXPECT_EQ(window.size(), windowSize);
    EXPECT_NEAR(p->width() * ratio, 161 * scale, scale);
    EXPECT_NEAR(p->takeButton->iconSize().width() * ratio, 25 * scale, scale);
    for (const auto &f : fonts)
        EXPECT_NEAR(f.w->font().pointSizeF(), f.points, 0.01) << f.what;
    EXPECT_EQ(QFontInfo(p->standByLabel->font()).pixelSize(), normalPixels);
}

TEST(HiDpiDialogs, LinkOptionsAndAboutShowEveryCaptionWhole)
{
    Variables v;
    FakeOperator op;
    op.v = &v;
    v.sIPAddress = u"255.255.255.255"_s;
    v.sServerPath = u"/mnt/veq-server/hubrix/"_s;
    MainWindowForm main {v, op};
    for (int p = 1; p < 60; ++p)
        main.createPanel(p);
    LinkOptionsForm options {v, main, op};
    OptionsDialog optionsDialog {options, nullptr};
    for (bool tcp : {false, true}) {
        v.bTCPMode = tcp;
        options.onActivate();
        optionsDialog.render();
        optionsDialog.show();
        screenshot(&optionsDialog, tcp ? "hidpi-options-tcp.png" : "hidpi-options-file.png");
        const std::vector<std::string> cut = cutOff(&optionsDialog);
        EXPECT_TRUE(cut.empty()) << (tcp ? "TCP/IP" : "file") << join(cut);
        optionsDialog.hide();
    }

    AboutForm about {v, main};
    AboutDialog aboutDialog {about, nullptr};
    for (bool tcp : {false, true}) {
        v.bTCPMode = tcp;
        about.onActivate();
        aboutDialog.render();
        aboutDialog.show();
        screenshot(&aboutDialog, tcp ? "hidpi-about-tcp.png" : "hidpi-about-file.png");
        const std::vector<std::string> cut = cutOff(&aboutDialog);
        EXPECT_TRUE(cut.empty()) << (tcp ? "TCP/IP" : "file") << join(cut);
        aboutDialog.hide();
    }
}

} // namespace
