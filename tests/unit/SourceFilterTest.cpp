#include "panel/SourceFilter.h"

#include "support/TcpLinkFixture.h"
#include "tcplink/Frames.h"

#include <map>
#include <set>

namespace SF = ServerFrames;
using namespace Qt::StringLiterals;

namespace {

QStringList shown(const ListFilter &f, const QStringList &items)
{
    QStringList out;
    for (int k = 0; f.entryAt(k, items.size()) >= 0; ++k)
        out << items[f.entryAt(k, items.size())].trimmed();
    return out;
}

// A list as a panel hiding inhibits fills it: sorted names, the routed source hidden by an
// inhibit at the end (entry 6), then the OFF entry. Every entry stands for a row.
const QStringList kItems = {u"BARS CAM"_s, u"CAM 1   "_s, u"Cam 3   "_s, u"camera 2"_s,
    u"VTR 11  "_s, u"VTR 2   "_s, u"CAM 4   "_s, u"- OFF -"_s};
const std::vector<int> kRows = {0, 1, 2, 3, 4, 5, 8, 9};
constexpr int kHidden = 6;

TEST(ListFilter, KeepsTheEntriesHoldingTheTextInTheirOrder)
{
    struct Case
    {
        const char *typed;
        QStringList expected;
    };
    const Case cases[] = {
        {"cam", {u"BARS CAM"_s, u"CAM 1"_s, u"Cam 3"_s, u"camera 2"_s}},
        {"CAM", {u"BARS CAM"_s, u"CAM 1"_s, u"Cam 3"_s, u"camera 2"_s}},
        {"mEr", {u"camera 2"_s}},
        {"1", {u"CAM 1"_s, u"VTR 11"_s}}, // anywhere in the name
        {"r 1", {u"VTR 11"_s}}, // blanks count
        {"off", {u"- OFF -"_s}},
        {"OFF", {u"- OFF -"_s}},
        // The routed source is listed but, hidden, is never offered.
        {"am 4", {}},
        {"cam 4", {}},
        {"xyz", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        ListFilter f;
        f.setText(QString::fromLatin1(c.typed), kItems, kHidden);
        EXPECT_TRUE(f.active());
        EXPECT_EQ(shown(f, kItems), c.expected);
        EXPECT_EQ(f.current, c.expected.isEmpty() ? -1 : 0) << "the first one is highlighted";
    }
}

TEST(ListFilter, NamesAreSearchedAsTheyStand)
{
    // Salvo names are entries of their own, whatever they begin with.
    const QStringList salvos = {u"{STUDIO "_s, u"OPEN    "_s};
    ListFilter f;
    f.setText(u"stud"_s, salvos);
    EXPECT_EQ(shown(f, salvos), QStringList {u"{STUDIO"_s});
}

TEST(ListFilter, TypingOnNarrowsBackspaceWidensAndTheHighlightStays)
{
    ListFilter f;
    f.setText(u"c"_s, kItems, kHidden);
    ASSERT_EQ(shown(f, kItems).size(), 4);
    EXPECT_EQ(f.entryAt(f.current, kItems.size()), 0);
    const quint64 before = f.revision;
    f.setText(u"cam 1"_s, kItems, kHidden);
    EXPECT_NE(f.revision, before) << "the list is drawn again";
    EXPECT_EQ(shown(f, kItems), QStringList {u"CAM 1"_s});
    EXPECT_EQ(f.entryAt(f.current, kItems.size()), 1) << "the first one in sight";
    // Backspace: wider again, from the whole list, and the highlighted entry stays so.
    f.setText(u"ca"_s, kItems, kHidden);
    EXPECT_EQ(shown(f, kItems).size(), 4);
    EXPECT_EQ(f.current, 1);
    EXPECT_EQ(f.entryAt(f.current, kItems.size()), 1);
    EXPECT_EQ(f.shownAt(3), 3);
    EXPECT_EQ(f.shownAt(4), -1) << "VTR 11 is not in sight";
    // The whole list again: places in sight are list positions.
    f.setText(QString(), kItems, kHidden);
    EXPECT_FALSE(f.active());
    EXPECT_EQ(f.current, -1);
    EXPECT_EQ(f.entryAt(6, kItems.size()), 6);
    EXPECT_EQ(f.entryAt(8, kItems.size()), -1);
    EXPECT_EQ(f.shownAt(4), 4);
}

TEST(ListFilter, ANewFillKeepsTheTextOverTheNewEntries)
{
    ComboBox list;
    list.setItems(kItems, kRows, kHidden);
    list.filter.setText(u"vtr"_s, list.items, list.hiddenEntry);
    const quint64 before = list.filter.revision;
    list.setItems({u"VTR 7   "_s, u"CAM 1   "_s}, {0, 1});
    EXPECT_EQ(list.filter.text, u"vtr"_s);
    EXPECT_EQ(shown(list.filter, list.items), QStringList {u"VTR 7"_s});
    EXPECT_NE(list.filter.revision, before) << "the list is drawn again";
    list.clear();
    EXPECT_FALSE(list.filter.active());
}

// The form's lists, typed into as the window forwards the keys.
class SourceFilterTest : public TcpLinkTest
{
protected:
    const ComboBox &list(int p) const { return panel(p).sourceList; }
    QStringList inSight(int p) const { return shown(list(p).filter, list(p).items); }
    void takeAndExpect(int p, int output, int source, bool off = false)
    {
        socket.written.clear();
        take(p);
        ASSERT_EQ(sent().size(), 1u);
        EXPECT_EQ(sent()[0], Frames::take(output, source, off));
    }

    SourceFilter filter {form.board};
};

TEST_F(SourceFilterTest, KeysNarrowWidenAndClear)
{
    connectPanels({0, 1});
    linkUp();
    // Only an open list takes the keys.
    filter.type(0, u"t"_s);
    EXPECT_FALSE(list(0).filter.active());

    form.board.onStandByClicked(0);
    filter.type(0, u"T"_s);
    EXPECT_EQ(inSight(0), (QStringList {u"tape"_s, u"VTR"_s}));
    filter.type(0, u"a\x7f"_s); // what does not print is not typed
    EXPECT_EQ(list(0).filter.text, u"Ta"_s);
    EXPECT_EQ(inSight(0), QStringList {u"tape"_s});
    EXPECT_TRUE(filter.backspace(0));
    EXPECT_EQ(inSight(0), (QStringList {u"tape"_s, u"VTR"_s}));
    EXPECT_TRUE(filter.backspace(0));
    EXPECT_FALSE(list(0).filter.active());
    EXPECT_FALSE(filter.backspace(0)) << "nothing left to take back";
    filter.type(0, u"off"_s);
    EXPECT_EQ(inSight(0), QStringList {u"- OFF -"_s});
    // Escape clears the filter; a second finds none, and the drop-down closes as before.
    EXPECT_TRUE(filter.escape(0));
    EXPECT_FALSE(list(0).filter.active());
    EXPECT_FALSE(filter.escape(0));
    EXPECT_TRUE(list(0).visible) << "the list stays open";
    EXPECT_EQ(panel(0).standByLabel.caption, u"Cam     "_s) << "typing chooses nothing";
}

TEST_F(SourceFilterTest, OneLeftAndEnterChoosesItAndTakeRoutesIt)
{
    // PGM is on Cam, PVW on VTR.
    connectPanels({0, 1});
    linkUp();
    form.board.onStandByClicked(1);
    filter.type(1, u"ap"_s);
    ASSERT_EQ(inSight(1), QStringList {u"tape"_s});
    // Enter takes the highlighted entry.
    filter.choose(1, list(1).filter.current);
    EXPECT_FALSE(list(1).filter.active()) << "chosen: the whole list again";
    EXPECT_EQ(list(1).text(), u"tape    "_s);
    EXPECT_EQ(panel(1).standByLabel.caption, u"tape    "_s);
    EXPECT_TRUE(list(1).visible) << "choosing keeps the list open";
    ASSERT_NO_FATAL_FAILURE(takeAndExpect(1, 1, 0));

    // Out of several the one chosen, not the entry at that place of the whole list (Cam, on
    // air already); a place not in sight chooses nothing.
    form.board.onStandByClicked(0);
    filter.type(0, u"t"_s);
    ASSERT_EQ(inSight(0), (QStringList {u"tape"_s, u"VTR"_s}));
    filter.choose(0, 2);
    EXPECT_TRUE(list(0).filter.active());
    EXPECT_EQ(panel(0).standByLabel.caption, u"Cam     "_s);
    filter.choose(0, 1);
    EXPECT_EQ(panel(0).standByLabel.caption, u"VTR     "_s);
    ASSERT_NO_FATAL_FAILURE(takeAndExpect(0, 0, 2));
}

TEST_F(SourceFilterTest, SalvosAndKeysAreFoundTheSameWay)
{
    connectPanels({1, 2});
    linkUp();
    form.board.onSalvoModeClicked();
    form.board.onStandByClicked(0);
    filter.type(0, u"pe"_s);
    ASSERT_EQ(inSight(0), QStringList {u"OPEN"_s});
    filter.choose(0, 0);
    EXPECT_EQ(v.iSelectedSalvo, 0);
    // CLOSE, number 1, has key 7: armed by the first TAKE, then the key entry numbered 008.
    form.board.onStandByClicked(0);
    filter.type(0, u"close"_s);
    filter.choose(0, list(0).filter.current);
    EXPECT_EQ(v.iSelectedSalvo, 1);
    socket.written.clear();
    take(0);
    ASSERT_TRUE(v.bSalvoArmed);
    form.board.onStandByClicked(0);
    filter.type(0, u"8"_s);
    EXPECT_EQ(inSight(0).size(), 43) << "the numbers 2 to 256 with an 8 in them";
    filter.type(0, u"0"_s);
    EXPECT_EQ(inSight(0), (QStringList {u"Key 080"_s, u"Key 180"_s}));
    filter.backspace(0);
    filter.backspace(0);
    filter.type(0, u"008"_s);
    ASSERT_EQ(inSight(0), QStringList {u"Key 008"_s});
    filter.choose(0, list(0).filter.current);
    EXPECT_EQ(v.iSalvoKeyChosen, 7);
    take(0);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0], Frames::salvoExecute(1));
    EXPECT_EQ(panel(0).standByLabel.caption, u"Executed"_s);
}

