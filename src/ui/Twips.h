#pragma once

#include <QPaintDevice>
#include <QRect>

#include <cmath>

// Window and control geometry is kept in twips (1/1440 inch); the screen works in pixels at
// its logical resolution (15 twips to the pixel at 96 dpi).
class Twips
{
public:
    explicit Twips(const QPaintDevice *device)
        : m_dpiX(device ? device->logicalDpiX() : 96), m_dpiY(device ? device->logicalDpiY() : 96)
    { }
    Twips(int dpiX, int dpiY) : m_dpiX(dpiX), m_dpiY(dpiY) { }

    // The same screen, every length drawn `percent` percent as large (a panel in large text).
    Twips scaledBy(int percent) const
    {
        Twips t = *this;
        t.m_percent = percent;
        return t;
    }

    int toPixelsX(int twips) const { return round(twips * double(m_dpiX) * factor() / 1440.0); }
    int toPixelsY(int twips) const { return round(twips * double(m_dpiY) * factor() / 1440.0); }
    int fromPixelsX(int pixels) const { return round(pixels * 1440.0 / (m_dpiX * factor())); }
    int fromPixelsY(int pixels) const { return round(pixels * 1440.0 / (m_dpiY * factor())); }
    QRect toPixels(int left, int top, int width, int height) const
    {
        return {toPixelsX(left), toPixelsY(top), toPixelsX(width), toPixelsY(height)};
    }

private:
    static int round(double x) { return static_cast<int>(std::lround(x)); }
    double factor() const { return m_percent / 100.0; }
    int m_dpiX;
    int m_dpiY;
    int m_percent = 100;
};
