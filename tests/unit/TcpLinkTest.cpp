#include "model/CodePage.h"
#include "setup/ServerPasswordForm.h"
#include "support/TcpLinkFixture.h"
#include "tcplink/ByteManipulation.h"
#include "tcplink/Frames.h"

namespace BM = ByteManipulation;
namespace SF = ServerFrames;

namespace {

QByteArray hex(const char *h)
{
    return QByteArray::fromHex(h);
}

TEST(ByteManipulation, Helpers)
{
    EXPECT_EQ(BM::Join7Bit(0x7F, 0x7F), 16383);
    EXPECT_EQ(BM::Join7Bit(0x05, 0x01), 133);
    quint8 b = 0x45;
    EXPECT_EQ(BM::SplitFlag(b), 1);
    EXPECT_EQ(b, 0x05);
    b = 0x3F;
    EXPECT_EQ(BM::SplitFlag(b), 0);
    EXPECT_EQ(b, 0x3F);
    EXPECT_EQ(BM::CheckSum(hex("ea640300"), 0), 0x67);
    EXPECT_EQ(BM::CheckSum(hex("ea640300"
                               "67ff"),
                  2),
        0x67);
    EXPECT_EQ(BM::CheckSum(hex("f27f7f7f7f7f"), 0), (5 * 0x7F) % 128);
    QByteArray buffer = hex("010203");
    EXPECT_EQ(BM::TrimBuffer(buffer, 3), hex("010203"));
    EXPECT_TRUE(buffer.isEmpty());
    buffer = hex("010203");
    EXPECT_EQ(BM::TrimBuffer(buffer, 1), hex("01"));
    EXPECT_EQ(buffer, hex("0203"));
    EXPECT_EQ(BM::FindEOM(hex("f6ff")), 2);
    EXPECT_EQ(BM::FindEOM(hex("f601")), 0);
}

TEST(FrameCutting, CutsFramesOutOfTheStream)
{
    struct Case
    {
        const char *name;
        std::vector<const char *> reads; // bytes arriving, one read each
        std::vector<const char *> frames; // frames cut after the last read
        const char *left; // what stays in the buffer
    };
    const Case cases[] = {
        {"bytes before a command byte", {"0012f4"}, {"f4"}, ""},
        {"incomplete frame waits", {"fc0a08"}, {}, "fc0a08"},
        {"end byte in a later read", {"fc0a08", "0102ff"}, {"fc0a080102ff"}, ""},
        {"broken frame", {"fe04f60102ff"}, {"f60102ff"}, ""},
        {"two frames, one after the other", {"f6017fff", "fe0203ff"}, {"f6017fff", "fe0203ff"}, ""},
        {"single-byte frames", {"f5f1f3f4"}, {"f5", "f1", "f3", "f4"}, ""},
        {"lone end byte", {"ff"}, {"ff"}, ""},
        {"no command byte at all", {"0102037f"}, {}, ""},
        {"frame then a partial one",
            {"f6017fff"
             "fc01"},
            {"f6017fff"}, "fc01"},
        // The poll interrupts the frame and is a frame of its own; the end byte is one too.
        {"command byte right before the end", {"fc01f5ff"}, {"f5", "ff"}, ""},
        // A start broken off is dropped when the next command byte arrives, not at the end.
        {"broken start waiting for its end", {"fc0102f601"}, {}, "f601"},
        {"broken starts one after another", {"fc01fd02fe03f6017fff"}, {"f6017fff"}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray buffer;
        for (const char *read : c.reads)
            buffer += hex(read);
        std::vector<QByteArray> frames;
        QByteArray frame;
        while (BM::cutFrame(buffer, frame))
            frames.push_back(frame);
        ASSERT_EQ(frames.size(), c.frames.size());
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(frames[i].toHex(), QByteArray(c.frames[i]));
        EXPECT_EQ(buffer.toHex(), QByteArray(c.left));
    }
}

TEST(OutgoingFrames, Bytes)
{
    struct Case
    {
        const char *name;
        QByteArray frame;
        const char *hex;
    };
    const Case cases[] = {
        {"standard request", Frames::infoRequest(17280), "f20007010000000000000008ff"},
        {"take 12 to 5", Frames::take(5, 12, false), "fe04080c0005001dff"},
        {"take off to 5", Frames::take(5, 32, true), "fe0008000005000dff"},
        {"take 130 to 200", Frames::take(200, 130, false), "fe04080201480158ff"},
        {"salvo 3", Frames::salvoExecute(3), "ea64030067ff"},
        {"empty password", Frames::passwordReply(QString()), "80000000ff"},
        {"password abc", Frames::passwordReply(QStringLiteral("abc")), "80000361626329ff"},
        {"identify answer", Frames::identifyAnswer(), "81050106ff"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.frame.toHex(), QByteArray(c.hex)) << c.name;
}

TEST_F(TcpLinkTest, LinkUpLoadsThePanels)
{
    connectPanels({0, 2});
    EXPECT_EQ(form.session.tcpLink()->lInfoPending, 17280)
        << "a fresh link waits for every standard table";
    EXPECT_EQ(form.connectItem.caption, QStringLiteral("&Disconnect"));
    feed(hex("f4"));
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].toHex(), QByteArray("f20007010000000000000008ff"));
    EXPECT_EQ(form.statusText[0], QStringLiteral("127.0.0.1"));
    EXPECT_EQ(form.session.tcpLink()->lInfoPending, 17280);

    linkUp();
    EXPECT_EQ(form.session.tcpLink()->lInfoPending, 0);
    EXPECT_EQ(v.iNumInputs, 4);
    EXPECT_EQ(v.sInputAlpha[0], QByteArray("Cam     "));
    EXPECT_EQ(v.sInputAlpha[1], QByteArray("tape    "));
    EXPECT_EQ(v.sInputAlpha[3], QByteArray("- OFF -"));
    EXPECT_EQ(v.iInputChannel[3], 3);
    EXPECT_EQ(v.iSalvoKey, (std::vector<qint16> {0, 7}));
    EXPECT_TRUE(v.bPanelsLoaded);
    EXPECT_EQ(form.caption, QStringLiteral("VEQ Quorv Corvane - Connected"));
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("Cam     "));
    EXPECT_EQ(panel(0).standByLabel.caption, QStringLiteral("Cam     "));
    EXPECT_EQ(panel(1).inUseLabel.caption, QStringLiteral("tape    "));
    EXPECT_EQ(panel(1).panelFrame.caption, QStringLiteral("[003] MON     "));
    EXPECT_EQ(panel(0).sourceList.items.last(), QStringLiteral("- OFF -"));
    // The poll goes on.
    EXPECT_EQ(sent().back().toHex(), QByteArray("f5"));
}

