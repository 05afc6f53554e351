#include "model/CodePage.h"
#include "support/FileLinkFixture.h"

#include <algorithm>
#include <numeric>
#include <random>

namespace {

class SourceSelectTest : public FileLinkFixture
{
protected:
    QStringList listOf(int p) const { return panel(p).sourceList.items; }
    QString selected(int p) const { return panel(p).sourceList.text(); }
};

QStringList padded(std::initializer_list<const char *> names)
{
    QStringList out;
    for (const char *n : names)
        out << QString::fromLatin1(name8(n));
    return out;
}

TEST_F(SourceSelectTest, InhibitedSourcesAreHiddenAndTheRestSorted)
{
    TestSwitcher s;
    s.sources = {{"vtr 2", 0}, {"CAM 1", 1}, {"Vtr 1", 2}, {"GFX", 3}, {"cam 2", 4}};
    s.destinations = {{"PGM", 0}, {"PVW", 1}};
    s.routes = {{2}, {2}};
    s.inhibits = {{0, 3}};
    s.writeTo(dir.path());
    makePanels({0, 1});
    record(0).hideInhibits = record(1).hideInhibits = true;
    ASSERT_TRUE(form.session.fileLink()->readServerFiles());

    EXPECT_EQ(listOf(0), padded({"CAM 1", "cam 2", "Vtr 1", "vtr 2"}));
    EXPECT_EQ(record(0).sourceNames(4), QByteArray("GFX     ")) << "the hidden row comes last";
    EXPECT_TRUE(record(0).rowHidden(4));
    EXPECT_FALSE(record(0).rowHidden(3));
    EXPECT_EQ(selected(0), QStringLiteral("Vtr 1   "));
    // Nothing inhibited on the second output: the server's order stands.
    EXPECT_EQ(listOf(1), padded({"vtr 2", "CAM 1", "Vtr 1", "GFX", "cam 2"}));
    EXPECT_EQ(selected(1), QStringLiteral("Vtr 1   "));
    EXPECT_EQ(panel(1).inUseLabel.caption, QStringLiteral("Vtr 1   "));
    EXPECT_EQ(panel(1).standByLabel.caption, QStringLiteral("Vtr 1   "));
}

TEST_F(SourceSelectTest, UnusedEntriesBetweenNamedOnesDoNotShiftTheTake)
{
    // Unused entries among the named ones, nothing hidden by inhibits: the list skips them,
    // and the entry chosen must be the source taken.
    TestSwitcher s;
    s.sources = {{"CAM 1", 0}, {"{{{{{{{{", 0}, {"{NOSEL", 4}, {"CAM 2", 1}, {"CAM 3", 2}};
    s.destinations = {{"PGM", 0}};
    s.routes = {{0}};
    s.writeTo(dir.path());
    makePanels({0});
    ASSERT_TRUE(form.session.fileLink()->readServerFiles());
    EXPECT_EQ(listOf(0), padded({"CAM 1", "CAM 2", "CAM 3"}));

    choose(0, QStringLiteral("CAM 3   "));
    EXPECT_EQ(panel(0).standByLabel.caption, QStringLiteral("CAM 3   "));
    take(0);
    EXPECT_EQ(read(QStringLiteral("xpt00001.wcf")).toHex(), QByteArray("0200"));
}

TEST_F(SourceSelectTest, AHiddenRoutedSourceIsStillShownAndSelected)
{
    TestSwitcher s = TestSwitcher::simple(4, 1);
    s.type = 1301;
    s.routes = {{2}};
    s.inhibits = {{0, 2}};
    s.writeTo(dir.path());
    makePanels({0});
    record(0).hideInhibits = true;
    ASSERT_TRUE(form.session.fileLink()->readServerFiles());

    EXPECT_EQ(listOf(0),
        (QStringList {QStringLiteral("SRC 1   "), QStringLiteral("SRC 2   "),
            QStringLiteral("SRC 4   "), QStringLiteral("SRC 3   "), QStringLiteral("- OFF -")}));
    EXPECT_EQ(selected(0), QStringLiteral("SRC 3   "));
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("SRC 3   "))
        << "a hidden source on air shows its own name";
    EXPECT_EQ(record(0).offRow, 4);
    // Choosing the routed source again takes nothing; another source is taken as listed.
    choose(0, QStringLiteral("SRC 3   "));
    take(0);
    EXPECT_TRUE(read(QStringLiteral("xpt00001.wcf")).isNull());
    choose(0, QStringLiteral("SRC 4   "));
    take(0);
    EXPECT_EQ(read(QStringLiteral("xpt00001.wcf")).toHex(), QByteArray("0300"));
}

