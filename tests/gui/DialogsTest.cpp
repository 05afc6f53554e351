/*
 * Drives the link options and about dialogs through their forms. Each fixture builds Variables, a
 * FakeOperator, a MainWindowForm and the setup form over them, then the dialog over that form. A
 * test sets values in Variables, opens the dialog and checks the widgets, or it acts on the
 * widgets and checks what reaches Variables, the form and the operator's messages. Modal runs go
 * through runWhile, which does the typing and clicking from inside the dialog's own event loop.
 * Other tests only render and show the dialog without running it.
 */
#include "model/Variables.h"
#include "panel/MainWindowForm.h"
#include "setup/AboutForm.h"
#include "setup/LinkOptionsForm.h"
#include "support/TestSupport.h"
#include "ui/AboutDialog.h"
#include "ui/OptionsDialog.h"
#include "ui/Twips.h"

#include <QCheckBox>
#include <QEnterEvent>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Runs a modal dialog while `act` works it, as the operator would; a dialog still open after
// a few seconds is closed and counted as a failure.
template<typename Dialog>
void runWhile(Dialog &dialog, const std::function<void()> &act)
{
    // Set only after act returns. An act that stops early on a fatal assertion, or that never
    // runs, shows up in the check after run().
    bool acted = false;
    // A zero timeout fires once the event loop inside run() is spinning, so act sees the dialog
    // open and modal.
    QTimer::singleShot(0, &dialog, [&] {
        act();
        acted = true;
    });
    QTimer guard;
    guard.setSingleShot(true);
    // The guard uses the dialog as its context, and done(Rejected) ends run(), so a dialog that
    // ignores the input cannot hold the test past 5000 ms.
    QObject::connect(&guard, &QTimer::timeout, &dialog, [&] {
        ADD_FAILURE() << "the dialog did not close";
        dialog.done(QDialog::Rejected);
    });
    guard.start(5000);
    dialog.run();
    // Both checks come after run() returns: act must have finished, and what act did must have
    // closed the dialog.
    EXPECT_TRUE(acted);
    EXPECT_FALSE(dialog.isVisible());
}

void typeInto(QLineEdit *box, const QString &text)
{
    box->setFocus();
    // Selecting first makes the typed keys replace the box's text, such as the fixture's 250,
    // instead of adding to it.
    box->selectAll();
    QTest::keyClicks(box, text);
}

void hover(QWidget *w)
{
    // A synthetic enter event is sent straight to the widget in place of the pointer arriving;
    // local, scene and global points are all (2, 2).
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(w, &enter);
}

class OptionsDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The operator only learns Variables here. The values set below are what open() and each
        // modal run load into the boxes.
        op.v = &v;
        v.sIPAddress = u"10.0.0.1"_s;
        v.sIPPassword = u"old"_s;
        v.iRefreshRate = 250;
        v.iTimeOut = 50;
    }

    void open(bool tcp)
    {
        v.bTCPMode = tcp;
        // onActivate loads the form from v and render then builds the widgets from the form, so
        // open() must follow any change to v that a test wants to see.
        form.onActivate();
        dialog.render();
    }

    template<typename T>
    T *child(const char *name)
    {
        // A missing child is recorded as a failure under its name and null is returned; the
        // tooltip loop adds its own ASSERT before using the widget.
        T *w = dialog.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Members are built in declaration order and each one takes references to those above it.
    // Moving a line up would hand a constructor an object that is not yet built.
    Variables v;
    FakeOperator op;
    MainWindowForm main {v, op};
    LinkOptionsForm form {v, main, op};
    OptionsDialog dialog {form, nullptr};
};