TEST_F(TcpLinkTest, TakeGoesOutAndTheConfirmationComesBack)
{
    connectPanels({0, 0});
    record(0).presetExchange = true;
    linkUp();
    choose(0, QStringLiteral("VTR     "));
    choose(1, QStringLiteral("VTR     "));
    socket.written.clear();
    take(0);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0], Frames::take(0, 2, false));
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("Cam     "));

    feed(SF::take(2, 0));
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("VTR     "));
    EXPECT_EQ(panel(0).standByLabel.caption, QStringLiteral("Cam     ")) << "preset exchange";
    EXPECT_EQ(panel(0).sourceList.text(), QStringLiteral("Cam     "));
    EXPECT_EQ(panel(1).inUseLabel.caption, QStringLiteral("VTR     "));
    EXPECT_EQ(panel(1).standByLabel.caption, QStringLiteral("VTR     "));

    // OFF on a type 1301 switcher goes out as the off take.
    choose(1, QStringLiteral("- OFF -"));
    socket.written.clear();
    take(1);
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0], Frames::take(0, 3, true));
}

TEST_F(TcpLinkTest, CrosspointMapsAndTies)
{
    connectPanels({0, 1, 1});
    linkUp();
    // One output: only the panels on it change.
    feed(SF::xpt(1, {{0}}));
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("Cam     "));
    EXPECT_EQ(panel(1).inUseLabel.caption, QStringLiteral("tape    "));
    EXPECT_EQ(panel(2).inUseLabel.caption, QStringLiteral("tape    "));
    // Nothing routed: the last source, OFF.
    feed(SF::xpt(0, {{}}));
    EXPECT_EQ(v.tXptMap[0].iSource[0], 3);
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("- OFF -"));
    // Fed from another destination: its name is shown.
    feed(SF::xptTagged(1, {{{10, 2}}}));
    EXPECT_EQ(v.tXptMap[1].byTieCount, 1);
    EXPECT_EQ(panel(1).inUseLabel.caption, QStringLiteral("MON     "));
    // 65 entries in a block overflow the record: the map stops there.
    std::vector<int> many(65, 1);
    const qint16 before = v.tXptMap[2].iSource[0];
    feed(SF::xpt(2, {many}));
    EXPECT_EQ(v.tXptMap[2].iSource[0], 1);
    EXPECT_NE(before, 1);
}

