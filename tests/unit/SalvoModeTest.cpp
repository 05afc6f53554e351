/*
 * Tests salvo mode on panel 0 over a TCP link. The board's salvo-mode item swaps panel 0's source
 * list for the server's salvos and its take button for salvo execution. A keyed salvo first arms
 * and lists key entries, and only the right key sends the execute frame. A one-second result timer
 * then returns the panel to crosspoint mode. Every fixture test starts with two panels, the link
 * up and the socket's written log emptied. Tests then drive the board's handlers directly and
 * check the frames sent, the `Variables` flags and the captions shown.
 */
#include "support/TcpLinkFixture.h"
#include "tcplink/Frames.h"

namespace SF = ServerFrames;

namespace {

// Salvos known to the server: OPEN (number 0, no key) and CLOSE (number 1, key 7).
class SalvoModeTest : public TcpLinkTest
{
protected:
    // Each test starts from the same connected state, so salvo mode is always entered from
    // crosspoint mode with the panels already showing their routes.
    void SetUp() override
    {
        // Two panels, the first on the output later captioned "[002] PVW"; only the first takes
        // part in salvo mode.
        connectPanels({1, 2});
        linkUp();
        // Traffic from bringing the link up is dropped, so the size checks on what was sent count
        // only frames the test itself caused.
        socket.written.clear();
    }
    // Panel 0's source list, which salvo mode fills with salvo names or key entries in place of
    // sources.
    const ComboBox &list() const { return panel(0).sourceList; }
};

TEST_F(SalvoModeTest, PanelZeroListsTheSalvos)
{
    // The caption is checked before the first click, so the access key is shown before salvo mode
    // has ever been entered.
    EXPECT_EQ(form.board.salvoModeItem.caption, QStringLiteral("Salvo &Mode"))
        << "its access key from the start";
    form.board.onSalvoModeClicked();
    EXPECT_TRUE(v.bSalvoMode);
    EXPECT_EQ(form.board.salvoModeItem.caption, QStringLiteral("Crosspoint &Mode"));
    // Names are padded to eight characters and listed alphabetically, so CLOSE comes before OPEN
    // although OPEN is salvo number 0.
    EXPECT_EQ(list().items, (QStringList {QStringLiteral("CLOSE   "), QStringLiteral("OPEN    ")}));
    EXPECT_EQ(list().listIndex, 0);
    EXPECT_EQ(panel(0).panelFrame.caption, QStringLiteral("Salvo Mode"));
    EXPECT_EQ(panel(0).inUseLabel.caption, QString());
    EXPECT_EQ(panel(0).standByLabel.caption, QStringLiteral("CLOSE   "));
    // The stored selection is the salvo's number, not its list position: CLOSE is entry 0 in the
    // list but salvo 1.
    EXPECT_EQ(v.iSelectedSalvo, 1);
    // The other panels go on as before.
    EXPECT_EQ(panel(1).inUseLabel.caption, QStringLiteral("tape    "));
}

TEST_F(SalvoModeTest, UnkeyedSalvoIsExecutedAndTheModeEndsAfterASecond)
{
    form.board.onSalvoModeClicked();
    choose(0, QStringLiteral("OPEN    "));
    EXPECT_EQ(v.iSelectedSalvo, 0);
    // OPEN has no key, so one take executes it at once with a single frame.
    take(0);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0], Frames::salvoExecute(0));
    EXPECT_EQ(panel(0).standByLabel.caption, QStringLiteral("Executed"));
    EXPECT_EQ(v.iSelectedSalvo, 16383);
    EXPECT_TRUE(form.board.salvoMessageTimer.enabled);
    // One second at 1000 ms; the mode stays on and shows "Executed" until the timer fires.
    EXPECT_EQ(form.board.salvoMessageTimer.intervalMs, 1000);

    // The tick is driven by hand; it stops the timer and leaves salvo mode, restoring panel 0's
    // caption, labels and full source list.
    form.board.onSalvoMessageTimer();
    EXPECT_FALSE(form.board.salvoMessageTimer.enabled);
    EXPECT_FALSE(v.bSalvoMode);
    EXPECT_EQ(form.board.salvoModeItem.caption, QStringLiteral("Salvo &Mode"));
    // Panel 0 is itself again: caption, list and labels.
    EXPECT_EQ(panel(0).panelFrame.caption, QStringLiteral("[002] PVW     "));
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("VTR     "));
    EXPECT_EQ(panel(0).standByLabel.caption, QStringLiteral("VTR     "));
    EXPECT_EQ(list().items.size(), 4);
    // Leaving salvo mode by the timer sends nothing further.
    EXPECT_EQ(sent().size(), 1u);
}

