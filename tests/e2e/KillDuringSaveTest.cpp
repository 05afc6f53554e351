// Kills a process at random moments while it saves the configuration, and checks after every
// kill that vazodado.ini is whole: byte for byte one of the two configurations the process
// was saving, loadable, and readable and writable by its owner only.
//
// Its own executable without a QApplication, so that the process it forks is a plain copy of
// a single thread.

#include "model/ConfigFile.h"
#include "model/Variables.h"
#include "panel/MainWindowForm.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <memory>
#include <random>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kKills = 500;

// A configuration as the program holds it: the store and the main window's form.
struct Panel
{
    Panel(const QString &home)
    {
        v.sAppPath = home + u'/';
        op.v = &v;
        form.createPanel(1);
    }
    Variables v;
    FakeOperator op;
    MainWindowForm form {v, op};
};

// What the child tells the parent through shared memory: the child is inside saveConfig
// while inSave is set.
struct Progress
{
    std::atomic<int> ready;
    std::atomic<int> inSave;
    std::atomic<long> saves;
};

class KillDuringSave : public ProgramDirFixture
{
protected:
    // A configuration loaded from the INI text, held to be saved into the test's directory.
    std::unique_ptr<Panel> loaded(const QByteArray &ini)
    {
        QTemporaryDir scratch;
        auto panel = std::make_unique<Panel>(scratch.path());
        QFile f(configFilePath(panel->v));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ini);
        f.close();
        EXPECT_TRUE(panel->form.loadSettings());
        panel->v.bFilesRead = true;
        panel->v.sAppPath = dir.path() + u'/';
        return panel;
    }

    // The names in the directory other than the configuration itself.
    QStringList leftovers() const
    {
        QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QStringLiteral("vazodado.ini"));
        return names;
    }

    // The configuration as it is now must be one of the two, whole, and load.
    void expectWhole(const QByteArray &a, const QByteArray &b, int kill)
    {
        const QByteArray now = readIni();
        ASSERT_TRUE(now == a || now == b)
            << "kill " << kill << " left " << now.size() << " bytes:\n"
            << now.toStdString();
        struct stat st = {};
        ASSERT_EQ(::stat(QFile::encodeName(iniPath()).constData(), &st), 0);
        ASSERT_EQ(st.st_mode & 0777, 0600u) << "kill " << kill;
        Panel check(dir.path());
        ASSERT_TRUE(check.form.loadSettings()) << "kill " << kill;
        ASSERT_EQ(check.v.bTCPMode, now == b) << "kill " << kill;
        ASSERT_FALSE(QFile::exists(badConfigFilePath(check.v))) << "kill " << kill;
    }
};