TEST_F(TcpLinkTest, InhibitRunsHideSources)
{
    connectPanels({0});
    record(0).hideInhibits = true;
    linkUp();
    feed(SF::inhibit(0, {{{1, true}, {3, false}}, {{4, false}}, {{2, false}, {2, true}}}));
    EXPECT_EQ(v.iInhibit(0, 0), 1);
    EXPECT_EQ(v.iInhibit(0, 1), 0);
    EXPECT_EQ(v.iInhibit(2, 3), 1);
    // Source 0 (channel 0, "tape") is hidden on PGM.
    EXPECT_FALSE(panel(0).sourceList.items.contains(QStringLiteral("tape    ")));
    EXPECT_EQ(panel(0).sourceList.items.size(), 3);

    // A map that does not cover every output is abandoned at the first one it lacks.
    feed(SF::inhibit(0, {{{5, true}}}));
    EXPECT_EQ(v.iInhibit(0, 4), 1);
    EXPECT_EQ(v.iInhibit(2, 3), 0);

    Variables runs;
    runs.iNumInputs = 8;
    runs.iNumOutputs = 1;
    runs.bTCPMode = true;
    FakeOperator o;
    MainWindowForm f(runs, o);
    FakeSocket s;
    f.setSocket(s);
    s.incoming = SF::inhibit(0, {{{5, true}, {3, false}}});
    f.session.tcpLink()->onBytesArrived();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(runs.iInhibit(0, i), i < 5 ? 1 : 0) << i;
}

TEST_F(TcpLinkTest, BadTablesChangeNothing)
{
    connectPanels({0});
    feed(hex("f4"));
    QByteArray shortTable = SF::alpha(10, {{"A", 0}, {"B", 1}});
    shortTable.remove(3 + 7, 1); // one byte short; fix the checksum so only the length is wrong
    shortTable[shortTable.size() - 2] = static_cast<char>(BM::CheckSum(shortTable, 2));
    feed(shortTable);
    EXPECT_EQ(form.session.tcpLink()->lInfoPending & 0x100, 0x100);
    EXPECT_EQ(v.iNumInputs, 256);
    QByteArray badSum = SF::alpha(20, {{"A", 0}});
    badSum[badSum.size() - 2] = static_cast<char>((badSum[badSum.size() - 2] + 1) & 0x7F);
    feed(badSum);
    EXPECT_EQ(form.session.tcpLink()->lInfoPending & 0x200, 0x200);
    // Numbers outside the table end the handler with the rest as it was.
    feed(SF::alpha(10, {{"A", 0}, {"B", 9}}));
    EXPECT_EQ(form.session.tcpLink()->lInfoPending & 0x100, 0);
    feed(SF::take(1, 4000));
    EXPECT_TRUE(op.messages.empty());
}

TEST_F(TcpLinkTest, DestinationTableRefusesOutputsBeyondIt)
{
    connectPanels({1, 5});
    feed(hex("f4"));
    feed(SF::alpha(20, {{"PGM", 0}, {"PVW", 1}, {"MON", 2}}));
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text,
        QStringLiteral("Ch. 6 is an invalid Output Channel.\rA new output channel needs to "
                       "be selected"));
    EXPECT_EQ(op.messages[0].title, QStringLiteral("Channel Error"));
    EXPECT_EQ(outputs(), (std::vector<qint16> {1, 0}));
    EXPECT_EQ(panel(0).panelFrame.caption, QStringLiteral("[002] PVW     "));
}

TEST_F(TcpLinkTest, SingleByteFramesAndIdentify)
{
    connectPanels({0});
    feed(hex("f5"));
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].toHex(), QByteArray("f4"));
    feed(hex("f4"));
    EXPECT_TRUE(v.bLinkUp);
    const size_t afterLinkUp = sent().size();
    form.session.tcpLink()->iPollCount = 5;
    feed(hex("f4"));
    EXPECT_EQ(form.session.tcpLink()->iPollCount, 0);
    EXPECT_EQ(sent().size(), afterLinkUp) << "a LinkOk while up asks for nothing";
    feed(hex("f1"));
    EXPECT_FALSE(v.bLinkUp);
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("NoSystem"));

    socket.written.clear();
    feed(hex("816464ff"));
    feed(hex("816565ff"));
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].toHex(), QByteArray("81050106ff"));

    feed(SF::salvoEvents({}));
    EXPECT_EQ(v.sSalvoName, (std::vector<QByteArray> {"No Salvos"}));
}

TEST_F(TcpLinkTest, PollCountingDropsASilentServer)
{
    connectPanels({0});
    v.iIPTimeOut = 30;
    feed(hex("f4"));
    int ticks = 0;
    while (form.session.tcpLink()->bConnected && ticks < 100) {
        form.session.tcpLink()->tcpPollTick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 32) << "dropped on the 32nd tick after the last answer";
    EXPECT_EQ(socket.closes, 1);
    EXPECT_EQ(form.connectItem.caption, QStringLiteral("&Connect"));
    EXPECT_EQ(form.session.tcpLink()->lInfoPending, 17280);
    EXPECT_EQ(form.statusText[0], QStringLiteral("Server not available (NC) "));
}