TEST_F(SourceSelectTest, RoutedOffIsShownAsOff)
{
    TestSwitcher s = TestSwitcher::simple(3, 1);
    s.type = 1301;
    s.routes = {{}};
    s.writeTo(dir.path());
    makePanels({0});
    record(0).hideInhibits = true;
    ASSERT_TRUE(form.session.fileLink()->readServerFiles());
    EXPECT_EQ(listOf(0).size(), 4);
    EXPECT_EQ(selected(0), QStringLiteral("- OFF -"));
    EXPECT_EQ(record(0).inUseRow, record(0).offRow);
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("- OFF -"));
}

TEST_F(SourceSelectTest, OpeningAndClosingTheList)
{
    TestSwitcher s = TestSwitcher::simple(3, 2);
    s.writeTo(dir.path());
    makePanels({0, 1});
    ASSERT_TRUE(form.session.fileLink()->readServerFiles());
    form.board.onStandByClicked(0);
    EXPECT_TRUE(panel(0).sourceList.visible);
    EXPECT_FALSE(panel(0).standByLabel.visible);
    EXPECT_EQ(v.iComboPanel, 0);
    // Opening another panel's list closes the first.
    form.board.onStandByClicked(1);
    EXPECT_FALSE(panel(0).sourceList.visible);
    EXPECT_TRUE(panel(0).standByLabel.visible);
    EXPECT_TRUE(panel(1).sourceList.visible);
    // A choice keeps the list open; losing the focus closes it.
    form.board.onSourceChosen(1, 2);
    EXPECT_TRUE(panel(1).sourceList.visible);
    EXPECT_EQ(panel(1).standByLabel.caption, QStringLiteral("SRC 3   "));
    form.board.onSourceListFocusLost(1);
    EXPECT_FALSE(panel(1).sourceList.visible);
    EXPECT_TRUE(panel(1).standByLabel.visible);
    EXPECT_EQ(v.iComboPanel, 1);
}

TEST_F(SourceSelectTest, ChoosingNoSystemKeepsItOnTheStandByLabel)
{
    // No switcher known yet: each list holds the one entry "NoSystem", which has no row in the
    // source table behind it.
    makePanels({0, 1});
    form.showSwitcherAvailable(false);
    ASSERT_EQ(listOf(1), QStringList {QStringLiteral("NoSystem")});

    choose(1, QStringLiteral("NoSystem"));
    EXPECT_EQ(panel(1).standByLabel.caption, QStringLiteral("NoSystem"));
    EXPECT_EQ(panel(1).inUseLabel.caption, QStringLiteral("NoSystem"));
    form.board.onSourceListFocusLost(1);
    EXPECT_EQ(panel(1).standByLabel.caption, QStringLiteral("NoSystem"));
    take(1);
    EXPECT_TRUE(read(QStringLiteral("xpt00001.wcf")).isNull()) << "NoSystem is no source";
    EXPECT_TRUE(read(QStringLiteral("xpt00002.wcf")).isNull());
}

} // namespace

