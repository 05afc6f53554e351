/*
 * Checks TakeTracker, which records each take sent from a panel and ends it by a route of its
 * source heard later, by time-out, by a newer take on the same panel, by the panel's removal or by
 * shutdown. It also records route changes on watched outputs as records of their own. The fixture
 * watches output 5 and sends takes with a 1000 ms time-out, returning the new record's id. The
 * tests then feed routed() and expire() with times and check the outcome, the confirmation delay
 * and the source heard instead. A last group checks the texts TakeHistory makes from a record.
 */
#include "panel/TakeTracker.h"

#include "model/Texts.h"
#include "model/Variables.h"
#include "panel/TakeHistory.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

using Outcome = TakeTracker::Outcome;

// Every take here times out 1000 ms after it goes out, so a take at 100 ms expires at 1100 ms.
constexpr qint64 kTimeout = 1000;
constexpr int kOut = 5;

// A tracker watching output 5; takes go out at 100 ms unless told.
class TakeTrackerTest : public ::testing::Test
{
public:
    void SetUp() override { t.watchOutputs({kOut}); }

    // The panel number passed to sent() is the panel id less one, and the id returned is that of
    // the last record, the one the take just added.
    quint64 take(PanelId panel, int source, qint64 at = 100, int output = kOut)
    {
        t.sent(panel, static_cast<int>(panel) - 1, output, source, 1, at, kTimeout);
        return t.records().back().id;
    }
    Outcome outcome(quint64 id) const
    {
        // A record that find() does not return reads as Pending.
        const TakeTracker::Record *r = t.find(id);
        return r ? r->outcome : Outcome::Pending;
    }
    std::vector<Outcome> finished()
    {
        // Each call returns only what ended since the call before, as the later checks in these
        // tests expect.
        std::vector<Outcome> outcomes;
        for (const TakeTracker::Record &r : t.takeFinished())
            outcomes.push_back(r.outcome);
        return outcomes;
    }

    TakeTracker t;
};

using Ids = std::vector<quint64>;

TEST_F(TakeTrackerTest, ATakeAgainOnThePanelSupersedesThePendingOne)
{
    EXPECT_FALSE(t.sent(1, 0, kOut, 3, 1, 100, kTimeout)) << "nothing pending to supersede";
    const quint64 first = t.records().back().id;
    // Panel 2 takes to output 6, which is not watched; its take must stay pending through panel
    // 1's new take.
    const quint64 other = take(2, 3, 100, kOut + 1);

    // Panel 1 takes again with source 4 at 200 ms, so its first take, still pending, comes back
    // superseded with its own output and source.
    const auto superseded = t.sent(1, 0, kOut, 4, 3, 200, kTimeout);
    ASSERT_TRUE(superseded);
    EXPECT_EQ(superseded->id, first);
    EXPECT_EQ(superseded->outcome, Outcome::Superseded);
    EXPECT_EQ(superseded->output, kOut) << "what the caller withdraws";
    EXPECT_EQ(superseded->source, 3);
    EXPECT_EQ(outcome(first), Outcome::Superseded);
    EXPECT_NE(t.pendingOf(1)->id, first);
    EXPECT_EQ(t.pendingOf(2)->id, other) << "another panel's take goes on";

    // Source 3 belongs to the superseded take, not to the new one (source 4), so the route ends
    // nothing.
    EXPECT_EQ(t.routed(kOut, 3, 1, 300), Ids()) << "a superseded take is followed no more";
    EXPECT_EQ(outcome(first), Outcome::Superseded);
}

TEST_F(TakeTrackerTest, RemovingAPanelEndsItsTakeAndNoOther)
{
    const quint64 gone = take(1, 3);
    const quint64 stays = take(2, 4, 100, kOut + 1);
    EXPECT_FALSE(t.panelRemoved(3)) << "a panel without a take";

    const auto removed = t.panelRemoved(1);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->id, gone);
    EXPECT_EQ(removed->outcome, Outcome::PanelRemoved);
    EXPECT_FALSE(t.panelRemoved(1)) << "ended once";
    EXPECT_EQ(t.routed(kOut, 3, 1, 200), Ids());
    EXPECT_EQ(outcome(gone), Outcome::PanelRemoved);

    ASSERT_NE(t.pendingOf(2), nullptr);
    // The take on unwatched output 6 still times out, at 100 + 1000 ms.
    EXPECT_EQ(t.expire(100 + kTimeout), Ids({stays}));
    const TakeTracker::Record *r = t.find(stays);
    EXPECT_EQ(r->outcome, Outcome::NotConfirmed);
    EXPECT_EQ(r->panelId, 2u);
    EXPECT_EQ(r->panel, 1) << "the number at the take";
}

