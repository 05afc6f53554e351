/*
 * Checks how a take is followed until the server confirms it or the time-out passes, over the file
 * link and the TCP link, and how each outcome is recorded, logged and shown. The tests choose a
 * source and take on a panel, then publish new routes or advance the fixture's clock (now) before
 * each poll. pending, notTaken and records read what the form keeps per panel and in its history.
 * Also covered are the withdrawal of a take command file, the take log's rotation, permissions and
 * failures, and the history window's filter and copy.
 */
#include "filelink/CommandFile.h"
#include "panel/TakeHistory.h"
#include "support/ClockedFixture.h"
#include "support/TcpLinkFixture.h"
#include "tcplink/Frames.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

using Outcome = TakeTracker::Outcome;

class FileTakes : public Clocked<FileLinkFixture>
{
protected:
    // SRC 2 on destination 0, shown on panels 0 and 1; the time-out is 5 s.
    void SetUp() override
    {
        // A route value is a zero-based source index, so route 1 is SRC 2 and route 3 is SRC 4.
        s = TestSwitcher::simple(4, 2);
        s.routes = {{1}, {2}};
        s.writeTo(dir.path());
        // Two panels, both on destination 0.
        makePanels({0, 0});
        v.iTimeOut = 5;
        // The server files are read and polled once, so the panels show the current routes before
        // any take.
        ASSERT_TRUE(form.session.fileLink()->readServerFiles());
        form.onPollTimer();
    }
    TestSwitcher s;
};

TEST_F(FileTakes, ATakeIsPendingUntilTheServerReportsIt)
{
    // Source names are padded to eight characters, as in the source list.
    choose(0, QStringLiteral("SRC 4   "));
    take(0);
    EXPECT_TRUE(pending(0));
    EXPECT_FALSE(pending(1)) << "only the panel that took";
    // 350 ms later and still unconfirmed, the take stays pending.
    now += 350;
    form.onPollTimer();
    EXPECT_TRUE(pending(0)) << "nothing reported yet";

    s.routes[0] = {3};
    publish(s);
    form.onPollTimer();
    EXPECT_FALSE(pending(0));
    EXPECT_FALSE(notTaken(0));
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("SRC 4   "));
    const auto r = records();
    // Panel 1 shows the same destination, yet the take is recorded once.
    ASSERT_EQ(r.size(), 1u) << "one record, though two panels show the output";
    EXPECT_EQ(r[0].outcome, Outcome::Confirmed);
    EXPECT_EQ(r[0].confirmMs, 350);
    EXPECT_EQ(r[0].source, 3);
    EXPECT_EQ(r[0].before, 1);
    // Past the first column: the one-based panel number, the destination, the source taken, the
    // source it replaced (before 1, SRC 2), and the outcome.
    EXPECT_EQ(TakeHistory::row(v, r[0]).mid(1),
        QStringList(
            {u"1"_s, u"[001] DST 1"_s, u"SRC 4"_s, u"SRC 2"_s, u"confirmed after 350 ms"_s}));
}

TEST_F(FileTakes, ATakeNeverConfirmedIsShownAndWithdrawn)
{
    choose(0, QStringLiteral("SRC 4   "));
    take(0);
    // The take is written as command file xpt00001.wcf. It is still there at 4999 ms and withdrawn
    // at 5000 ms, the 5 s time-out.
    ASSERT_FALSE(read(QStringLiteral("xpt00001.wcf")).isNull());
    now += 4999;
    form.onPollTimer();
    EXPECT_TRUE(pending(0));
    EXPECT_FALSE(read(QStringLiteral("xpt00001.wcf")).isNull());
    now += 1;
    form.onPollTimer();
    EXPECT_FALSE(pending(0));
    EXPECT_TRUE(notTaken(0));
    EXPECT_TRUE(read(QStringLiteral("xpt00001.wcf")).isNull())
        << "a server back later must not carry out the stale take";
    // The note names the source taken, the destination and the source still on air.
    EXPECT_EQ(form.statusNote, QStringLiteral("NOT TAKEN: SRC 4 to [001] DST 1 (SRC 2 on air)"));
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0].outcome, Outcome::NotConfirmed);

    // Shown until the operator's next action on that panel.
    form.onPollTimer();
    EXPECT_TRUE(notTaken(0));
    // Stand By on the other panel leaves the mark; only panel 0's own action clears it, and the
    // note with it.
    form.board.onStandByClicked(1);
    EXPECT_TRUE(notTaken(0));
    EXPECT_FALSE(form.statusNote.isEmpty());
    form.board.onStandByClicked(0);
    EXPECT_FALSE(notTaken(0));
    EXPECT_TRUE(form.statusNote.isEmpty()) << "seen with the panel";
    EXPECT_EQ(panel(0).standByHeading.caption, QStringLiteral("Stand By Source"));
}

