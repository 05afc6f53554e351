#pragma once

#include "TcpLinkFixture.h"
#include "panel/MainWindowForm.h"

#include <QString>

#include <vector>

// A panel whose clock the test moves, and what its takes look like.
template<typename Base>
class Clocked : public Base
{
protected:
    Clocked()
    {
        this->form.takes.clockMs = [this] {
            return now;
        };
    }
    bool pending(int p) const
    {
        const DisplayPanel &c = this->panel(p);
        return c.takeButton.down && c.standByLabel.backColor != kPanelBackColor;
    }
    bool notTaken(int p) const
    {
        return this->panel(p).standByHeading.caption == QStringLiteral("NOT TAKEN");
    }
    std::vector<TakeTracker::Record> records() const
    {
        const auto &r = this->form.takes.tracker.records();
        return {r.begin(), r.end()};
    }
    qint64 now = 1000;
};

// A panel on MON (destination 2, on tape) of a scripted Server Module, polled every second; a
// take waits three polls for its confirmation.
class ClockedTcp : public Clocked<TcpLinkTest>
{
protected:
    void SetUp() override
    {
        this->connectPanels({2});
        this->v.iIPPollPeriod = 1;
        this->v.iIPTimeOut = 3;
        this->linkUp();
    }
};
