/*
 * Checks the command files a take is written to and withdrawn from, each case in a temporary
 * server directory. writeTakeCommand picks the file and byte layout from the numbers, and
 * withdrawTakeCommand reports what it found. The race fixture installs a hook that runs while a
 * withdrawal holds the file aside. That hook lets the tests act as the server, or as another
 * panel, inside that window. The TakeTest cases drive the same writes from a panel through
 * FileLinkFixture and read the file that results.
 */
#include "filelink/CommandFile.h"

#include "support/FileLinkFixture.h"

// Acts as the server or another panel in the moment a withdrawal holds the file aside.
class CommandFileRace : public ::testing::Test
{
protected:
    // The hook is kept in a static slot that withdrawTakeCommand consults. TearDown clears it, so
    // a later test never runs a lambda whose captured locals are gone.
    void whileAside(std::function<void(const QString &)> hook)
    {
        CommandFileTestHook::whileAside() = std::move(hook);
    }
    void TearDown() override { CommandFileTestHook::whileAside() = nullptr; }
};

namespace {

TEST(CommandFile, BytesAndFileNames)
{
    struct Case
    {
        int input;
        int output;
        const char *file;
        const char *hex;
    };
    // When both numbers are below 256, each is one byte in xpt00001.wcf. Otherwise each is two
    // bytes, low byte first, in xpt00002.wcf. So 300 (0x012C) becomes "2c01", and 256 then 1
    // becomes "0001" "0100".
    const Case cases[] = {
        {255, 255, "xpt00001.wcf", "ffff"},
        {3, 7, "xpt00001.wcf", "0307"},
        {256, 1, "xpt00002.wcf", "00010100"},
        {3, 300, "xpt00002.wcf", "03002c01"},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(writeTakeCommand(dir.path() + u'/', c.input, c.output));
        QFile f(QDir(dir.path()).filePath(QString::fromLatin1(c.file)));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.file;
        EXPECT_EQ(f.readAll().toHex(), QByteArray(c.hex)) << c.input << " -> " << c.output;
        // Exactly one file must be left, so writing leaves no temporary file behind in the server
        // directory.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    }
}

TEST(CommandFile, AnEarlierTakeIsOverwritten)
{
    QTemporaryDir dir;
    // Stale bytes in the same file must be replaced whole by the new take, not appended to.
    TestSwitcher::write(dir.path(), QStringLiteral("xpt00001.wcf"), QByteArray::fromHex("0102"));
    ASSERT_TRUE(writeTakeCommand(dir.path(), 9, 8));
    QFile f(QDir(dir.path()).filePath(QStringLiteral("xpt00001.wcf")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toHex(), QByteArray("0908"));
}

// A take on each command file; the takes input + 1 and input + 2 go to the same file.
struct Take
{
    const char *file;
    int input;
    int output;
};
const Take kTakes[] = {{"xpt00001.wcf", 3, 7}, {"xpt00002.wcf", 300, 2}};

// Every file in the directory, hidden ones included.
QStringList filesIn(const QTemporaryDir &dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What lies in the command file when a take is withdrawn.
enum class Before { Nothing, ThisTake, OtherTake };

const char *describe(Before before)
{
    switch (before) {
    case Before::Nothing:
        return "no file";
    case Before::ThisTake:
        return "this take";
    case Before::OtherTake:
        return "another take";
    }
    // Reached only for a value outside the three enumerators. It keeps every path returning a
    // string.
    return "";
}

TEST(CommandFileWithdrawal, WhatBecomesOfTheFile)
{
    struct Case
    {
        Before before;
        Withdrawal result;
        bool fileStays;
    };
    // No file means the server already took the command (PickedUp). The same take is removed
    // (Withdrawn). A different take in the file is left untouched, byte for byte (OtherTake).
    const Case cases[] = {
        {Before::Nothing, Withdrawal::PickedUp, false},
        {Before::ThisTake, Withdrawal::Withdrawn, false},
        {Before::OtherTake, Withdrawal::OtherTake, true},
    };
    for (const Take &t : kTakes) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << t.file << ", " << describe(c.before));
            QTemporaryDir dir;
            const QString path = dir.path() + u'/';
            const QString file = QDir(dir.path()).filePath(QString::fromLatin1(t.file));
            if (c.before != Before::Nothing) {
                // The comparison adds 1 only for OtherTake, so a different input is written to the
                // same file as the take being withdrawn.
                ASSERT_TRUE(
                    writeTakeCommand(path, t.input + (c.before == Before::OtherTake), t.output));
            }
            // Read before withdrawing, empty when there is no file, so the OtherTake case can
            // prove the bytes were not changed.
            const QByteArray before = contents(file);

            EXPECT_EQ(withdrawTakeCommand(path, t.input, t.output), c.result);
            if (c.fileStays) {
                EXPECT_EQ(filesIn(dir), QStringList {QString::fromLatin1(t.file)});
                EXPECT_EQ(contents(file).toHex(), before.toHex());
            } else {
                EXPECT_EQ(filesIn(dir), QStringList());
            }
        }
    }
}

TEST(CommandFileWithdrawal, FailsWithoutTheServerDirectory)
{
    QTemporaryDir dir;
    // Any directory under the missing "gone" directory cannot be reached, so the result is Failed
    // rather than PickedUp.
    EXPECT_EQ(withdrawTakeCommand(dir.path() + QStringLiteral("/gone/"), 3, 7), Withdrawal::Failed);
}

TEST_F(CommandFileRace, TheServerFindsNothingWhileTheFileIsAside)
{
    for (const Take &t : kTakes) {
        SCOPED_TRACE(t.file);
        QTemporaryDir dir;
        const QString path = dir.path() + u'/';
        const QString file = QDir(dir.path()).filePath(QString::fromLatin1(t.file));
        ASSERT_TRUE(writeTakeCommand(path, t.input, t.output));
        QString aside;
        QByteArray served;
        // Stands in for the server polling in the window. The take was moved aside, so the open
        // fails and `served` stays null.
        whileAside([&](const QString &asidePath) {
            aside = asidePath;
            // The server's pick-up: it reads the command file and deletes it.
            QFile f(file);
            if (f.open(QIODevice::ReadOnly)) {
                served = f.readAll();
                f.remove();
            }
        });

        EXPECT_EQ(withdrawTakeCommand(path, t.input, t.output), Withdrawal::Withdrawn);
        EXPECT_TRUE(served.isNull()) << "the server carried out a withdrawn take";
        // The aside name lies in the same directory, starts with a dot and lacks the .wcf ending,
        // so a server looking for command files does not match it.
        const QFileInfo held(aside);
        EXPECT_EQ(held.absolutePath(), QFileInfo(file).absolutePath());
        EXPECT_TRUE(held.fileName().startsWith(u'.')) << aside.toStdString();
        EXPECT_FALSE(held.fileName().endsWith(QStringLiteral(".wcf"))) << aside.toStdString();
        EXPECT_EQ(filesIn(dir), QStringList());
    }
}

TEST_F(CommandFileRace, ANewerTakeWrittenMeanwhileIsKept)
{
    const std::pair<Before, Withdrawal> cases[] = {
        {Before::ThisTake, Withdrawal::Withdrawn},
        {Before::OtherTake, Withdrawal::OtherTake},
    };
    for (const Take &t : kTakes) {
        for (const auto &[before, result] : cases) {
            SCOPED_TRACE(testing::Message() << t.file << ", " << describe(before));
            QTemporaryDir dir;
            const QString path = dir.path() + u'/';
            const QString file = QDir(dir.path()).filePath(QString::fromLatin1(t.file));
            ASSERT_TRUE(writeTakeCommand(path, t.input + (before == Before::OtherTake), t.output));
            QByteArray newer;
            // Another panel writes input + 2 to the same file while the original is aside. The
            // withdrawal must neither delete it nor put the old bytes back over it.
            whileAside([&](const QString &) {
                // Another panel's take on the same file.
                if (writeTakeCommand(path, t.input + 2, t.output))
                    newer = contents(file);
            });

            EXPECT_EQ(withdrawTakeCommand(path, t.input, t.output), result);
            EXPECT_FALSE(newer.isEmpty()) << "the newer take was never written";
            EXPECT_EQ(filesIn(dir), QStringList {QString::fromLatin1(t.file)});
            EXPECT_EQ(contents(file).toHex(), newer.toHex());
        }
    }
}

class TakeTest : public FileLinkFixture
{ };

TEST_F(TakeTest, TakeWritesTheCommandOnlyWhenArmedAndChanged)
{
    // Four sources and two outputs, with output 0 routed to source 1 and output 1 to source 2, so
    // panel 0 shows SRC 2 in use.
    TestSwitcher s = TestSwitcher::simple(4, 2);
    s.routes = {{1}, {2}};
    s.writeTo(dir.path());
    makePanels({0, 1});
    ASSERT_TRUE(form.session.fileLink()->readServerFiles());

    // The stand-by source is the routed one: nothing to take.
    take(0);
    EXPECT_TRUE(read(QStringLiteral("xpt00001.wcf")).isNull());

    choose(0, QStringLiteral("SRC 4   "));
    EXPECT_EQ(panel(0).standByLabel.caption, QStringLiteral("SRC 4   "));
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("SRC 2   "));
    // A click that no key or mouse press on TAKE started is not the operator's.
    form.board.onTakeClicked(0);
    EXPECT_TRUE(read(QStringLiteral("xpt00001.wcf")).isNull());
    take(0);
    // SRC 4 is source index 3 and panel 0 drives output 0, both below 256, so the two single bytes
    // go to xpt00001.wcf.
    EXPECT_EQ(read(QStringLiteral("xpt00001.wcf")).toHex(), QByteArray("0300"));
    EXPECT_FALSE(panel(0).sourceList.visible) << "TAKE closes the open list";
    EXPECT_TRUE(panel(0).standByLabel.visible);
    EXPECT_EQ(panel(0).inUseLabel.caption, QStringLiteral("SRC 2   "))
        << "the in-use source changes only when the server reports it";
    EXPECT_TRUE(op.messages.empty());
}