TEST_F(TcpLinkTest, OutstandingRequestIsRepeated)
{
    connectPanels({0});
    feed(hex("f4"));
    feed(SF::alpha(10, {{"A", 0}}));
    const qint32 pending = form.session.tcpLink()->lInfoPending;
    ASSERT_EQ(pending, 17280 & ~0x100);
    socket.written.clear();
    for (int i = 0; i < 22; ++i) {
        form.session.tcpLink()->tcpPollTick();
        feed(hex("f4"));
    }
    int requests = 0;
    for (const QByteArray &f : sent())
        requests += f.startsWith(char(0xF2)) ? 1 : 0;
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(
        std::find(sent().begin(), sent().end(), Frames::infoRequest(pending)) != sent().end());
}

TEST_F(TcpLinkTest, PasswordExchange)
{
    connectPanels({0});
    // Frames of the wrong length or mask are no password request.
    QByteArray twelve = SF::passwordRequest();
    twelve.remove(5, 1);
    feed(twelve);
    QByteArray otherMask = SF::passwordRequest();
    otherMask[1] = 3;
    feed(otherMask);
    EXPECT_TRUE(sent().empty());
    EXPECT_TRUE(op.shown.empty());

    v.sIPPassword = QStringLiteral("abc");
    feed(SF::passwordRequest());
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].toHex(), QByteArray("80000361626329ff"));

    // No password configured: the operator is asked, and Cancel answers empty.
    v.sIPPassword.clear();
    socket.written.clear();
    ServerPasswordForm dialog(v, form);
    op.whileShown = [&](Operator::Window w) {
        ASSERT_EQ(w, Operator::Window::SwitcherPassword);
        EXPECT_FALSE(form.stayOnTop) << "the main window steps back while the dialog is open";
        dialog.onActivate();
        EXPECT_EQ(dialog.lblIP.caption, QStringLiteral("IP: 127.0.0.1"));
        EXPECT_TRUE(form.session.tcpLink()->bPasswordShown);
        dialog.onOkClicked(); // nothing typed: stays open
        EXPECT_TRUE(dialog.visible);
        dialog.onCancelClicked();
    };
    feed(SF::passwordRequest());
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0].toHex(), QByteArray("80000000ff"));
    EXPECT_FALSE(form.session.tcpLink()->bPasswordShown);
    EXPECT_TRUE(form.stayOnTop);

    // Typed and confirmed with Enter; the typed text is not kept.
    socket.written.clear();
    op.whileShown = [&](Operator::Window) {
        dialog.onActivate();
        dialog.txtPassword = QStringLiteral("secret");
        dialog.onPasswordKey(13);
    };
    feed(SF::passwordRequest());
    ASSERT_EQ(sent().size(), 1u);
    EXPECT_EQ(sent()[0], Frames::passwordReply(QStringLiteral("secret")));
    EXPECT_TRUE(v.sIPPassword.isEmpty());
    EXPECT_TRUE(dialog.txtPassword.isEmpty());

    // The server going away closes the dialog without an answer.
    socket.written.clear();
    op.whileShown = [&](Operator::Window) {
        dialog.onActivate();
        socket.connected = false;
        form.session.tcpLink()->onPeerClosed();
    };
    feed(SF::passwordRequest());
    EXPECT_TRUE(sent().empty());
    ASSERT_EQ(op.closed.size(), 1u);
    EXPECT_EQ(op.closed[0], Operator::Window::SwitcherPassword);
    EXPECT_FALSE(form.session.tcpLink()->bPasswordShown);
}

TEST_F(TcpLinkTest, FramesArrivingDuringTheDialogAreHandledOnceInOrder)
{
    connectPanels({0});
    linkUp();
    ServerPasswordForm dialog(v, form);
    op.whileShown = [&](Operator::Window) {
        dialog.onActivate();
        feed(hex("f5f5") + SF::take(2, 0)); // arrives while the dialog is open
        dialog.onCancelClicked();
    };
    socket.written.clear();
    feed(SF::passwordRequest() + hex("f5") + SF::take(0, 0));
    // Every poll answered once, the reply after them, the takes in arrival order.
    std::vector<QByteArray> expected = {hex("f4"), hex("f4"), hex("f4"), hex("80000000ff")};
    EXPECT_EQ(sent(), expected);
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("VTR     "));
    EXPECT_TRUE(form.session.tcpLink()->sRxBuffer.isEmpty());
}

