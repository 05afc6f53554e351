#pragma once

#include "NdfFixture.h"
#include "TestSupport.h"
#include "filelink/FileLink.h"
#include "model/Variables.h"
#include "panel/MainWindowForm.h"
#include "tcplink/TcpLink.h"

#include <QTemporaryDir>

// A running panel in file mode over a server directory of its own.
class FileLinkFixture : public ::testing::Test
{
protected:
    // n Control panels on destination channels outputs[0], outputs[1], ...
    void makePanels(const std::vector<int> &outputs)
    {
        const int n = static_cast<int>(outputs.size());
        for (int i = 1; i < n; ++i)
            form.createPanel(i);
        for (int i = 0; i < n; ++i) {
            Panel &p = form.panels[static_cast<size_t>(i)];
            p.outputChannel = static_cast<qint16>(outputs[static_cast<size_t>(i)]);
            p.allowControl = QStringLiteral("Yes");
            p.hideInhibits = false;
        }
        v.bFirstLoad = false;
        v.sServerPath = dir.path() + u'/';
        // What the panel keeps of its own goes to a directory of its own, as in the program,
        // unless the test chose one.
        if (v.sAppPath.isEmpty())
            v.sAppPath = home.path() + u'/';
        op.v = &v;
    }

    QString serverFile(const QString &name) const { return QDir(dir.path()).filePath(name); }
    QByteArray read(const QString &name) const
    {
        QFile f(serverFile(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void remove(const QString &name) const { QFile::remove(serverFile(name)); }

    // Writes the switcher with a new change byte. Names, inhibits and status are rewritten only
    // when their content changed, and then carry a later time, as a server writes them.
    void publish(TestSwitcher &s)
    {
        ++s.change;
        TestSwitcher::write(dir.path(), QStringLiteral("lxptmap.ndf"), s.xptExtended());
        const std::pair<QString, QByteArray> files[] = {
            {QStringLiteral("lalpha.ndf"), s.alphaExtended()},
            {QStringLiteral("linhbt.ndf"), s.inhibitExtended()},
            {QStringLiteral("Status.ndf"), s.statusFile()},
        };
        for (const auto &[name, bytes] : files) {
            if (read(name) == bytes)
                continue;
            TestSwitcher::write(dir.path(), name, bytes);
            QFile f(serverFile(name));
            if (f.open(QIODevice::ReadWrite))
                f.setFileTime(QDateTime::currentDateTime().addSecs(++m_clock),
                    QFileDevice::FileModificationTime);
        }
    }

    void take(int panel)
    {
        form.board.onTakePressed(panel);
        form.board.onTakeClicked(panel);
    }
    // Chooses the listed entry with the given text on a panel.
    void choose(int panel, const QString &text)
    {
        const ComboBox &list = form.panels[static_cast<size_t>(panel)].controls.sourceList;
        const int index = static_cast<int>(list.items.indexOf(text));
        ASSERT_GE(index, 0) << text.toStdString();
        form.board.onStandByClicked(panel);
        form.board.onSourceChosen(panel, index);
    }
    const DisplayPanel &panel(int i) const { return form.panels[static_cast<size_t>(i)].controls; }
    // Panel i's record: settings, positions and source table.
    Panel &record(int i) { return form.panels[static_cast<size_t>(i)]; }
    // Each panel's output channel.
    std::vector<qint16> outputs() const
    {
        std::vector<qint16> channels;
        for (const Panel &p : form.panels)
            channels.push_back(p.outputChannel);
        return channels;
    }

    QTemporaryDir dir;
    QTemporaryDir home;
    Variables v;
    FakeOperator op;
    MainWindowForm form {v, op};

private:
    int m_clock = 0;
};
