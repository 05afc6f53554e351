#pragma once

// Works the program's modal windows the way an operator would: each step waits for the
// window it expects to be the active modal one, then acts on it.

#include "WidgetSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>

class ModalScript
{
public:
    using Step = std::function<bool(QWidget *modal)>; // true when the step is done

    ModalScript()
    {
        m_timer.setInterval(30);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
        m_timer.start();
    }

    // A step for a modal window whose object name (or class name) is `name`.
    void expect(const char *name, std::function<void(QWidget *)> act)
    {
        m_steps.push_back([name, act](QWidget *modal) {
            if (!modal
                || (modal->objectName() != QLatin1StringView(name)
                    && QLatin1StringView(modal->metaObject()->className())
                        != QLatin1StringView(name)))
                return false;
            act(modal);
            return true;
        });
    }

    bool finished() const { return m_steps.empty(); }
    std::vector<QString> seen; // titles of the modal windows acted on, in order

private:
    void tick()
    {
        if (m_steps.empty() || m_busy)
            return;
        QWidget *modal = QApplication::activeModalWidget();
        m_busy = true;
        const QString title = modal ? modal->windowTitle() : QString();
        if (m_steps.front()(modal)) {
            seen.push_back(title);
            m_steps.pop_front();
        }
        m_busy = false;
    }

    QTimer m_timer;
    std::deque<Step> m_steps;
    bool m_busy = false;
};

// The setup screen switched to TCP/IP mode, the link options set to this machine's `port`,
// and OK on both.
inline void expectTcpSetup(ModalScript &script, const QString &port)
{
    script.expect("SetupForm", [](QWidget *w) {
        child<QRadioButton>(w, "optTCPIP")->click();
        later([w] { child<QPushButton>(w, "cmdChangeOptions")->click(); });
    });
    script.expect("LinkOptionsForm", [port](QWidget *w) {
        QLineEdit *ip = child<QLineEdit>(w, "txtIP");
        ip->selectAll();
        QTest::keyClicks(ip, QStringLiteral("127.0.0.1"));
        QLineEdit *p = child<QLineEdit>(w, "txtIpPort");
        p->selectAll();
        QTest::keyClicks(p, port);
        later([w] { child<QPushButton>(w, "cmdOk")->click(); });
    });
    script.expect(
        "SetupForm", [](QWidget *w) { later([w] { child<QPushButton>(w, "cmdOk")->click(); }); });
}