// A long burst is worked off in slices, each followed by the event loop's other work, and
// the panels end where the burst ends.
TEST_F(TcpLinkTest, LongBurstIsWorkedOffInSlices)
{
    connectPanels({0, 0, 1});
    record(0).presetExchange = true;
    linkUp();
    form.session.tcpLink()->receiveSliceMs = 1;
    QByteArray burst;
    for (int k = 0; k < 200000; ++k)
        burst += SF::take(k % 3, k % 2);
    burst += SF::take(2, 0) + SF::take(0, 0) + SF::take(1, 1);
    feed(burst);
    ASSERT_FALSE(form.session.tcpLink()->sRxBuffer.isEmpty())
        << "200 000 takes within one millisecond";
    EXPECT_TRUE(form.session.tcpLink()->drainTimer.enabled);
    EXPECT_EQ(form.session.tcpLink()->drainTimer.intervalMs, 0)
        << "the rest goes on at the next turn";
    // Whatever the slice ended on, the captions show it.
    const int routed = v.tXptMap[0].iSource[0];
    const Panel &second = record(1);
    EXPECT_EQ(panel(1).inUseLabel.caption, CodePage::decode(second.sourceNames(second.inUseRow)));
    EXPECT_EQ(second.sourceChannels(second.inUseRow), routed);

    int ticks = 0;
    while (!form.session.tcpLink()->sRxBuffer.isEmpty() && ticks < 100000) {
        form.session.tcpLink()->onDrainTimer();
        ++ticks;
    }
    EXPECT_TRUE(form.session.tcpLink()->sRxBuffer.isEmpty());
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(form.session.tcpLink()->drainTimer.intervalMs, TcpLink::kDrainMs);
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("tape    "));
    EXPECT_EQ(panel(0).standByLabel.caption, QStringLiteral("VTR     ")) << "preset exchange";
    EXPECT_EQ(panel(1).inUseLabel.caption, QStringLiteral("tape    "));
    EXPECT_EQ(panel(2).inUseLabel.caption, QStringLiteral("Cam     "));
    form.session.tcpLink()->onDrainTimer();
    EXPECT_FALSE(form.session.tcpLink()->drainTimer.enabled);
}

// A run of takes in one read leaves every panel as the same takes read one at a time do:
// in-use and stand-by sources with and without preset exchange, captions and list entries,
// also with takes of sources no table lists among them, and runs longer than the panel keeps
// waiting at once.
TEST_F(TcpLinkTest, ARunOfTakesEndsAsTheTakesOneByOne)
{
    // Six panels on PGM, PVW and MON; preset exchange on some, hidden inhibits on others.
    struct Window
    {
        Variables v;
        FakeOperator op;
        MainWindowForm form {v, op};
        FakeSocket socket;

        Window()
        {
            const std::vector<int> outputs = {0, 0, 0, 1, 1, 2};
            for (int p = 1; p < static_cast<int>(outputs.size()); ++p)
                form.createPanel(p);
            for (int p = 0; p < form.panelCount(); ++p) {
                Panel &panel = form.panels[static_cast<size_t>(p)];
                panel.outputChannel = static_cast<qint16>(outputs[static_cast<size_t>(p)]);
                panel.allowControl = QStringLiteral("Yes");
                panel.presetExchange = p % 2 == 0;
                panel.hideInhibits = p % 3 == 1;
            }
            v.bFirstLoad = false;
            v.bTCPMode = true;
            v.sIPAddress = QStringLiteral("127.0.0.1");
            op.v = &v;
            form.setSocket(socket);
            form.session.tcpLink()->connectToServer();
            socket.connected = true;
            form.session.tcpLink()->onConnected();
            feed(hex("f4") + SF::switcherType(1301)
                + SF::alpha(10, {{"tape", 0}, {"Cam", 1}, {"VTR", 2}, {"GFX", 3}})
                + SF::alpha(20, {{"PGM", 0}, {"PVW", 1}, {"MON", 2}}) + SF::alpha(50, {{"OPEN", 0}})
                + SF::xpt(0, {{1}, {2}, {0}}) + SF::salvoEvents({{0, 1}})
                + SF::inhibit(0,
                    {{{1, false}, {1, true}, {3, false}}, {{5, false}}, {{3, false}, {2, true}}}));
            form.session.tcpLink()->tcpPollTick();
        }
        void feed(const QByteArray &bytes)
        {
            socket.incoming += bytes;
            form.session.tcpLink()->onBytesArrived();
        }
    };
    // Sources 0 to 4 (4 is OFF), and now and then 9, which no table lists.
    QByteArray takes;
    quint32 seed = 12345;
    for (int k = 0; k < 10000; ++k) {
        seed = seed * 1103515245u + 12345u;
        const int output = static_cast<int>((seed >> 8) % 3);
        const int pick = static_cast<int>((seed >> 16) % 11);
        takes += SF::take(pick == 10 ? 9 : pick % 5, output);
    }
    takes += SF::take(9, 0) + SF::take(9, 0);

    Window oneByOne;
    Window atOnce;
    ASSERT_TRUE(oneByOne.v.bPanelsLoaded);
    for (qsizetype at = 0; at < takes.size(); at += 9)
        oneByOne.feed(takes.mid(at, 9));
    atOnce.feed(takes);
    // What a slow machine leaves for the next turns of the event loop.
    for (int ticks = 0; !atOnce.form.session.tcpLink()->sRxBuffer.isEmpty() && ticks < 10000;
         ++ticks)
        atOnce.form.session.tcpLink()->onDrainTimer();
    ASSERT_TRUE(atOnce.form.session.tcpLink()->sRxBuffer.isEmpty());
    for (int p = 0; p < oneByOne.form.panelCount(); ++p) {
        SCOPED_TRACE(p);
        const Panel &a = oneByOne.form.panels[static_cast<size_t>(p)];
        const Panel &b = atOnce.form.panels[static_cast<size_t>(p)];
        EXPECT_EQ(a.inUseRow, b.inUseRow);
        EXPECT_EQ(a.standByRow, b.standByRow);
        EXPECT_EQ(a.controls.inUseLabel.caption, b.controls.inUseLabel.caption);
        EXPECT_EQ(a.controls.standByLabel.caption, b.controls.standByLabel.caption);
        EXPECT_EQ(a.controls.sourceList.listIndex, b.controls.sourceList.listIndex);
    }
}