TEST_F(FileTakes, AnotherSourceArrivingInsteadIsNamedAtTheTimeOut)
{
    choose(0, QStringLiteral("SRC 4   "));
    take(0);
    // Index 2 is SRC 3: another source arrives, and the take is kept pending until the time-out.
    s.routes[0] = {2};
    publish(s);
    form.onPollTimer();
    EXPECT_TRUE(pending(0)) << "the take may still come";
    EXPECT_FALSE(notTaken(0));
    now += 5000;
    form.onPollTimer();
    EXPECT_TRUE(notTaken(0));
    const auto r = records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].outcome, Outcome::NotConfirmed);
    // The time-out records NotConfirmed, the arrival of SRC 3 is recorded as ChangedElsewhere, and
    // the note names SRC 3.
    EXPECT_EQ(r[1].outcome, Outcome::ChangedElsewhere);
    EXPECT_EQ(form.statusNote, QStringLiteral("NOT TAKEN: SRC 4 to [001] DST 1 (SRC 3 on air)"));
}

// A take belongs to its panel wherever the panel moves; a panel that goes ends its own.
TEST_F(FileTakes, TakesFollowTheirPanelsWhenOneGoes)
{
    choose(0, QStringLiteral("SRC 4   "));
    take(0);
    choose(1, QStringLiteral("SRC 1   "));
    take(1);
    qint16 gone = 0;
    // Panel 0 goes and its take ends as PanelRemoved; panel 1, with its take, moves to index 0.
    form.removePanel(gone);
    ASSERT_EQ(form.panelCount(), 1);
    EXPECT_TRUE(pending(0)) << "the second panel's take, on the first panel now";
    now += 5000;
    form.onPollTimer();
    EXPECT_TRUE(notTaken(0));
    EXPECT_EQ(form.statusNote, QStringLiteral("NOT TAKEN: SRC 1 to [001] DST 1 (SRC 2 on air)"));
    const auto r = records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].outcome, Outcome::PanelRemoved);
    EXPECT_EQ(r[1].outcome, Outcome::NotConfirmed);
    // The history keeps the number the panel had when it took (2), not its place now.
    EXPECT_EQ(TakeHistory::row(v, r[1])[1], u"2"_s) << "the number at the take";
}

TEST_F(FileTakes, ATakeConfirmedLateClearsItsNotTaken)
{
    choose(0, QStringLiteral("SRC 4   "));
    take(0);
    now += 5000;
    form.onPollTimer();
    ASSERT_TRUE(notTaken(0));
    // At 7000 ms in all the route arrives, and the same record becomes ConfirmedLate, with no
    // second record.
    now += 2000;
    s.routes[0] = {3};
    publish(s);
    form.onPollTimer();
    EXPECT_FALSE(notTaken(0));
    EXPECT_TRUE(form.statusNote.isEmpty());
    const auto r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].outcome, Outcome::ConfirmedLate);
    EXPECT_EQ(TakeHistory::outcomeText(v, r[0]), u"confirmed late after 7000 ms"_s);
    EXPECT_TRUE(form.board.canTakeBack(0)) << "SRC 2 went off air with it";
}

TEST_F(FileTakes, RoutesChangedElsewhereAreRecorded)
{
    // No take: destination 0 changes to SRC 1 and is recorded with panel -1. Destination 1 changes
    // next, and no record is added for it.
    s.routes[0] = {0};
    publish(s);
    form.onPollTimer();
    s.routes[1] = {0}; // no panel shows destination 1
    publish(s);
    form.onPollTimer();
    const auto r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].outcome, Outcome::ChangedElsewhere);
    EXPECT_EQ(r[0].panel, -1);
    EXPECT_EQ(r[0].before, 1);
    EXPECT_EQ(r[0].source, 0);
    EXPECT_FALSE(notTaken(0));
}

