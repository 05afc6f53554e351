#pragma once

#include <QObject>

class QWidget;

// Puts a window that is about to be shown in the middle of the modal window in front, else of its
// parent window, or of the screen while the parent is not on screen yet (the questions of the
// first run), and keeps it on screen.
void centreOnParent(QWidget *window);

// Puts a window of its own beside its parent window (right, else left), all of it on screen: the
// panel may stay on top, and would hide a window over it.
void placeBesideParent(QWidget *window);

// Puts a window in the layer above other applications' windows, or takes it out of it. A window
// on screen changes its layer as it stands (on X11 its _NET_WM_STATE_ABOVE): setting the widget's
// flags would make it anew, a flicker and a new window.
void keepAbove(QWidget *window, bool above);

// Centres the windows it watches each time they are shown.
class CentreOnShow : public QObject
{
public:
    explicit CentreOnShow(QObject *parent = nullptr) : QObject(parent) { }
    void watch(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
