// The link at a glance on the desktop: the light beside the clock follows the server going away
// and coming back, the panel reconnects by itself, and File, Disconnect ends that.

#include "DesktopTest.h"

using namespace Qt::StringLiterals;

namespace {

class LinkStatusDesktop : public DesktopTest
{
protected:
    int connections() { return sim.count(u" connected from "_s); }
    static QString light(const Seen &s)
    {
        return s.widget(u"StatusBar1_Light"_s).value(u"toolTip"_s).toString();
    }
    static QString reason(const Seen &s) { return s.text(u"StatusBar1_Reason"_s); }
};

TEST_F(LinkStatusDesktop, TheServerGoesAndComesBackAndTheOperatorDisconnects)
{
    ASSERT_NO_FATAL_FAILURE(startSwitcher(true));
    // Wide enough for the reason beside the light.
    PanelConfig c = config(true, {{1, true, false, true}, {2, true, false, false}});
    c.width = 15000;
    ASSERT_NO_FATAL_FAILURE(startPanel(c));
    ASSERT_SEEN(light(s) == u"Link: connected"_s && reason(s) == u"connected"_s
        && s.shown(u"StatusBar1_Light"_s));
    shot(u"connected"_s);
    EXPECT_EQ(connections(), 1);

    // The server process ends: the panel sees the loss and tries again by itself.
    sim.stop();
    ASSERT_SEEN(reason(s).contains(u"reconnecting in"_s), 10000);
    // The legacy status text stays as it was.
    ASSERT_SEEN(s.text(u"StatusBar1_Panel1"_s) == u"Server not available (NC) "_s);
    // Attempts fail while it is away: their message comes once, not once per attempt.
    ASSERT_SEEN(reason(s).startsWith(u"server not reachable, reconnecting in"_s), 15000);
    pause(4000);
    Seen away = seen();
    int boxes = 0;
    for (const QJsonValue &w : away.windows()) {
        if (w.toObject().value(u"title"_s).toString() == u"VEQ Quorv Corvane"_s
            && w.toObject().value(u"modal"_s).toBool())
            ++boxes;
    }
    EXPECT_LE(boxes, 1) << away.dump().constData();
    shot(u"reconnecting"_s);

    // Back on the same port: the panel is connected again without a hand on it.
    QString why;
    ASSERT_TRUE(sim.startAgain(&why)) << why.toStdString();
    ASSERT_SEEN(light(s) == u"Link: connected"_s, 40000);
    ASSERT_SEEN(s.window(u"MainWindowForm"_s).value(u"title"_s).toString()
        == u"VEQ Quorv Corvane - Connected"_s);
    EXPECT_EQ(connections(), 2);
    // The failure message, still up, is put away.
    if (!seen().modal().isEmpty()) {
        desk.key(u"Return"_s);
        ASSERT_SEEN(s.modal().isEmpty());
    }

    // File, Disconnect by the mouse: said so, and no attempt of the panel's own follows.
    ASSERT_NO_FATAL_FAILURE(menu(u"File"_s, u"Disconnect"_s));
    ASSERT_SEEN(reason(s) == u"disconnected by the operator"_s);
    shot(u"disconnected"_s);
    pause(5000);
    EXPECT_EQ(reason(seen()), u"disconnected by the operator"_s);
    EXPECT_EQ(connections(), 2);
}

} // namespace