TEST(CommandFileWithdrawal, OnlyTheSameTakeIsWithdrawn)
{
    QTemporaryDir dir;
    const QString path = dir.path() + u'/';
    const QString file = QDir(dir.path()).filePath(QStringLiteral("xpt00002.wcf"));
    // Both takes write the same file, xpt00002.wcf, so the second replaces the first. Withdrawing
    // take 300 finds 301 and keeps the file; withdrawing 301 removes it; once the file is gone,
    // the answer is PickedUp.
    ASSERT_TRUE(writeTakeCommand(path, 300, 2));
    ASSERT_TRUE(writeTakeCommand(path, 301, 2)); // a later take of another panel
    EXPECT_EQ(withdrawTakeCommand(path, 300, 2), Withdrawal::OtherTake);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(withdrawTakeCommand(path, 301, 2), Withdrawal::Withdrawn);
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(withdrawTakeCommand(path, 301, 2), Withdrawal::PickedUp)
        << "picked up by the server already";
}

using TcpTakes = ClockedTcp;

TEST_F(TcpTakes, ATakeFrameConfirmsTheTake)
{
    choose(0, QStringLiteral("VTR     "));
    take(0);
    // The take frame goes out, and the server's matching frame 40 ms later confirms it.
    ASSERT_EQ(sent().back(), Frames::take(2, 2, false));
    EXPECT_TRUE(pending(0));
    now += 40;
    feed(ServerFrames::take(2, 2));
    EXPECT_FALSE(pending(0));
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0].outcome, Outcome::Confirmed);
    EXPECT_EQ(records()[0].confirmMs, 40);
}

TEST_F(TcpTakes, NothingIsSentAgainAfterTheTimeOut)
{
    choose(0, QStringLiteral("VTR     "));
    take(0);
    const size_t frames = sent().size();
    // 3000 ms is this fixture's time-out. No frame sent after the take may repeat it.
    now += 3000;
    form.onPollTimer();
    EXPECT_TRUE(notTaken(0));
    for (size_t k = frames; k < sent().size(); ++k)
        EXPECT_NE(sent()[k], sent()[frames - 1]) << "the take went out again";
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0].outcome, Outcome::NotConfirmed);
}

TEST(TakeLogFile, OwnerOnlyAndRotatedAtOneMebibyte)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("takes.log"));
    {
        TakeLog log(path);
        const QByteArray line(1000, 'x');
        // 1100 lines of 1001 bytes make 1,101,100 bytes, enough for one rotation into takes.log.1,
        // with no byte lost across the two files.
        for (int i = 0; i < 1100; ++i)
            log.append(line + '\n');
        log.flush();
        EXPECT_TRUE(log.failure().isEmpty());
    }
    const QFileInfo current(path);
    const QFileInfo previous(path + QStringLiteral(".1"));
    ASSERT_TRUE(current.exists());
    ASSERT_TRUE(previous.exists());
    EXPECT_LE(previous.size(), TakeLog::kRotateAt);
    EXPECT_EQ(previous.size() + current.size(), 1100 * 1001);
    for (const QFileInfo &f : {current, previous}) {
        // Every group and other bit must be clear, and the owner must keep write permission.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        EXPECT_EQ(f.permissions() & others, QFile::Permissions()) << f.fileName().toStdString();
        EXPECT_TRUE(f.permissions() & QFile::WriteOwner);
    }
}

TEST(TakeLogFile, AFailureIsReportedNotThrown)
{
    QTemporaryDir dir;
    // The parent directory is missing: append and flush return normally, and failure() carries the
    // reason.
    TakeLog log(QDir(dir.path()).filePath(QStringLiteral("missing/takes.log")));
    log.append("line\n");
    log.flush();
    EXPECT_FALSE(log.failure().isEmpty());
}