TEST_F(OptionsDialogTest, RendersBothLayoutsOfTheForm)
{
    // Twips is made from the dialog, so the expected positions, written in the form's units, are
    // converted at that dialog's resolution.
    const Twips t(&dialog);
    open(false);
    EXPECT_EQ(dialog.windowTitle(), u"Setup Options"_s);
    EXPECT_EQ(child<QLineEdit>("txtRefreshRate")->text(), u"250"_s);
    EXPECT_EQ(child<QLineEdit>("txtTimeout")->text(), u"50"_s);
    EXPECT_EQ(child<QLabel>("lblRefresh")->text(), u"Refresh Rate"_s);
    EXPECT_EQ(child<QLabel>("lblTimeout")->text(), u"Timeout Period"_s);
    EXPECT_FALSE(child<QGroupBox>("frIP")->isVisibleTo(&dialog));
    EXPECT_TRUE(child<QGroupBox>("FrHelp")->isVisibleTo(&dialog));
    EXPECT_EQ(child<QLabel>("lblHelp")->text(),
        u"Enter the Refresh Rate in Milliseconds and the Timeout Period in Seconds"_s);
    // The dialog's height is the form's height less kNonClientHeight: the form's figure counts a
    // part that the dialog's own height leaves out.
    EXPECT_EQ(dialog.height(), t.toPixelsY(3840 - LinkOptionsForm::kNonClientHeight));
    EXPECT_EQ(child<QGroupBox>("FrHelp")->y(), t.toPixelsY(1305));
    EXPECT_EQ(child<QPushButton>("cmdOk")->y(), t.toPixelsY(2865));
    EXPECT_EQ(child<QPushButton>("cmdCancel")->y(), t.toPixelsY(2865));

    // Reopening in TCP/IP mode rebuilds the same dialog. The address frame appears and the refresh
    // box shows 1 as the poll rate. The timeout box shows 30, not the 50 held in iTimeOut, so this
    // layout fills from other fields.
    open(true);
    EXPECT_TRUE(child<QGroupBox>("frIP")->isVisibleTo(&dialog));
    EXPECT_EQ(child<QLabel>("lblRefresh")->text(), u"Poll Rate"_s);
    EXPECT_EQ(child<QLineEdit>("txtRefreshRate")->text(), u"1"_s);
    EXPECT_EQ(child<QLineEdit>("txtTimeout")->text(), u"30"_s);
    EXPECT_EQ(child<QLineEdit>("txtIP")->text(), u"10.0.0.1"_s);
    EXPECT_EQ(child<QLineEdit>("txtIpPort")->text(), u"1250"_s);
    EXPECT_EQ(child<QLabel>("lblIP")->text(), u"VEQ Server IP Address"_s);
    auto *password = child<QLineEdit>("txtPassword");
    EXPECT_EQ(password->text(), u"old"_s);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // In this layout the help frame and the buttons sit kReconnectRow lower than the bare figures.
    // chkAutoReconnect takes y 2760, where the help frame starts without that row.
    const int row = LinkOptionsForm::kReconnectRow;
    EXPECT_EQ(dialog.height(), t.toPixelsY(5295 + row - LinkOptionsForm::kNonClientHeight));
    EXPECT_EQ(child<QGroupBox>("FrHelp")->y(), t.toPixelsY(2760 + row));
    EXPECT_EQ(child<QPushButton>("cmdOk")->y(), t.toPixelsY(4320 + row));
    EXPECT_TRUE(child<QCheckBox>("chkAutoReconnect")->isVisibleTo(&dialog));
    EXPECT_EQ(child<QCheckBox>("chkAutoReconnect")->y(), t.toPixelsY(2760));
    // Every box and button lies inside the dialog.
    for (QWidget *w : dialog.findChildren<QWidget *>()) {
        // Hidden widgets and unnamed ones are skipped, so only named controls are held to the
        // bounds.
        if (!w->isVisibleTo(&dialog) || w->objectName().isEmpty())
            continue;
        // mapTo gives the origin in dialog coordinates, so widgets nested in group boxes are
        // checked against the dialog's own rectangle.
        const QRect r(w->mapTo(&dialog, QPoint(0, 0)), w->size());
        EXPECT_TRUE(dialog.rect().contains(r)) << w->objectName().toStdString();
    }
}

