#pragma once

#include "model/Operator.h"
#include "model/Variables.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <vector>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray &b, std::ostream *os)
{
    *os << '"' << b.toStdString() << '"';
}
QT_END_NAMESPACE

// Records every message and modal window, with what the login was shown for, and answers
// from a queue (OK when it runs dry).
class FakeOperator : public Operator
{
public:
    struct Message
    {
        QString text;
        QString title;
        Icon icon;
    };
    struct Shown
    {
        Window window;
        std::optional<Login> login; // for the login window
    };

    Variables *v = nullptr;
    std::vector<Message> messages;
    std::vector<Shown> shown;
    std::vector<Answer> answers;
    std::vector<Window> closed;
    // Runs while a window is shown, as the operator working it.
    std::function<void(Window)> whileShown;
    // Events in order: "message:<title>" or "window:<n>".
    std::vector<QString> events;

    Answer message(const QString &text, const QString &title, Icon icon, Buttons) override
    {
        messages.push_back({text, title, icon});
        events.push_back(QStringLiteral("message:") + title);
        if (answers.empty())
            return Answer::Ok;
        const Answer a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    void showModal(Window window) override
    {
        shown.push_back({window, std::nullopt});
        events.push_back(QStringLiteral("window:") + QString::number(static_cast<int>(window)));
        if (whileShown)
            whileShown(window);
    }
    // Shown as the login window. Signing in ends as the store says (the test logs in or not
    // while it is shown); choosing or changing the password as `loginAccepted` says.
    bool login(Login purpose) override
    {
        shown.push_back({Window::Login, purpose});
        events.push_back(
            QStringLiteral("window:") + QString::number(static_cast<int>(Window::Login)));
        if (whileShown)
            whileShown(Window::Login);
        return purpose == Login::SignIn && v ? v->bLoggedIn : loginAccepted;
    }
    bool loginAccepted = true;
    void closeModal(Window window) override
    {
        closed.push_back(window);
        events.push_back(QStringLiteral("close:") + QString::number(static_cast<int>(window)));
    }
    void showHelp(const QString &file) override { helpFiles.push_back(file); }
    std::vector<QString> helpFiles;
};

// A program directory of its own for each test, named by ORBISEL_HOME.
class ProgramDirFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("ORBISEL_HOME", dir.path().toLocal8Bit());
    }
    void TearDown() override { qunsetenv("ORBISEL_HOME"); }

    QString path(const QString &name) const { return dir.filePath(name); }
    QString iniPath() const { return path(QStringLiteral("vazodado.ini")); }

    void writeIni(const QByteArray &content) const
    {
        QFile f(iniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    QByteArray readIni() const
    {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

// A complete configuration in file mode; tests change single lines of it.
inline QByteArray sampleIni()
{
    return "[SETUP]\n"
           "TCP/IP Mode=No\n"
           "[SERVER]\n"
           "Server path=/srv/router/\n"
           "Refresh Rate=100\n"
           "Time Out=50\n"
           "[TCP/IP]\n"
           "IP Address=127.0.0.1\n"
           "IP Port=1250\n"
           "IP Poll Period=2\n"
           "Time Out=30\n"
           "IP Password=\n"
           "[CONFIG]\n"
           "Display=3\n"
           "Stay On Top=Yes\n"
           "[SECURITY]\n"
           "User Name=op\n"
           "Password=\n"
           "[WINDOW POSITION]\n"
           "Top=1750\n"
           "Height=6000\n"
           "Left=600\n"
           "Width=8775\n"
           "[OUTPUT1]\n"
           "Output=1\n"
           "Allow control=Yes\n"
           "Hide Inhibits=Yes\n"
           "Preset Exhchange=No\n"
           "[OUTPUT2]\n"
           "Output=2\n"
           "Allow control=No\n"
           "Hide Inhibits=No\n"
           "Preset Exhchange=Yes\n"
           "[OUTPUT3]\n"
           "Output=3\n"
           "Allow control=Yes\n"
           "Hide Inhibits=Yes\n"
           "Preset Exhchange=Yes\n";
}

// An INI text with the line "key=..." of the section replaced; a null value drops the line.
inline QByteArray iniWith(
    QByteArray ini, const QByteArray &section, const QByteArray &key, const QByteArray &value)
{
    QList<QByteArray> lines = ini.split('\n');
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        if (line.startsWith('[')) {
            inSection = line == QByteArray('[' + section + ']');
            continue;
        }
        if (inSection && line.startsWith(QByteArray(key + '='))) {
            if (value.isNull())
                lines.removeAt(i);
            else
                lines[i] = key + '=' + value;
            return lines.join('\n');
        }
    }
    ADD_FAILURE() << "no key " << key.constData() << " in section " << section.constData();
    return ini;
}