TEST_F(TakeTest, OffRoutesTheLastSource)
{
    TestSwitcher s = TestSwitcher::simple(4, 1);
    s.type = 1301;
    s.writeTo(dir.path());
    makePanels({0});
    ASSERT_TRUE(form.session.fileLink()->readServerFiles());
    // Switcher type 1301 adds the OFF entry after the four sources.
    ASSERT_EQ(panel(0).sourceList.items.last(), QStringLiteral("- OFF -"));
    choose(0, QStringLiteral("- OFF -"));
    EXPECT_EQ(panel(0).standByLabel.caption, QStringLiteral("- OFF -"));
    take(0);
    // OFF is taken as index 4, one past the four real sources.
    EXPECT_EQ(read(QStringLiteral("xpt00001.wcf")).toHex(), QByteArray("0400"));
}

TEST_F(TakeTest, AMissingServerDirectoryIsReported)
{
    TestSwitcher s = TestSwitcher::simple(4, 1);
    s.writeTo(dir.path());
    makePanels({0});
    ASSERT_TRUE(form.session.fileLink()->readServerFiles());
    choose(0, QStringLiteral("SRC 3   "));
    v.sServerPath = dir.path() + QStringLiteral("/gone/");
    take(0);
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text, QStringLiteral("Error Sending Crosspoint Command To Server!"));
    EXPECT_EQ(op.messages[0].title, QStringLiteral("Command Error"));
    EXPECT_EQ(op.messages[0].icon, Operator::Icon::Critical);
    // Reporting the failure must not create the missing directory.
    EXPECT_FALSE(QDir(dir.path() + QStringLiteral("/gone")).exists());
}

} // namespace