TEST_F(KillDuringSave, TheFileIsAlwaysTheOldOrTheNewConfiguration)
{
    // Two configurations of different lengths and contents.
    const std::unique_ptr<Panel> first = loaded(sampleIni());
    QByteArray other = iniWith(sampleIni(), "SETUP", "TCP/IP Mode", "Yes");
    other = iniWith(other, "SERVER", "Server path", "/srv/" + QByteArray(300, 'r') + '/');
    other = iniWith(other, "SECURITY", "User Name", "the operator of the second studio");
    other = iniWith(other, "WINDOW POSITION", "Width", "12000");
    const std::unique_ptr<Panel> second = loaded(other);

    ASSERT_TRUE(second->form.saveSettings());
    const QByteArray b = readIni();
    // How long one save takes here, to spread the kills over a few saves.
    QElapsedTimer timer;
    timer.start();
    constexpr int kTimed = 20;
    for (int i = 0; i < kTimed; ++i)
        ASSERT_TRUE(first->form.saveSettings());
    const qint64 saveUs = std::max<qint64>(timer.nsecsElapsed() / 1000 / kTimed, 1);
    const QByteArray a = readIni();
    ASSERT_NE(a, b);
    ASSERT_EQ(leftovers(), QStringList());

    auto *progress = static_cast<Progress *>(::mmap(
        nullptr, sizeof(Progress), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(progress, MAP_FAILED);
    new (progress) Progress {};

    std::mt19937 random(std::random_device {}());
    // From at once to about two saves in: the first save the child makes replaces the
    // configuration on disk with the other one, so kills land before, inside and after it.
    const qint64 spreadUs = std::clamp<qint64>(2 * saveUs, 200, 20000);
    std::uniform_int_distribution<qint64> delayUs(0, spreadUs);

    int midSave = 0;
    int tempLeft = 0;
    int keptOld = 0;
    int tookNew = 0;
    const QDeadlineTimer budget(std::chrono::seconds(20));
    for (int kill = 0; kill < kKills; ++kill) {
        const bool onDiskIsFirst = readIni() == a;
        progress->ready = 0;
        progress->inSave = 0;
        progress->saves = 0;
        // A forked child goes on from its parent's random state, and temporary files take
        // their names from it: move on, so that no two children draw the same names and a
        // killed child's leftovers never stand in the way of the next child's.
        QRandomGenerator::global()->discard(4096);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            progress->ready = 1;
            // Saves the configuration that is not on disk, then the other, and so on.
            for (bool saveFirst = !onDiskIsFirst;; saveFirst = !saveFirst) {
                const Panel &panel = saveFirst ? *first : *second;
                progress->inSave = 1;
                const bool saved = saveConfig(panel.v, panel.form.windowSettings());
                progress->inSave = 0;
                if (!saved)
                    ::_exit(3);
                ++progress->saves;
            }
        }
        while (progress->ready == 0)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status))
            << "the saving process ended by itself, status " << status << " at kill " << kill;
        if (progress->inSave)
            ++midSave;

        expectWhole(a, b, kill);
        if ((readIni() == a) == onDiskIsFirst)
            ++keptOld;
        else
            ++tookNew;
        const QStringList left = leftovers();
        if (left.size() > tempLeft) {
            ++tempLeft;
            // Leftovers of a killed save are the save's own temporary files, nothing else,
            // and no one else can read them either.
            for (const QString &name : left) {
                ASSERT_TRUE(name.startsWith(QStringLiteral("vazodado.ini."))) << name.toStdString();
                struct stat st = {};
                ASSERT_EQ(::stat(QFile::encodeName(path(name)).constData(), &st), 0);
                ASSERT_EQ(st.st_mode & 0777, 0600u) << name.toStdString();
            }
        }
        ASSERT_FALSE(budget.hasExpired()) << "too slow: " << kill << " kills in 20 s";
    }
    ::munmap(progress, sizeof(Progress));

    std::cout << "[          ] " << kKills << " kills over 0 to " << spreadUs
              << " us (one save takes about " << saveUs << " us): " << midSave
              << " inside saveConfig, " << tempLeft << " leaving a temporary file behind; "
              << keptOld << " left the old configuration, " << tookNew << " the new one\n";
    // The kills must land inside saves, and on both sides of the moment the new
    // configuration replaces the old, or the test proves little.
    EXPECT_GE(midSave, kKills / 4);
    EXPECT_GE(keptOld, kKills / 20);
    EXPECT_GE(tookNew, kKills / 20);

    // Whatever a killed save left behind does not stand in the way of the next save and load.
    ASSERT_TRUE(second->form.saveSettings());
    EXPECT_EQ(readIni(), b);
    ASSERT_TRUE(first->form.saveSettings());
    EXPECT_EQ(readIni(), a);
    expectWhole(a, b, kKills);
}

// A temporary file of the same family as the ones a killed save leaves, even one that is
// not writable or has the configuration's own next name, does not stop a save.
TEST_F(KillDuringSave, StaleTemporaryFilesDoNotBlockTheNextSave)
{
    const std::unique_ptr<Panel> panel = loaded(sampleIni());
    for (const char *name : {"vazodado.ini.abcdef", "vazodado.ini.tmp", "vazodado.ini.bak"}) {
        QFile stale(path(QString::fromLatin1(name)));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("[SETUP]\nTCP/IP Mode=garbage");
        stale.close();
        stale.setPermissions(QFileDevice::ReadOwner);
    }
    ASSERT_TRUE(panel->form.saveSettings());
    const QByteArray saved = readIni();
    Panel check(dir.path());
    EXPECT_TRUE(check.form.loadSettings());
    EXPECT_FALSE(check.v.bTCPMode);
    EXPECT_TRUE(saved.contains("Server path=/srv/router/"));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
