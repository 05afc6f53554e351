#pragma once

#include "panel/Controls.h"

#include <QColor>
#include <QFont>

// The forms' colours and fonts as Qt has them.

inline QColor toColor(quint32 rgb)
{
    return QColor::fromRgb(static_cast<QRgb>(rgb));
}

// The font of the form, `percent` percent as large; an empty family keeps the base font's, which
// the font system substitutes where the named one is missing.
inline QFont toFont(const FontSpec &wanted, const QFont &base, int percent = 100)
{
    QFont f = base;
    if (!wanted.family.isEmpty())
        f.setFamily(wanted.family);
    f.setPointSizeF(wanted.pointSize * (percent / 100.0));
    f.setBold(wanted.bold);
    return f;
}