// A switcher of 4096 sources, the last of them OFF (the server names the others), with a panel
// hiding inhibits on destination 300: its list is sorted by name, so list positions, table rows and
// channels all differ. CAM 4 is inhibited and on air there; CAMERA 5 is inhibited too.
struct LargeSwitcher
{
    static constexpr int kSources = 4096;
    static constexpr int kOutput = 300;
    static constexpr int kDestinations = 320;
    std::vector<std::pair<QByteArray, int>> sources; // alpha order: name, channel
    std::map<QByteArray, int> channelOf;
    std::set<int> inhibited; // channels, on kOutput

    LargeSwitcher()
    {
        const std::map<int, QByteArray> named = {{100, "CAM 1"}, {2000, "camera 2"},
            {3000, "Cam 3"}, {1500, "CAM 4"}, {2500, "CAMERA 5"}, {4000, "BARS CAM"}};
        for (int k = 0; k < kSources - 1; ++k) {
            const auto special = named.find(k);
            const QByteArray name = special != named.end()
                ? special->second
                : "SRC " + QByteArray::number(k + 1).rightJustified(4, '0');
            // Channels far from the alpha positions.
            const int channel = (k * 1877) % (kSources - 1);
            sources.push_back({name, channel});
            channelOf[name] = channel;
        }
        inhibited = {channelOf["CAM 4"], channelOf["CAMERA 5"]};
    }
};