TEST_F(SalvoModeTest, KeyedSalvoNeedsItsKey)
{
    // One round per key: the entry chosen, the stand-by text after the second take, and whether
    // the execute frame went out.
    struct Case
    {
        const char *key;
        const char *result;
        bool sent;
    };
    // CLOSE has key value 7: the entry numbered 008.
    const Case cases[] = {{"Key 008", "Executed", true}, {"Key 007", "Failed", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        // Each round starts from an empty log, since the first round may have sent a frame.
        socket.written.clear();
        form.board.onSalvoModeClicked();
        // The first take on a keyed salvo only arms it: nothing is sent and the list becomes the
        // key entries.
        take(0); // CLOSE is chosen first
        EXPECT_TRUE(v.bSalvoArmed);
        EXPECT_TRUE(sent().empty());
        // Key entries run from "Key 002" to "Key 256", which is 255 entries.
        ASSERT_EQ(list().items.size(), 255);
        EXPECT_EQ(list().items.front(), QStringLiteral("Key 002"));
        EXPECT_EQ(list().items.back(), QStringLiteral("Key 256"));
        EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("CLOSE   "));
        EXPECT_EQ(panel(0).standByLabel.caption, QStringLiteral("Key 002"));

        choose(0, QString::fromLatin1(c.key));
        EXPECT_EQ(panel(0).standByLabel.caption, QString::fromLatin1(c.key));
        take(0);
        EXPECT_EQ(panel(0).standByLabel.caption, QString::fromLatin1(c.result));
        // A wrong key reports "Failed" and sends nothing; either way the armed state is cleared.
        EXPECT_EQ(sent().size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(sent()[0], Frames::salvoExecute(1));
        }
        EXPECT_FALSE(v.bSalvoArmed);
        EXPECT_TRUE(form.board.salvoMessageTimer.enabled);
        // The tick ends salvo mode, so the next round's click enters it afresh.
        form.board.onSalvoMessageTimer();
        EXPECT_FALSE(v.bSalvoMode);
    }
}

TEST_F(SalvoModeTest, LeavingByTheMenuStopsTheResultTimer)
{
    form.board.onSalvoModeClicked();
    choose(0, QStringLiteral("OPEN    "));
    take(0);
    ASSERT_TRUE(form.board.salvoMessageTimer.enabled);
    // The menu click comes while the result timer is still running, and it must stop that timer as
    // it leaves.
    form.board.onSalvoModeClicked();
    EXPECT_FALSE(v.bSalvoMode);
    EXPECT_FALSE(form.board.salvoMessageTimer.enabled)
        << "no tick may put the window back into salvo mode";
    // Leaving while armed clears the armed state too.
    form.board.onSalvoModeClicked();
    take(0);
    ASSERT_TRUE(v.bSalvoArmed);
    form.board.onSalvoModeClicked();
    EXPECT_FALSE(v.bSalvoArmed);
    EXPECT_EQ(panel(0).panelFrame.caption, QStringLiteral("[002] PVW     "));
}