namespace {

TEST_F(SourceSelectTest, TheHiddenRoutedEntryIsNeverMistakenForOff)
{
    // Two hidden sources: the list holds SRC 1, SRC 4, the routed {RC 3 and - OFF -. The
    // hidden entry's table row (3) is the list position of "- OFF -": positions must be table
    // rows throughout, or choosing it takes OFF.
    TestSwitcher s = TestSwitcher::simple(4, 1);
    s.type = 1301;
    s.routes = {{2}};
    s.inhibits = {{0, 1}, {0, 2}};
    s.writeTo(dir.path());
    makePanels({0});
    record(0).hideInhibits = true;
    ASSERT_TRUE(form.session.fileLink()->readServerFiles());
    ASSERT_EQ(listOf(0),
        (QStringList {QStringLiteral("SRC 1   "), QStringLiteral("SRC 4   "),
            QStringLiteral("SRC 3   "), QStringLiteral("- OFF -")}));
    // The server puts SRC 1 on air (only the map changes); the list keeps the hidden entry.
    s.routes = {{0}};
    ++s.change;
    TestSwitcher::write(dir.path(), QStringLiteral("lxptmap.ndf"), s.xptExtended());
    form.onPollTimer();
    ASSERT_EQ(panel(0).inUseLabel.caption, QStringLiteral("SRC 1   "));
    choose(0, QStringLiteral("SRC 3   "));
    take(0);
    EXPECT_EQ(read(QStringLiteral("xpt00001.wcf")).toHex(), QByteArray("0200"))
        << "the hidden source, not OFF";
    choose(0, QStringLiteral("- OFF -"));
    take(0);
    EXPECT_EQ(read(QStringLiteral("xpt00001.wcf")).toHex(), QByteArray("0400"));
}

// The panels' tables come from one ranking shared by all of them. Held against the table sort
// written out plainly: every row compared by name, stable, names marked hidden sorted under
// their marked name, rows without a name in their places, hidden rows behind the rest and
// the OFF row last.
struct PlainRow
{
    QByteArray name; // as it sorts: marked when inhibited
    qint16 channel;
    QByteArray shown; // its own
};

std::vector<PlainRow> plainSort(const Variables &v, const Panel &panel)
{
    const int n = v.iNumInputs;
    const bool hide = panel.hideInhibits;
    const int output = panel.outputChannel;
    std::vector<PlainRow> rows;
    bool anyMarked = false;
    for (int k = 0; k < n; ++k) {
        const qint16 c = v.iInputChannel[static_cast<size_t>(k)];
        const QByteArray shown = v.inputName(k);
        QByteArray name = shown;
        if (hide && v.iInhibit.value(output, c) == 1) {
            name = '{' + name.mid(1, 7);
            anyMarked = true;
        }
        rows.push_back({name, c, shown});
    }
    const int ordered = v.iSwitcherType == 1301 ? n - 1 : n;
    std::vector<int> order(static_cast<size_t>(ordered));
    std::iota(order.begin(), order.end(), 0);
    if (hide && anyMarked) {
        std::vector<int> named;
        for (int k = 0; k < ordered; ++k) {
            if (!rows[static_cast<size_t>(k)].name.isEmpty())
                named.push_back(k);
        }
        std::vector<int> sorted = named;
        std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) {
            return CodePage::sortKey(rows[static_cast<size_t>(a)].name)
                < CodePage::sortKey(rows[static_cast<size_t>(b)].name);
        });
        for (size_t i = 0; i < named.size(); ++i)
            order[static_cast<size_t>(named[i])] = sorted[i];
    }
    std::stable_partition(order.begin(), order.end(),
        [&](int k) { return !rows[static_cast<size_t>(k)].name.startsWith('{'); });
    if (ordered < n)
        order.push_back(n - 1);
    std::vector<PlainRow> out;
    for (int k : order)
        out.push_back(rows[static_cast<size_t>(k)]);
    return out;
}

TEST_F(SourceSelectTest, TablesMatchThePlainSort)
{
    makePanels({0, 1, 2});
    record(0).hideInhibits = record(1).hideInhibits = true;
    // Few distinct names, so that ties, case and accents decide; empty and hidden names too.
    const std::vector<QByteArray> pool = {"CAM 1   ", "cam 1   ", "Cam 2",
        "\x8a"
        "AT     ",
        "\x9a"
        "at",
        "VTR", "{{{{{{{{", "{NOSEL", "", "A", "a", "{", "zz",
        "\xe9"
        "cran",
        "\xc9"
        "CRAN"};
    std::mt19937 random(20261213);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        const int n = 1 + static_cast<int>(random() % 40);
        v.iSwitcherType = (random() % 2) ? 1301 : 1201;
        v.iNumInputs = static_cast<qint16>(n);
        v.sInputAlpha.clear();
        v.iInputChannel.clear();
        for (int k = 0; k < n; ++k) {
            v.sInputAlpha.push_back(pool[random() % pool.size()]);
            v.iInputChannel.push_back(static_cast<qint16>(random() % (n + 2)));
        }
        v.iInhibit.reset(3, n + 2);
        for (int o = 0; o < 3; ++o)
            for (int c = 0; c < n + 2; ++c)
                v.iInhibit(o, c) = (random() % 3 == 0) ? 1 : 0;
        // The names change between rounds only now and then: the shared order must follow.
        for (int p = 0; p < 3; ++p) {
            form.feed.sortByInhibits(p);
            const std::vector<PlainRow> expected = plainSort(v, record(p));
            for (int k = 0; k < n; ++k) {
                const PlainRow &row = expected[static_cast<size_t>(k)];
                ASSERT_EQ(record(p).sourceNames(k), row.shown) << "panel " << p << " row " << k;
                ASSERT_EQ(record(p).rowHidden(k), row.name.startsWith('{'))
                    << "panel " << p << " row " << k;
                ASSERT_EQ(record(p).sourceChannels(k), expected[static_cast<size_t>(k)].channel)
                    << "panel " << p << " row " << k;
            }
        }
        if (round % 4 == 0)
            continue;
        // Same names once more with other inhibits.
        v.iInhibit.fill(0);
        v.iInhibit(0, static_cast<int>(random() % static_cast<unsigned>(n))) = 1;
        form.feed.sortByInhibits(0);
        const std::vector<PlainRow> expected = plainSort(v, record(0));
        for (int k = 0; k < n; ++k) {
            ASSERT_EQ(record(0).sourceNames(k), expected[static_cast<size_t>(k)].shown) << k;
            ASSERT_EQ(record(0).rowHidden(k), expected[static_cast<size_t>(k)].name.startsWith('{'))
                << k;
        }
    }
}

} // namespace