class LargeSwitcherFilterTest : public SourceFilterTest
{
protected:
    // Chooses by typing: the entries in sight must be `expected`, and the one at `pick` is
    // chosen through them.
    void chooseTyped(const QString &typed, const QStringList &expected, int pick)
    {
        form.board.onStandByClicked(0);
        filter.type(0, typed);
        ASSERT_EQ(inSight(0), expected);
        filter.choose(0, pick);
        ASSERT_EQ(panel(0).standByLabel.caption.trimmed(), expected[pick]);
    }
    void checkList()
    {
        // Sorted by name less the two hidden, then the routed hidden source, then OFF.
        ASSERT_EQ(list(0).items.size(), LargeSwitcher::kSources - 1);
        ASSERT_EQ(list(0).items[0], u"BARS CAM"_s);
        ASSERT_EQ(list(0).items[list(0).items.size() - 2], u"CAM 4   "_s);
        ASSERT_EQ(list(0).hiddenEntry, list(0).items.size() - 2);
        ASSERT_EQ(panel(0).inUseLabel.caption, u"CAM 4   "_s) << "a hidden source keeps its name";
    }

    LargeSwitcher s;
    const QStringList cams = {u"BARS CAM"_s, u"CAM 1"_s, u"Cam 3"_s, u"camera 2"_s};
};

