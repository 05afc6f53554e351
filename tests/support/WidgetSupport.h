#pragma once

// Helpers for tests that work real windows and real processes.

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <gtest/gtest.h>

// The child widget of that object name; a test failure when there is none.
template<typename T>
T *child(const QObject *parent, const char *name)
{
    T *w = parent->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Acts once the current step has returned, so that a window the action opens is met by the
// next step rather than inside this one.
inline void later(std::function<void()> act)
{
    QTimer::singleShot(0, qApp, std::move(act));
}

// Lets events through until the condition holds or the time is up.
inline bool waitFor(const std::function<bool()> &condition, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired())
        QTest::qWait(20);
    return condition();
}

// The port the emulator started with "--tcp 0" listens on, once it says so (and `ready` holds);
// empty after 10 s. What it printed meanwhile is added to `out`.
inline QString emulatorPort(
    QProcess &sim, QByteArray &out, const std::function<bool()> &ready = [] { return true; })
{
    QString port;
    const QRegularExpression listening(QStringLiteral("127\\.0\\.0\\.1:(\\d+)"));
    waitFor(
        [&] {
            out += sim.readAllStandardOutput();
            const auto m = listening.match(QString::fromUtf8(out));
            port = m.hasMatch() ? m.captured(1) : QString();
            return !port.isEmpty() && ready();
        },
        10000);
    return ready() ? port : QString();
}