TEST_F(OptionsDialogTest, CarriesTheToolTipsAndCaptions)
{
    open(true);
    const std::pair<const char *, QString> tips[] = {
        {"txtIP", u"TCP/IP Address Of VEQ Server Computer"_s},
        {"txtIpPort", u"IP Port used to by VEQ Server Module"_s},
        {"txtPassword", u"Password to log into VEQ Server Module"_s},
        {"cmdOk", u"Accept current settings"_s},
        {"cmdCancel", u"Abort any changes and exit"_s},
    };
    // Each tip must appear both as the tooltip and as the accessible description.
    for (const auto &[name, tip] : tips) {
        QWidget *w = child<QWidget>(name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->toolTip(), tip) << name;
        EXPECT_EQ(w->accessibleDescription(), tip) << name;
    }
    EXPECT_EQ(child<QPushButton>("cmdOk")->text(), u"&Ok"_s);
    EXPECT_EQ(child<QPushButton>("cmdCancel")->text(), u"&Cancel"_s);
    // 15 characters is the length of a full dotted address such as 255.255.255.255.
    EXPECT_EQ(child<QLineEdit>("txtIP")->maxLength(), 15);
}

TEST_F(OptionsDialogTest, OkWithABadValueKeepsItOpenAndAGoodOneClosesIt)
{
    // In file mode the refresh box edits iRefreshRate, which accepts values from 1 to 32500, as
    // the message says.
    v.bTCPMode = false;
    runWhile(dialog, [&] {
        auto *refresh = child<QLineEdit>("txtRefreshRate");
        auto *ok = child<QPushButton>("cmdOk");
        typeInto(refresh, u"0"_s);
        // OK with 0 must give exactly one message, keep the dialog open and leave iRefreshRate at
        // 250, so a refused value writes nothing to Variables.
        QTest::mouseClick(ok, Qt::LeftButton);
        ASSERT_EQ(op.messages.size(), 1u);
        EXPECT_EQ(op.messages[0].text, u"Please enter a value between 1 and 32500"_s);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(v.iRefreshRate, 250);
        typeInto(refresh, u"500"_s);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    // Still one message, so the accepted 500 added none. The expected iTimeOutCount of 100 is 50 ×
    // 1000 / 500: the timeout in seconds over the new rate in milliseconds. The main form's poll
    // timer takes the 500 ms interval.
    EXPECT_EQ(op.messages.size(), 1u);
    EXPECT_FALSE(form.visible);
    EXPECT_EQ(v.iRefreshRate, 500);
    EXPECT_EQ(v.iTimeOutCount, 100);
    EXPECT_EQ(main.pollTimer.intervalMs, 500);
}

TEST_F(OptionsDialogTest, EscapeAndTheCloseButtonCancel)
{
    v.bTCPMode = true;
    runWhile(dialog, [&] {
        typeInto(child<QLineEdit>("txtRefreshRate"), u"99"_s);
        // Escape on the dialog cancels. The typed 99 never reaches iIPPollPeriod, which is what
        // the refresh box edits in TCP/IP mode, and no message appears.
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_FALSE(form.visible);
    EXPECT_EQ(v.iIPPollPeriod, 1);
    EXPECT_TRUE(op.messages.empty());

    // The second run makes no call to open(), so the box showing 1 again proves that each modal
    // run reloads the form from v. close() then cancels like Escape and leaves the password as it
    // was.
    runWhile(dialog, [&] {
        EXPECT_EQ(child<QLineEdit>("txtRefreshRate")->text(), u"1"_s) << "refilled on opening";
        typeInto(child<QLineEdit>("txtPassword"), u"typed"_s);
        dialog.close();
    });
    EXPECT_FALSE(form.visible);
    EXPECT_EQ(v.sIPPassword, u"old"_s);
}

// Return in a box presses OK, as in every other dialog.
TEST_F(OptionsDialogTest, ReturnPressesOk)
{
    v.bTCPMode = true;
    runWhile(dialog, [&] {
        auto *poll = child<QLineEdit>("txtRefreshRate");
        // In TCP/IP mode, Return in the poll box accepts 7 into iIPPollPeriod with no message.
        typeInto(poll, u"7"_s);
        QTest::keyClick(poll, Qt::Key_Return);
    });
    EXPECT_FALSE(form.visible);
    EXPECT_EQ(v.iIPPollPeriod, 7);
    EXPECT_TRUE(op.messages.empty());
}

TEST_F(OptionsDialogTest, AddressBoxDropsWhatIsNoDigitOrFullStop)
{
    open(true);
    // The dialog is shown but not run, so the test drives the boxes directly and must reject the
    // dialog itself at the end.
    dialog.show();
    auto *ip = child<QLineEdit>("txtIP");
    // Letters and the space are dropped as they are typed, leaving 192.168. form.txtIP follows
    // every change to the box, Backspace included.
    typeInto(ip, u"1a9 2.x168"_s);
    EXPECT_EQ(ip->text(), u"192.168"_s);
    EXPECT_EQ(form.txtIP, u"192.168"_s);
    QTest::keyClick(ip, Qt::Key_Backspace);
    EXPECT_EQ(ip->text(), u"192.16"_s);
    EXPECT_EQ(form.txtIP, u"192.16"_s);
    // Other boxes take anything.
    auto *port = child<QLineEdit>("txtIpPort");
    typeInto(port, u"12ab"_s);
    EXPECT_EQ(form.txtIpPort, u"12ab"_s);

    // A refused address is put back in the box.
    QTest::mouseClick(child<QPushButton>("cmdOk"), Qt::LeftButton);
    // OK with 192.16 is refused with one message titled Data Format Error. The box goes back to
    // the address held in v, and the dialog stays open.
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].title, u"Data Format Error"_s);
    EXPECT_EQ(ip->text(), u"10.0.0.1"_s);
    EXPECT_TRUE(dialog.isVisible());
    dialog.reject();
}

TEST_F(OptionsDialogTest, HoveringALabelOrBoxShowsItsHelp)
{
    open(true);
    const std::pair<const char *, QString> rows[] = {
        {"lblIpPort", u"Enter the IP Port used by the VEQ Server Module.  The default is 1250."_s},
        {"txtIP", u"Enter the IP Address of the computer running the VEQ Server Module.  "_s},
        {"lblTimeout",
            u"Enter the Time Out period in seconds.  This is the length of time the Corvane will "
            u"wait before disconnecting from the Server Module when it fails to respond to its "
            u"polls."_s},
        {"txtPassword",
            u"If desired, enter the Password required by the Server Module for login by a "
            u"Corvane.  If no Password is entered and one is required by the Server Module, the "
            u"user will be prompted to enter the required password."_s},
    };
    auto *help = child<QLabel>("lblHelp");
    // Each hover must set both the label on screen and form.lblHelp.caption. The expected txtIP
    // text keeps its two trailing spaces.
    for (const auto &[name, text] : rows) {
        hover(child<QWidget>(name));
        EXPECT_EQ(help->text(), text) << name;
        EXPECT_EQ(form.lblHelp.caption, text) << name;
    }
    // Hovering over a box does not disturb what is being typed there.
    auto *refresh = child<QLineEdit>("txtRefreshRate");
    typeInto(refresh, u"12"_s);
    // A cursor inside the text, not at its end, is what a refill or a selection on hover would
    // disturb.
    refresh->setCursorPosition(1);
    hover(refresh);
    EXPECT_EQ(refresh->cursorPosition(), 1);
    // In TCP/IP mode the refresh box's help speaks of seconds, where the file-mode help text
    // speaks of milliseconds.
    EXPECT_TRUE(help->text().startsWith(u"Enter the Refresh Rate in seconds."_s));
}

class AboutDialogTest : public ::testing::Test
{
protected:
    template<typename T>
    T *child(const char *name)
    {
        T *w = dialog.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    Variables v;
    FakeOperator op;
    MainWindowForm main {v, op};
    // AboutForm takes Variables and the main form but no operator; construction follows the same
    // declaration order as the options fixture.
    AboutForm form {v, main};
    AboutDialog dialog {form, nullptr};
};

TEST_F(AboutDialogTest, ShowsTheLinkInForceUntilOk)
{
    v.bTCPMode = true;
    v.sIPAddress = u"192.168.1.20"_s;
    // createPanel is called for 1, 2 and 3, and the label below is then expected to count 4
    // outputs.
    for (int p = 1; p < 4; ++p)
        main.createPanel(p);
    v.iIPPollPeriod = 5;
    v.iIPTimeOut = 30;
    runWhile(dialog, [&] {
        EXPECT_EQ(dialog.windowTitle(), u"VEQ Orbisel Information"_s);
        EXPECT_EQ(child<QLabel>("lblServerLocation")->text(), u"192.168.1.20"_s);
        EXPECT_EQ(child<QLabel>("lblOutputControlled")->text(),
            u"Number of outputs controlled/monitored - 4"_s);
        // In TCP/IP mode the rate and the timeout come from iIPPollPeriod and iIPTimeOut, shown in
        // seconds.
        EXPECT_EQ(child<QLabel>("lblRate")->text(), u"5 Seconds"_s);
        EXPECT_EQ(child<QLabel>("LblTimeOut")->text(), u"30 Seconds"_s);
        EXPECT_EQ(
            child<QLabel>("lblVersionInfo")->text(), u"VEQ Orbisel\nVersion 3.14 - 01/22/2010"_s);
        EXPECT_EQ(child<QGroupBox>("frmVersionInfo")->title(), u"Version Information"_s);
        EXPECT_EQ(child<QGroupBox>("frmSetupInfo")->title(), u"Setup Information"_s);
        EXPECT_EQ(child<QLabel>("lblVEQtitle")->text(), u"VEQ"_s);
        // Clicking cmdAboutquit must end run(), which runWhile then checks along with the form's
        // visible flag.
        QTest::mouseClick(child<QPushButton>("cmdAboutquit"), Qt::LeftButton);
    });
    EXPECT_FALSE(form.visible);

    // Escape closes it as well; each opening refills it.
    v.bTCPMode = false;
    v.sServerPath = u"/srv/router/"_s;
    // There is no onActivate call between the two runs. The file location and the millisecond rate
    // prove the dialog refills from v each time it runs, and the location adds *.ndf to
    // sServerPath.
    runWhile(dialog, [&] {
        EXPECT_EQ(child<QLabel>("lblServerLocation")->text(), u"/srv/router/*.ndf"_s);
        EXPECT_EQ(child<QLabel>("lblRate")->text(), u"100 Milliseconds"_s);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_FALSE(form.visible);
}

TEST_F(AboutDialogTest, DrawsItsPicture)
{
    // Rendering alone builds the picture label; the dialog is never shown here.
    dialog.render();
    auto *image = child<QLabel>("Image1");
    ASSERT_NE(image, nullptr);
    const Twips t(&dialog);
    // The label's geometry must be the form's Image1 rectangle converted from twips, and the
    // pixmap must match that size exactly.
    EXPECT_EQ(image->geometry(),
        t.toPixels(form.Image1.left, form.Image1.top, form.Image1.width, form.Image1.height));
    const QImage picture = image->pixmap().toImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), image->size());
    // Every second pixel in each direction is sampled, a quarter of all pixels. More than 4
    // distinct colours counts as a picture rather than a fill.
    QSet<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2)
            colours.insert(picture.pixel(x, y));
    EXPECT_GT(colours.size(), 4) << "a picture, not a blank";
    // The centre pixel must not be fully transparent.
    EXPECT_GT(qAlpha(picture.pixel(picture.width() / 2, picture.height() / 2)), 0);
}

} // namespace
