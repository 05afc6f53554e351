// The faces of the TAKE button: the arrow, and the padlock of a locked panel.

#include "PanelWidget.h"

#include <QCoreApplication>
#include <QIcon>
#include <QPainter>
#include <QPolygon>

namespace {

// A button face, 25 x 24 pixels at 96 dpi, drawn `scale` times as large.
template<typename Draw>
QPixmap buttonFace(int scale, Draw draw)
{
    QPixmap pm(25 * scale, 24 * scale);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    draw(p);
    return pm;
}

} // namespace

QPixmap takeButtonFace(int scale)
{
    return buttonFace(scale, [](QPainter &p) {
        // A red arrow pointing right into a bar: the stand-by source goes on air.
        p.setPen(QPen(QColor(96, 0, 0), 1));
        p.setBrush(QColor(220, 30, 30));
        const QPolygon arrow({QPoint(3, 8), QPoint(12, 8), QPoint(12, 3), QPoint(20, 12),
            QPoint(12, 21), QPoint(12, 16), QPoint(3, 16)});
        p.drawPolygon(arrow);
        p.setBrush(QColor(40, 40, 40));
        p.drawRect(21, 3, 2, 18);
    });
}

QPixmap lockedButtonFace(int scale)
{
    return buttonFace(scale, [](QPainter &p) {
        // A dark red padlock: the shackle, then the body with its keyhole.
        p.setPen(QPen(QColor(96, 0, 0), 2.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(8, 3, 9, 12), 4.5, 4.5);
        p.setPen(QPen(QColor(96, 0, 0), 1));
        p.setBrush(QColor(192, 0, 0));
        p.drawRoundedRect(QRectF(5, 10, 15, 11), 1.5, 1.5);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 230, 230));
        p.drawEllipse(QRectF(11, 13, 3, 3));
        p.drawRect(QRectF(12, 15, 1, 3));
    });
}

namespace {

// A face drawn once, for the larger sizes too, so that it stays sharp on a high-resolution
// screen; the same when the button is disabled, as the padlock is. It goes with the
// application, as pixmaps must.
QIcon *makeFace(QPixmap (*draw)(int), bool sameWhenDisabled)
{
    auto *face = new QIcon;
    for (int scale : {1, 2, 3, 4}) {
        const QPixmap pm = draw(scale);
        face->addPixmap(pm);
        if (sameWhenDisabled)
            face->addPixmap(pm, QIcon::Disabled);
    }
    return face;
}

// The TAKE face of every panel, and its padlock.
const QIcon &buttonIcon(bool locked)
{
    static QIcon *take = nullptr;
    static QIcon *padlock = nullptr;
    if (!take) {
        take = makeFace(takeButtonFace, false);
        padlock = makeFace(lockedButtonFace, true);
        qAddPostRoutine([] {
            delete take;
            delete padlock;
            take = padlock = nullptr;
        });
    }
    return locked ? *padlock : *take;
}

} // namespace

const QIcon &takeButtonIcon(bool locked)
{
    return buttonIcon(locked);
}
