// Faults the fuzz targets found, each reduced to the few steps that show it.

#include "support/TcpLinkFixture.h"
#include "tcplink/Frames.h"

namespace SF = ServerFrames;

namespace {

// A switcher that had no sources when its tables came, and turned out to be a type 1301 after
// them, leaves the panel's off position at row -1. The "NoSystem" entry shown while the link is
// down stands for no row, also -1: after the link is up again and a source table with the OFF
// source has come, but before the panels are loaded, choosing that entry and pressing TAKE must
// route nothing, not switch the destination off.
TEST_F(TcpLinkTest, TakeOnTheNoSystemEntryRoutesNothing)
{
    connectPanels({0});
    feed(QByteArray::fromHex("f4"));
    feed(SF::switcherType(1201));
    feed(SF::alpha(10, {}));
    feed(SF::alpha(20, {{"PGM", 0}, {"PVW", 1}}));
    feed(SF::alpha(50, {}));
    feed(SF::xpt(0, {{}, {}}));
    feed(SF::salvoEvents({}));
    feed(SF::switcherType(1301));
    form.session.tcpLink()->tcpPollTick();
    ASSERT_TRUE(v.bPanelsLoaded);

    // The link goes down and comes up again; of the tables asked for, only the sources are here.
    feed(QByteArray::fromHex("f1f4"));
    feed(SF::alpha(10, {}));
    ASSERT_FALSE(v.bPanelsLoaded);
    const ComboBox &list = panel(0).sourceList;
    ASSERT_EQ(list.items, QStringList {QStringLiteral("NoSystem")});

    socket.written.clear();
    form.board.onStandByClicked(0);
    form.board.onSourceChosen(0, 0);
    form.board.onSourceListFocusLost(0);
    form.board.onTakePressed(0);
    form.board.onTakeClicked(0);
    for (const QByteArray &frame : socket.written)
        EXPECT_NE(static_cast<quint8>(frame[0]), Frames::kTake) << frame.toHex().constData();
}

} // namespace
