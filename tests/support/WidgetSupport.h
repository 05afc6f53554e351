#pragma once

// Helpers for tests that work real windows and real processes.

#include <QApplication>
#include <QDeadlineTimer>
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
