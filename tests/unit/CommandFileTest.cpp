#include "filelink/CommandFile.h"

#include "support/FileLinkFixture.h"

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
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    }
}

TEST(CommandFile, AnEarlierTakeIsOverwritten)
{
    QTemporaryDir dir;
    TestSwitcher::write(dir.path(), QStringLiteral("xpt00001.wcf"), QByteArray::fromHex("0102"));
    ASSERT_TRUE(writeTakeCommand(dir.path(), 9, 8));
    QFile f(QDir(dir.path()).filePath(QStringLiteral("xpt00001.wcf")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toHex(), QByteArray("0908"));
}

class TakeTest : public FileLinkFixture
{ };

TEST_F(TakeTest, TakeWritesTheCommandOnlyWhenArmedAndChanged)
{
    TestSwitcher s = TestSwitcher::simple(4, 2);
    s.routes = {{1}, {2}};
    s.writeTo(dir.path());
    makePanels({0, 1});
    ASSERT_TRUE(form.files.Read_Server_Files());

    // The stand-by source is the routed one: nothing to take.
    take(0);
    EXPECT_TRUE(read(QStringLiteral("xpt00001.wcf")).isNull());

    choose(0, QStringLiteral("SRC 4   "));
    EXPECT_EQ(panel(0).lblPreset.caption, QStringLiteral("SRC 4   "));
    EXPECT_EQ(panel(0).lblCurrentInput.caption, QStringLiteral("SRC 2   "));
    // A click that no key or mouse press on TAKE started is not the operator's.
    form.cmdTake_Click(0);
    EXPECT_TRUE(read(QStringLiteral("xpt00001.wcf")).isNull());
    take(0);
    EXPECT_EQ(read(QStringLiteral("xpt00001.wcf")).toHex(), QByteArray("0300"));
    EXPECT_FALSE(panel(0).cmboSourceSelect.visible) << "TAKE closes the open list";
    EXPECT_TRUE(panel(0).lblPreset.visible);
    EXPECT_EQ(panel(0).lblCurrentInput.caption, QStringLiteral("SRC 2   "))
        << "the in-use source changes only when the server reports it";
    EXPECT_TRUE(op.messages.empty());
}

TEST_F(TakeTest, OffRoutesTheLastSource)
{
    TestSwitcher s = TestSwitcher::simple(4, 1);
    s.type = 1301;
    s.writeTo(dir.path());
    makePanels({0});
    ASSERT_TRUE(form.files.Read_Server_Files());
    ASSERT_EQ(panel(0).cmboSourceSelect.items.last(), QStringLiteral("- OFF -"));
    choose(0, QStringLiteral("- OFF -"));
    EXPECT_EQ(panel(0).lblPreset.caption, QStringLiteral("- OFF -"));
    take(0);
    EXPECT_EQ(read(QStringLiteral("xpt00001.wcf")).toHex(), QByteArray("0400"));
}

TEST_F(TakeTest, AMissingServerDirectoryIsReported)
{
    TestSwitcher s = TestSwitcher::simple(4, 1);
    s.writeTo(dir.path());
    makePanels({0});
    ASSERT_TRUE(form.files.Read_Server_Files());
    choose(0, QStringLiteral("SRC 3   "));
    v.sServerPath = dir.path() + QStringLiteral("/gone/");
    take(0);
    ASSERT_EQ(op.messages.size(), 1u);
    EXPECT_EQ(op.messages[0].text, QStringLiteral("Error Sending Crosspoint Command To Server!"));
    EXPECT_EQ(op.messages[0].title, QStringLiteral("Command Error"));
    EXPECT_EQ(op.messages[0].icon, Operator::Icon::Critical);
    EXPECT_FALSE(QDir(dir.path() + QStringLiteral("/gone")).exists());
}

} // namespace