// A take of source 3 to output 5 at 100 ms, the routes heard before and after, then the
// time-out at 1100 ms.
struct ConfirmCase
{
    const char *name;
    std::vector<std::pair<qint64, int>> before; // heard before the take: time, source
    std::vector<std::pair<qint64, int>> after;
    Outcome outcome;
    bool atTimeOut; // ended by the time-out, not by a route
    // The time from the take to the route of its source, e.g. 450 - 100 = 350; 0 when the source
    // was on air before the take, and -1 when the take is never confirmed.
    qint64 confirmMs;
    // The other source last heard when the take is not confirmed, including one heard only before
    // the take (1 in NothingNewHeard); -1 otherwise.
    int arrived;
};

void PrintTo(const ConfirmCase &c, std::ostream *os)
{
    *os << c.name;
}

class TakeConfirmation : public TakeTrackerTest, public ::testing::WithParamInterface<ConfirmCase>
{ };

TEST_P(TakeConfirmation, EndsAsTheRoutesSay)
{
    const ConfirmCase &c = GetParam();
    for (const auto &[at, source] : c.before)
        t.routed(kOut, source, -1, at);
    const quint64 id = take(1, 3);
    Ids byRoutes;
    for (const auto &[at, source] : c.after) {
        for (quint64 ended : t.routed(kOut, source, -1, at))
            byRoutes.push_back(ended);
    }
    // The time-out at 1100 ms comes after every route in the cases, so a take that a route already
    // ended returns nothing here.
    const Ids byTimeOut = t.expire(100 + kTimeout);
    EXPECT_EQ(byRoutes, c.atTimeOut ? Ids() : Ids({id}));
    EXPECT_EQ(byTimeOut, c.atTimeOut ? Ids({id}) : Ids());
    const TakeTracker::Record *r = t.find(id);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->outcome, c.outcome);
    EXPECT_EQ(r->confirmMs, c.confirmMs);
    EXPECT_EQ(r->arrived, c.arrived);
    // Every case ends the take, by a route or by the time-out.
    EXPECT_FALSE(t.anyPending());
}