// Takes are shown through lookups into the panel's source table; a new table must replace
// them, also when the takes come in the same read as the table.
TEST_F(TcpLinkTest, TakesAfterNewNamesShowTheNewNames)
{
    connectPanels({0});
    linkUp();
    feed(SF::take(2, 0));
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("VTR     "));
    feed(SF::alpha(10, {{"SAT", 2}, {"tape", 0}, {"Cam", 1}}) + SF::take(2, 0) + SF::take(1, 0));
    form.session.tcpLink()->tcpPollTick();
    feed(SF::take(2, 0));
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("SAT     "));
    feed(SF::alpha(10, {{"tape", 0}, {"Cam", 1}, {"VTR", 2}}) + SF::take(1, 0));
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("Cam     "));
    feed(SF::take(0, 0) + SF::take(2, 0));
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("VTR     "));
}

// The link-up of a large switcher loads the panels over several turns of the event loop; the
// panels count as loaded when the last one is.
TEST_F(TcpLinkTest, LinkUpOfALargeSwitcherLoadsThePanelsInTurns)
{
    const int panels = 24;
    connectPanels(std::vector<int>(panels, 1));
    std::vector<std::pair<QByteArray, int>> sources;
    for (int c = 0; c < 4096; ++c)
        sources.push_back({"SRC " + QByteArray::number(c + 1), c});
    form.feed.listSliceMs = 1;
    feed(QByteArray::fromHex("f4"));
    feed(SF::switcherType(1301) + SF::alpha(10, sources) + SF::alpha(20, {{"PGM", 0}, {"PVW", 1}})
        + SF::alpha(50, {{"OPEN", 0}}) + SF::xpt(0, {{1}, {4000}}) + SF::salvoEvents({{0, 1}}));
    ASSERT_EQ(form.session.tcpLink()->lInfoPending, 0);
    form.session.tcpLink()->tcpPollTick();
    ASSERT_TRUE(form.feed.listRebuildTimer.enabled) << "24 lists of 4097 sources within 1 ms";
    EXPECT_FALSE(v.bPanelsLoaded);
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("SRC 4001"));
    form.session.tcpLink()->tcpPollTick(); // a tick meanwhile does not start again
    int turns = 0;
    while (form.feed.listRebuildTimer.enabled && turns < 1000) {
        form.feed.onListRebuildTimer();
        ++turns;
    }
    EXPECT_TRUE(v.bPanelsLoaded);
    EXPECT_EQ(form.caption, QStringLiteral("VEQ Quorv Corvane - Connected"));
    for (int p = 0; p < panels; ++p) {
        EXPECT_EQ(panel(p).inUseLabel.caption, QStringLiteral("SRC 4001")) << p;
        EXPECT_EQ(panel(p).sourceList.items.size(), 4097) << p;
    }
}