// No fixture here: a bare form with a socket attached but no link brought up, so no salvos are
// known.
TEST(SalvoModeWithoutSalvos, ListsNoSalvosAndTakesNothing)
{
    // File mode never receives salvos.
    Variables v;
    FakeOperator op;
    MainWindowForm form(v, op);
    FakeSocket socket;
    form.setSocket(socket);
    v.bFirstLoad = false;
    form.board.onSalvoModeClicked();
    EXPECT_EQ(form.panels[0].controls.sourceList.items, QStringList {QStringLiteral("No Salvos")});
    EXPECT_EQ(form.panels[0].controls.standByLabel.caption, QStringLiteral("No Salvos"));
    // Both the press and the click of the take button are tried; neither may send, arm or start
    // the result timer.
    form.board.onTakePressed(0);
    form.board.onTakeClicked(0);
    EXPECT_TRUE(socket.written.empty());
    EXPECT_FALSE(v.bSalvoArmed);
    EXPECT_FALSE(form.board.salvoMessageTimer.enabled);
    EXPECT_EQ(form.panels[0].controls.standByLabel.caption, QStringLiteral("No Salvos"));
    // The socket is neither written to nor closed when there is nothing to take.
    EXPECT_EQ(socket.closes, 0) << "the link is left alone";
}

} // namespace

namespace {

// A stand-by picked in crosspoint mode is still pending when salvo mode starts; a salvo take must
// not route it along with the salvo.
TEST_F(SalvoModeTest, ASalvoTakeNeverRoutesALeftOverStandBy)
{
    // A stand-by chosen in crosspoint mode and never taken.
    choose(0, QStringLiteral("tape    "));
    form.board.onSalvoModeClicked();
    choose(0, QStringLiteral("OPEN    "));
    take(0);
    ASSERT_EQ(sent().size(), 1u) << "the salvo, and nothing else";
    EXPECT_EQ(sent()[0], Frames::salvoExecute(0));
    // Arming and a wrong key send nothing either.
    form.board.onSalvoMessageTimer();
    choose(0, QStringLiteral("tape    "));
    form.board.onSalvoModeClicked();
    // This take arms CLOSE, and "Key 003" is not its key, so the take that follows fails.
    take(0);
    choose(0, QStringLiteral("Key 003"));
    take(0);
    // Still only the first salvo's frame.
    EXPECT_EQ(sent().size(), 1u);
}

// While panel 0 shows the salvos, what the server sends about its destination changes its
// state only: the salvo chosen stays chosen and shown, and leaving salvo mode shows the route.
TEST_F(SalvoModeTest, RoutesAndTablesLeaveTheSalvoDisplayAlone)
{
    form.board.onSalvoModeClicked();
    choose(0, QStringLiteral("OPEN    "));
    // A copy of all of panel 0 is kept, so the comparison after the frames covers every field at
    // once.
    const DisplayPanel shown = panel(0);
    feed(SF::xptTagged(1, {{{10, 2}}})); // PVW fed from MON
    feed(SF::alpha(20, {{"PGM", 0}, {"PVW", 1}, {"MON", 2}}));
    feed(SF::inhibit(0, {{{4, false}}, {{4, false}}, {{4, false}}}));
    feed(SF::take(0, 1) + SF::take(1, 2)); // tape to PVW, Cam to MON
    // Panel 0 is unchanged although its destination was rerouted and its tables resent.
    EXPECT_TRUE(panel(0) == shown);
    EXPECT_EQ(v.iSelectedSalvo, 0);
    // Panel 1, on MON, did follow the take, so the frames were processed.
    EXPECT_EQ(panel(1).inUseLabel.caption, QStringLiteral("Cam     "));

    take(0);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0], Frames::salvoExecute(0));
    form.board.onSalvoModeClicked();
    EXPECT_EQ(panel(0).panelFrame.caption, QStringLiteral("[002] PVW     "));
    // Leaving salvo mode shows the route taken while salvos were displayed, not the one from
    // before.
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("tape    "));
    // The full list of four sources is back.
    EXPECT_EQ(list().items.size(), 4);
}

} // namespace