TEST_F(FileTakes, TheTakeLogGetsOneLinePerRecord)
{
    QTemporaryDir home;
    // The take log is written as takes.log under sAppPath.
    v.sAppPath = home.path() + u'/';
    choose(0, QStringLiteral("SRC 4   "));
    take(0);
    s.routes[0] = {3};
    publish(s);
    form.onPollTimer();
    form.onPollTimer();
    ASSERT_NE(form.takeLog(), nullptr);
    form.takeLog()->flush();
    QFile f(v.sAppPath + QStringLiteral("takes.log"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // Splitting on '\n' gives the one line and the empty tail after it.
    ASSERT_EQ(lines.size(), 2); // one line and the end
    const QList<QByteArray> fields = lines[0].split('\t');
    // Six tab-separated fields: the fourth is the source taken, the sixth the outcome, with 0 ms
    // because the clock did not move.
    ASSERT_EQ(fields.size(), 6);
    EXPECT_EQ(fields[3], "SRC 4");
    EXPECT_EQ(fields[5], "confirmed after 0 ms");
    EXPECT_TRUE(form.statusNote.isEmpty());
}

} // namespace

namespace {

// The history window's form: newest first, one output or all, the selection as text.
TEST_F(FileTakes, TheHistoryShowsOneOutputOrAllAndCopiesTheSelection)
{
    choose(0, QStringLiteral("SRC 4   "));
    take(0);
    s.routes[0] = {3};
    // Destination 1 changes to SRC 1 on no panel and is not recorded; 10 ms later destination 0
    // changes to SRC 1 elsewhere.
    s.routes[1] = {0};
    publish(s);
    form.onPollTimer();
    now += 10;
    s.routes[0] = {0};
    publish(s);
    form.onPollTimer();

    TakeHistoryForm &h = form.history;
    ASSERT_EQ(h.shown().size(), 2u) << "destination 1 is on no panel";
    EXPECT_EQ(h.shown()[0]->outcome, Outcome::ChangedElsewhere) << "newest first";
    EXPECT_EQ(h.shown()[1]->outcome, Outcome::Confirmed);
    EXPECT_EQ(h.outputChoices(), QStringList({u"All outputs"_s, u"[001] DST 1"_s}));
    // Choice 1 is the first output, destination index 0; both records are on it, so both stay
    // shown.
    h.chooseOutput(1);
    EXPECT_EQ(h.outputFilter, 0);
    EXPECT_EQ(h.shown().size(), 2u);

    // Rows come out in the list's order, newest first, whatever the order of the indexes given;
    // the changed-elsewhere row has an empty panel field.
    const QStringList lines = h.copyText({1, 0}).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(u"\t[001] DST 1\tSRC 1\tSRC 4\tchanged elsewhere"_s))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(u"\t1\t[001] DST 1\tSRC 4\tSRC 2\tconfirmed after 0 ms"_s))
        << lines[1].toStdString();
    EXPECT_TRUE(h.copyText({}).isEmpty());
}

} // namespace

namespace {

// Routes that arrive after a salvo went out are recorded as that salvo's; later ones are not.
TEST_F(TcpTakes, RoutesAfterASalvoAreItsRoutes)
{
    // In salvo mode a take marks the stand-by label Executed. Frames that come within the 3 s
    // time-out are recorded as the salvo's; the one after it is ChangedElsewhere.
    form.board.onSalvoModeClicked();
    choose(0, QStringLiteral("OPEN    "));
    take(0);
    ASSERT_EQ(panel(0).standByLabel.caption, QStringLiteral("Executed"));
    feed(ServerFrames::take(1, 2));
    now += 3001; // past the time-out of 3 s
    feed(ServerFrames::take(0, 2));
    const auto r = records();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].outcome, Outcome::Salvo);
    EXPECT_EQ(TakeHistory::outcomeText(v, r[0]), QStringLiteral("salvo OPEN"));
    EXPECT_EQ(r[1].outcome, Outcome::ChangedElsewhere);
}

} // namespace

namespace {

// A take log that cannot be written is said once in the status bar, and the take goes out.
TEST_F(FileTakes, ALogThatCannotBeWrittenIsSaidOnce)
{
    // The directory does not exist, yet the take command is still written.
    v.sAppPath = dir.path() + QStringLiteral("/no such directory/");
    choose(0, QStringLiteral("SRC 4   "));
    take(0);
    EXPECT_FALSE(read(QStringLiteral("xpt00001.wcf")).isNull()) << "the take went out";
    s.routes[0] = {3};
    publish(s);
    form.onPollTimer();
    ASSERT_NE(form.takeLog(), nullptr);
    form.takeLog()->flush();
    // After the flush, the next poll puts the log's failure in the status note; a second failure
    // after clearing it is not reported again.
    form.onPollTimer();
    EXPECT_TRUE(form.statusNote.startsWith(QStringLiteral("Take log not written: ")))
        << form.statusNote.toStdString();
    form.statusNote.clear();
    s.routes[0] = {0};
    publish(s);
    form.onPollTimer();
    form.takeLog()->flush();
    form.onPollTimer();
    EXPECT_TRUE(form.statusNote.isEmpty()) << "said once";
}

} // namespace