// A take that comes before the panels are loaded (here: after an output was off, or tied)
// must be what the panels show once they are.
TEST_F(TcpLinkTest, TakesBeforeThePanelsLoadReplaceOffAndTies)
{
    struct Case
    {
        const char *name;
        QByteArray map;
    };
    const Case cases[] = {
        {"output off", SF::xpt(0, {{}, {2}, {0}})},
        {"output tied", SF::xptTagged(0, {{{10, 1}}, {{0, 2}}, {{0, 0}}})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        connectPanels({0});
        feed(QByteArray::fromHex("f4"));
        feed(SF::switcherType(1301));
        feed(SF::alpha(10, {{"tape", 0}, {"Cam", 1}, {"VTR", 2}}));
        feed(SF::alpha(20, {{"PGM", 0}, {"PVW", 1}, {"MON", 2}}));
        feed(SF::alpha(50, {{"OPEN", 0}}));
        feed(c.map);
        feed(SF::salvoEvents({{0, 1}}));
        feed(SF::inhibit(0, {{{3, false}}, {{3, false}}, {{3, false}}}));
        feed(SF::take(1, 0));
        form.session.tcpLink()->tcpPollTick();
        ASSERT_TRUE(v.bPanelsLoaded);
        EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("Cam     "));
        // And OFF taken the same way reads as OFF.
        feed(SF::take(3, 0));
        v.bPanelsLoaded = false;
        form.session.tcpLink()->tcpPollTick();
        EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("- OFF -"));
        form.session.tcpLink()->disconnectFromServer();
    }
}

TEST_F(TcpLinkTest, EndlessFrameIsBounded)
{
    connectPanels({0});
    QByteArray flood(5 * 1024 * 1024, '\x01');
    flood[0] = char(0xFC);
    flood[3 * 1024 * 1024] = char(0xF6);
    feed(flood);
    EXPECT_LE(form.session.tcpLink()->sRxBuffer.size(), 4 * 1024 * 1024);
    EXPECT_EQ(static_cast<quint8>(form.session.tcpLink()->sRxBuffer[0]), 0xF6);
    // The frames after it still get through.
    feed(hex("ff") + hex("f5"));
    EXPECT_EQ(sent().back().toHex(), QByteArray("f4"));
}

// A switcher of 2400 sources and 1100 destinations, linked up, one panel on destination 0
// hiding its inhibited sources. Its inhibit map with every other source inhibited is some
// 5.3 MB: more than the 4 MiB a frame of any kind may grow to.
class LargeSwitcherTest : public TcpLinkTest
{
protected:
    static constexpr int kSources = 2400;
    static constexpr int kDestinations = 1100;

    void SetUp() override
    {
        connectPanels({0});
        record(0).hideInhibits = true;
        std::vector<std::pair<QByteArray, int>> sources;
        for (int s = 0; s < kSources; ++s)
            sources.push_back({"S" + QByteArray::number(s).rightJustified(4, '0'), s});
        std::vector<std::pair<QByteArray, int>> destinations;
        for (int d = 0; d < kDestinations; ++d)
            destinations.push_back({"D" + QByteArray::number(d).rightJustified(4, '0'), d});
        feed(hex("f4"));
        feed(SF::switcherType(1301));
        feed(SF::alpha(10, sources));
        feed(SF::alpha(20, destinations));
        feed(SF::alpha(50, {{"OPEN", 0}}));
        feed(SF::xpt(0, std::vector<std::vector<int>>(kDestinations, {0})));
        feed(SF::salvoEvents({{0, 1}}));
        form.session.tcpLink()->tcpPollTick();
        ASSERT_TRUE(v.bPanelsLoaded);
        ASSERT_EQ(panel(0).sourceList.items.size(), kSources + 1);
    }
    static QByteArray everyOtherInhibited()
    {
        std::vector<std::pair<int, bool>> row;
        for (int s = 0; s < kSources; ++s)
            row.push_back({1, s % 2 == 1});
        return SF::inhibit(0, std::vector<std::vector<std::pair<int, bool>>>(kDestinations, row));
    }
};