TEST_F(LargeSwitcherFilterTest, FileModeWritesTheCommandForTheSourceChosen)
{
    TestSwitcher t;
    t.type = 1301;
    for (const auto &[name, channel] : s.sources)
        t.sources.push_back({name, channel});
    for (int o = 0; o < LargeSwitcher::kDestinations; ++o)
        t.destinations.push_back({"DST " + QByteArray::number(o + 1), o});
    t.routes.assign(LargeSwitcher::kDestinations, std::vector<int> {0});
    t.routes[LargeSwitcher::kOutput] = {s.channelOf["CAM 4"]};
    for (const int c : s.inhibited)
        t.inhibits.insert({LargeSwitcher::kOutput, c});
    t.writeTo(dir.path());
    makePanels({LargeSwitcher::kOutput});
    record(0).hideInhibits = true;
    ASSERT_TRUE(form.session.fileLink()->readServerFiles());
    ASSERT_NO_FATAL_FAILURE(checkList());

    const auto command = [&](int input) {
        QByteArray b;
        appendLe16(b, input);
        appendLe16(b, LargeSwitcher::kOutput);
        return b.toHex();
    };
    ASSERT_NO_FATAL_FAILURE(chooseTyped(u"cAm"_s, cams, 2));
    take(0);
    EXPECT_EQ(read(u"xpt00002.wcf"_s).toHex(), command(s.channelOf["Cam 3"]));
    ASSERT_NO_FATAL_FAILURE(chooseTyped(u"OFF"_s, {u"- OFF -"_s}, 0));
    take(0);
    EXPECT_EQ(read(u"xpt00002.wcf"_s).toHex(), command(LargeSwitcher::kSources - 1));
    ASSERT_NO_FATAL_FAILURE(chooseTyped(u"src 4095"_s, {u"SRC 4095"_s}, 0));
    take(0);
    EXPECT_EQ(read(u"xpt00002.wcf"_s).toHex(), command(s.channelOf["SRC 4095"]));
}

TEST_F(LargeSwitcherFilterTest, TcpModeSendsTheTakeForTheSourceChosen)
{
    connectPanels({LargeSwitcher::kOutput});
    record(0).hideInhibits = true;
    std::vector<std::pair<QByteArray, int>> destinations;
    std::vector<std::vector<int>> routes(LargeSwitcher::kDestinations, std::vector<int> {0});
    for (int o = 0; o < LargeSwitcher::kDestinations; ++o)
        destinations.push_back({"DST " + QByteArray::number(o + 1), o});
    routes[LargeSwitcher::kOutput] = {s.channelOf["CAM 4"]};
    // The inhibits as runs over the channels, every destination's.
    std::vector<std::vector<std::pair<int, bool>>> inhibits(
        LargeSwitcher::kDestinations, {{LargeSwitcher::kSources, false}});
    std::vector<std::pair<int, bool>> &runs = inhibits[LargeSwitcher::kOutput];
    runs.clear();
    for (int c = 0; c < LargeSwitcher::kSources; ++c) {
        const bool inhibited = s.inhibited.count(c) > 0;
        if (runs.empty() || runs.back().second != inhibited)
            runs.push_back({0, inhibited});
        ++runs.back().first;
    }
    feed(QByteArray::fromHex("f4"));
    feed(SF::switcherType(1301) + SF::alpha(10, s.sources) + SF::alpha(20, destinations)
        + SF::alpha(50, {{"OPEN", 0}}) + SF::xpt(0, routes) + SF::salvoEvents({{0, 1}}));
    form.session.tcpLink()->tcpPollTick();
    feed(SF::inhibit(0, inhibits));
    form.session.tcpLink()->tcpPollTick();
    for (int turns = 0; form.feed.listRebuildTimer.enabled && turns < 100; ++turns)
        form.feed.onListRebuildTimer();
    ASSERT_EQ(v.iNumInputs, LargeSwitcher::kSources);
    ASSERT_NO_FATAL_FAILURE(checkList());

    ASSERT_NO_FATAL_FAILURE(chooseTyped(u"cam"_s, cams, 3));
    ASSERT_NO_FATAL_FAILURE(takeAndExpect(0, LargeSwitcher::kOutput, s.channelOf["camera 2"]));
    ASSERT_NO_FATAL_FAILURE(chooseTyped(u"off"_s, {u"- OFF -"_s}, 0));
    ASSERT_NO_FATAL_FAILURE(
        takeAndExpect(0, LargeSwitcher::kOutput, LargeSwitcher::kSources - 1, true));
}

} // namespace