// Only a route of source 3 confirms. Other sources heard before it leave the take pending, and one
// heard after it leaves the take confirmed.
INSTANTIATE_TEST_SUITE_P(Cases, TakeConfirmation,
    ::testing::Values(
        ConfirmCase {"ItsSource", {{0, 1}}, {{450, 3}}, Outcome::Confirmed, false, 350, -1},
        ConfirmCase {"ItsSourceAfterAnother", {{0, 1}}, {{200, 2}, {300, 4}, {450, 3}},
            Outcome::Confirmed, false, 350, -1},
        ConfirmCase {"AnotherOnly", {{0, 1}}, {{200, 2}}, Outcome::NotConfirmed, true, -1, 2},
        ConfirmCase {"NothingHeard", {}, {}, Outcome::NotConfirmed, true, -1, -1},
        ConfirmCase {"NothingNewHeard", {{0, 1}}, {}, Outcome::NotConfirmed, true, -1, 1},
        ConfirmCase {"ItsSourceAndThenAnother", {{0, 1}}, {{450, 3}, {500, 2}}, Outcome::Confirmed,
            false, 350, -1},
        // A take of what is on air changes nothing the server must report.
        ConfirmCase {"OnAirBeforeTheTake", {{0, 3}}, {}, Outcome::Confirmed, true, 0, -1},
        ConfirmCase {
            "OnAirBeforeThenReplaced", {{0, 3}}, {{200, 2}}, Outcome::NotConfirmed, true, -1, 2},
        // After a reconnect the refresh reports the source heard last before.
        ConfirmCase {"ReportedAgain", {{0, 3}}, {{450, 3}}, Outcome::Confirmed, false, 350, -1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TakeTrackerTest, RoutesInBetweenAreRecordedOnceEach)
{
    t.routed(kOut, 0, -1, 0); // what the first read found: no change
    // Salvo 7 goes out; the change to source 1 that follows is recorded as the salvo's, with salvo
    // 7.
    t.salvoSent(7, 0, 50);
    t.routed(kOut, 1, 0, 10); // the salvo's
    take(1, 3);
    // Source 2, heard while the take waits for 3, is a change made elsewhere: one record though
    // heard twice. Source 3 at 300 ms then confirms the take without a record of its own.
    t.routed(kOut, 2, 1, 200);
    t.routed(kOut, 2, 1, 250); // heard again
    t.routed(kOut, 3, 2, 300);
    t.routed(kOut, 3, 2, 350);
    std::vector<std::pair<Outcome, int>> got;
    for (const TakeTracker::Record &r : t.records())
        got.emplace_back(r.outcome, r.source);
    // Records keep the order they were made in: the take's record was added when it was sent,
    // before the change heard at 200 ms.
    EXPECT_EQ(got,
        (std::vector<std::pair<Outcome, int>> {
            {Outcome::Salvo, 1}, {Outcome::Confirmed, 3}, {Outcome::ChangedElsewhere, 2}}));
    EXPECT_EQ(t.records().front().salvo, 7);
}

TEST_F(TakeTrackerTest, ItsSourceArrivingAfterTheTimeOutConfirmsItLate)
{
    // The first route heard is drained with finished(), so the later check sees only the records
    // the take brings.
    t.routed(kOut, 1, -1, 0);
    finished();
    const quint64 id = take(1, 3);
    ASSERT_EQ(t.expire(100 + kTimeout), Ids({id}));
    EXPECT_EQ(t.routed(kOut, 2, 1, 1500), Ids());
    // Source 3 at 2600 ms confirms the take late; confirmMs counts from the take, 2600 - 100 =
    // 2500.
    EXPECT_EQ(t.routed(kOut, 3, 2, 2600), Ids({id}));
    const TakeTracker::Record *r = t.find(id);
    EXPECT_EQ(r->outcome, Outcome::ConfirmedLate);
    EXPECT_EQ(r->confirmMs, 2500);
    EXPECT_EQ(finished(),
        std::vector<Outcome>(
            {Outcome::NotConfirmed, Outcome::ChangedElsewhere, Outcome::ConfirmedLate}))
        << "logged as it was and as it became";

    // Source 2 in between makes source 3 a real change again, yet the take is not ended a second
    // time.
    t.routed(kOut, 2, 3, 2700);
    EXPECT_EQ(t.routed(kOut, 3, 2, 2800), Ids()) << "confirmed late once";
}

TEST_F(TakeTrackerTest, ARouteAtTheTimeOutBeforeItExpiredIsLate)
{
    t.routed(kOut, 1, -1, 0);
    finished();
    const quint64 id = take(1, 3);
    // A route at exactly 1100 ms, the time-out, comes before expire() is called and still counts
    // as late, because the deadline is reached at 100 + 1000 ms, not after it.
    EXPECT_EQ(t.routed(kOut, 3, 1, 100 + kTimeout), Ids({id}));
    EXPECT_EQ(outcome(id), Outcome::ConfirmedLate);
    // The take is logged twice, first as not confirmed and then as late, though expire() never
    // ended it.
    EXPECT_EQ(finished(), std::vector<Outcome>({Outcome::NotConfirmed, Outcome::ConfirmedLate}));
    EXPECT_EQ(t.expire(100 + kTimeout), Ids());
}

// What ends the wait for a take not confirmed, and what does not.
struct LateCase
{
    const char *name;
    // Runs between the time-out at 1100 ms and the route of source 3 at 3000 ms.
    std::function<void(TakeTrackerTest &)> meanwhile;
    bool late;
};

void PrintTo(const LateCase &c, std::ostream *os)
{
    *os << c.name;
}

class LateConfirmation : public TakeTrackerTest, public ::testing::WithParamInterface<LateCase>
{ };

TEST_P(LateConfirmation, OnlyUntilThePanelTakesAgainOrGoes)
{
    const quint64 id = take(1, 3);
    t.expire(100 + kTimeout);
    GetParam().meanwhile(*this);
    const Ids ended = t.routed(kOut, 3, 1, 3000);
    EXPECT_EQ(std::count(ended.begin(), ended.end(), id), GetParam().late ? 1 : 0);
    EXPECT_EQ(outcome(id), GetParam().late ? Outcome::ConfirmedLate : Outcome::NotConfirmed);
}

// Only panel 1's own new take, on any output, or its removal stops the late confirmation; another
// panel's take or removal does not.
INSTANTIATE_TEST_SUITE_P(Cases, LateConfirmation,
    ::testing::Values(LateCase {"Nothing", [](TakeTrackerTest &) {}, true},
        LateCase {
            "OtherPanelTakes", [](TakeTrackerTest &f) { f.take(2, 4, 2000, kOut + 1); }, true},
        LateCase {"OtherPanelGoes",
            [](TakeTrackerTest &f) {
                f.take(2, 4, 2000, kOut + 1);
                f.t.panelRemoved(2);
            },
            true},
        LateCase {"PanelTakesAgain", [](TakeTrackerTest &f) { f.take(1, 4, 2000); }, false},
        LateCase {"PanelTakesAgainElsewhere",
            [](TakeTrackerTest &f) { f.take(1, 4, 2000, kOut + 1); }, false},
        LateCase {"PanelGoes", [](TakeTrackerTest &f) { f.t.panelRemoved(1); }, false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(TakeTrackerTest, TheBoundDropsTheOldestRecordThatIsNotPending)
{
    // The first route is heard without a change; the second, from 0 to 5, makes the one record,
    // which becomes the oldest.
    t.routed(kOut, 0, -1, 0);
    t.routed(kOut, 5, 0, 0);
    ASSERT_EQ(t.records().size(), 1u);
    const quint64 oldest = t.records().front().id;
    const quint64 id = take(1, 3, 50, kOut + 1);
    // kKept changes alternating between 1 and 2 on output 5 bring the total to kKept + 2 records.
    // The bound keeps kKept of them, drops the oldest and leaves the pending take in front.
    for (size_t k = 0; k < TakeTracker::kKept; ++k)
        t.routed(kOut, static_cast<int>(k % 2) + 1, -1, 60);
    ASSERT_EQ(t.records().size(), TakeTracker::kKept);
    EXPECT_EQ(t.records().front().id, id) << "pending, so kept";
    EXPECT_EQ(t.find(oldest), nullptr);
    // Ids have gaps now: every record is still found by its own.
    for (const TakeTracker::Record &r : t.records())
        ASSERT_EQ(t.find(r.id), &r) << r.id;

    // The take at 50 ms expires at 1050 ms and is still drained as finished, though records around
    // it were dropped.
    EXPECT_EQ(t.expire(50 + kTimeout), Ids({id}));
    quint64 lost = 0;
    const auto done = t.takeFinished(&lost);
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done.back().id, id);
    EXPECT_EQ(done.back().outcome, Outcome::NotConfirmed);
    EXPECT_EQ(lost, 0u);
}

TEST_F(TakeTrackerTest, ShutdownEndsEveryPendingTake)
{
    // This take times out at 0 + 1000 ms; the other one at 900 + 1000 ms.
    const quint64 overdue = take(1, 3, 0);
    const quint64 recent = take(2, 4, 900, kOut + 1);
    finished();
    // Shutdown at 1000 ms: the take whose time-out is reached ends as not confirmed and the other
    // as pending at shutdown; both ids come back in the order taken.
    EXPECT_EQ(t.shutdown(kTimeout), Ids({overdue, recent}));
    EXPECT_EQ(outcome(overdue), Outcome::NotConfirmed) << "its time-out had passed";
    EXPECT_EQ(outcome(recent), Outcome::PendingAtShutdown);
    EXPECT_FALSE(t.anyPending());
    EXPECT_EQ(
        finished(), std::vector<Outcome>({Outcome::NotConfirmed, Outcome::PendingAtShutdown}));
}

TEST_F(TakeTrackerTest, OnlyWatchedOutputsAreRecordedAndEveryTakeIsFollowed)
{
    const quint64 unwatched = take(1, 3, 100, kOut + 1);
    // Routes on unwatched outputs, and on ones out of range such as -1 and 1 << 24, add no record.
    t.routed(kOut + 1, 2, -1, 150);
    t.routed(kOut + 2, 2, -1, 150);
    t.routed(-1, 2, -1, 150);
    t.routed(1 << 24, 2, -1, 150);
    EXPECT_EQ(t.records().size(), 1u) << "the take only";
    // Source 3 on unwatched output 6 still confirms the take made there.
    EXPECT_EQ(t.routed(kOut + 1, 3, 2, 200), Ids({unwatched}));
    EXPECT_EQ(outcome(unwatched), Outcome::Confirmed);

    t.routed(kOut, 1, -1, 250); // the first heard of it: no change
    t.routed(kOut, 2, 1, 300);
    // watchOutputs() replaces the watched set, so output 5 is dropped for output 7.
    t.watchOutputs({kOut + 2});
    EXPECT_TRUE(t.watches(kOut + 2));
    EXPECT_FALSE(t.watches(kOut));
    // The route on 5 is no longer recorded; the one on 7 is.
    t.routed(kOut, 3, 2, 400);
    t.routed(kOut + 2, 3, 2, 400);
    ASSERT_EQ(t.records().size(), 3u);
    EXPECT_EQ(t.records()[1].output, kOut);
    EXPECT_EQ(t.records()[2].output, kOut + 2);
}

// The history's words for each outcome; a name the link put in place of names is none.
class TakeHistoryText : public ::testing::Test
{
protected:
    // Four inputs and four outputs named SRC 1 to 4 and DST 1 to 4, padded with spaces, on
    // channels 0 to 3. The record takes source 3 (SRC 4) to output 0 (DST 1).
    void SetUp() override
    {
        for (int k = 0; k < 4; ++k) {
            v.sInputAlpha[static_cast<size_t>(k)] = "SRC " + QByteArray::number(k + 1) + "   ";
            v.iInputChannel[static_cast<size_t>(k)] = static_cast<qint16>(k);
            v.sOutputAlpha[static_cast<size_t>(k)] = "DST " + QByteArray::number(k + 1) + "   ";
            v.iOutputChannel[static_cast<size_t>(k)] = static_cast<qint16>(k);
        }
        v.iNumInputs = 4;
        v.iNumOutputs = 4;
        v.rebuildIndexes();
        r.panel = 0;
        r.output = 0;
        r.source = 3;
        r.before = 1;
    }
    Variables v;
    TakeTracker::Record r;
};

TEST_F(TakeHistoryText, EachOutcomeIsSaid)
{
    struct Case
    {
        Outcome outcome;
        qint64 confirmMs;
        int arrived;
        QString text;
    };
    // An arrived value of 2 names input 2, SRC 3, and confirmMs is printed as given.
    const Case cases[] = {
        {Outcome::Confirmed, 350, -1, u"confirmed after 350 ms"_s},
        {Outcome::ConfirmedLate, 1500, -1, u"confirmed late after 1500 ms"_s},
        {Outcome::NotConfirmed, -1, -1, u"not confirmed"_s},
        {Outcome::NotConfirmed, -1, 2, u"not confirmed, SRC 3 on air"_s},
        {Outcome::Superseded, -1, -1, u"superseded"_s},
        {Outcome::PanelRemoved, -1, -1, u"panel removed"_s},
        {Outcome::PendingAtShutdown, -1, -1, u"pending at shutdown"_s},
        {Outcome::ChangedElsewhere, -1, -1, u"changed elsewhere"_s},
    };
    for (const Case &c : cases) {
        r.outcome = c.outcome;
        r.confirmMs = c.confirmMs;
        r.arrived = c.arrived;
        EXPECT_EQ(TakeHistory::outcomeText(v, r), c.text);
    }
}

TEST_F(TakeHistoryText, TheNoteOfATakeNotTakenNamesWhatIsOnAir)
{
    r.outcome = Outcome::NotConfirmed;
    // The names lose their trailing padding, and output 0 is numbered from 1 as [001].
    EXPECT_EQ(TakeHistory::notTakenNote(v, r), u"NOT TAKEN: SRC 4 to [001] DST 1"_s);
    r.arrived = 2;
    EXPECT_EQ(TakeHistory::notTakenNote(v, r), u"NOT TAKEN: SRC 4 to [001] DST 1 (SRC 3 on air)"_s);
}

TEST_F(TakeHistoryText, ThePlaceholderOfALinkDownNamesNoSource)
{
    // As the panels show a link that is down.
    v.sInputAlpha[0] = Texts::kNoSystem.toLatin1();
    v.sOutputAlpha[0] = Texts::kNoSystem.toLatin1();
    // The source, the source before and the source that arrived are all 0, the input carrying the
    // placeholder name.
    r.source = 0;
    r.before = 0;
    r.outcome = Outcome::NotConfirmed;
    r.arrived = 0;
    const QString line = QString::fromUtf8(TakeHistory::logLine(v, r));
    EXPECT_FALSE(line.contains(Texts::kNoSystem)) << line.toStdString();
    // A source with the placeholder is named by its channel counted from 1, and the output by its
    // number alone.
    EXPECT_EQ(TakeHistory::sourceText(v, 0), u"ch 1"_s);
    EXPECT_EQ(TakeHistory::notTakenNote(v, r), u"NOT TAKEN: ch 1 to [001] (ch 1 on air)"_s);
}

} // namespace