TEST_F(LargeSwitcherTest, ALargeInhibitMapIsAppliedHoweverItArrives)
{
    const QByteArray map = everyOtherInhibited();
    ASSERT_GT(map.size(), 5 * 1000 * 1000);
    const QByteArray allowed = SF::inhibit(
        0, std::vector<std::vector<std::pair<int, bool>>>(kDestinations, {{kSources, false}}));
    // Whole, as a slow link brings it, and in pieces small enough that searching the open
    // frame again on every read would take seconds.
    for (const qsizetype piece : {map.size(), qsizetype(64 * 1024), qsizetype(4 * 1024)}) {
        SCOPED_TRACE(piece);
        feed(allowed);
        ASSERT_EQ(v.iInhibit(0, 1), 0);
        ASSERT_EQ(panel(0).sourceList.items.size(), kSources + 1);
        for (qsizetype at = 0; at < map.size(); at += piece)
            feed(map.mid(at, piece));
        EXPECT_TRUE(form.session.tcpLink()->sRxBuffer.isEmpty());
        EXPECT_EQ(v.iInhibit(0, 0), 0);
        EXPECT_EQ(v.iInhibit(0, 1), 1);
        EXPECT_EQ(v.iInhibit(kDestinations - 1, kSources - 2), 0);
        EXPECT_EQ(v.iInhibit(kDestinations - 1, kSources - 1), 1);
        // The panel offers the allowed half and OFF only.
        EXPECT_EQ(panel(0).sourceList.items.size(), kSources / 2 + 1);
        EXPECT_FALSE(panel(0).sourceList.items.contains(QStringLiteral("S0001   ")));
    }
}

TEST_F(LargeSwitcherTest, AFrameThatCannotEndLegallyIsGivenUp)
{
    // An inhibit map may grow to the longest this switcher allows: a row of single-source
    // runs for every destination, one source beyond the switcher's own included.
    const qsizetype longest = 8 + qsizetype(kDestinations) * (2 + 2 * (kSources + 2));
    EXPECT_EQ(form.session.tcpLink()->maxPending(0xF8), longest);
    // Kinds whose length does not grow with the switcher keep the 4 MiB every link allows.
    EXPECT_EQ(form.session.tcpLink()->maxPending(0xFC), 4 * 1024 * 1024);
    EXPECT_EQ(form.session.tcpLink()->maxPending(0xFE), 4 * 1024 * 1024);

    struct Case
    {
        const char *name;
        char command;
        qsizetype bound;
    };
    const Case cases[] = {{"inhibit map", char(0xF8), longest},
        {"name table", char(0xFC), 4 * 1024 * 1024}, {"take", char(0xFE), 4 * 1024 * 1024}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Up to its bound the open frame is kept, in pieces as in one read.
        QByteArray open(c.bound - 1, '\x01');
        open[0] = c.command;
        for (qsizetype at = 0; at < open.size(); at += 64 * 1024)
            feed(open.mid(at, 64 * 1024));
        EXPECT_EQ(form.session.tcpLink()->sRxBuffer.size(), c.bound - 1);
        feed(hex("01"));
        EXPECT_EQ(form.session.tcpLink()->sRxBuffer.size(), c.bound);
        // One byte more and it is given up; what follows it is no frame either.
        feed(hex("01"));
        EXPECT_TRUE(form.session.tcpLink()->sRxBuffer.isEmpty());
        feed(QByteArray(64 * 1024, '\x01') + hex("ff"));
        EXPECT_TRUE(form.session.tcpLink()->sRxBuffer.isEmpty());
        // The frames after it still get through.
        socket.written.clear();
        feed(hex("f5"));
        ASSERT_EQ(sent().size(), 1u);
        EXPECT_EQ(sent().back().toHex(), QByteArray("f4"));
    }
    // The inhibits were not touched by any of it.
    EXPECT_EQ(v.iInhibit(0, 1), 0);
}

TEST_F(TcpLinkTest, ConnectNeedsAnAddressAndReportsFailure)
{
    makePanels({0});
    v.bTCPMode = true;
    form.setSocket(socket);
    v.sIPAddress = QStringLiteral("0.0.0.0");
    form.onConnectClicked();
    EXPECT_TRUE(socket.host.isEmpty());
    EXPECT_TRUE(op.messages.empty());
    v.sIPAddress = QStringLiteral("127.0.0.1");
    socket.startSucceeds = false;
    form.onConnectClicked();
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text, QStringLiteral("Unable to connect to remote host"));
    EXPECT_FALSE(form.session.tcpLink()->bConnected);
}

} // namespace

namespace {

TEST_F(TcpLinkTest, APollWhileConnectingLeavesTheConnectionAlone)
{
    makePanels({0});
    v.bTCPMode = true;
    v.sIPAddress = QStringLiteral("127.0.0.1");
    form.setSocket(socket);
    form.session.tcpLink()->connectToServer();
    socket.connecting = true;
    form.session.tcpLink()->tcpPollTick();
    EXPECT_EQ(socket.closes, 0);
    socket.connecting = false;
    form.session.tcpLink()->tcpPollTick();
    EXPECT_EQ(socket.closes, 1) << "not connected and not connecting: the link is taken down";
}

} // namespace
