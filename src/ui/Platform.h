#pragma once

#include <QByteArray>
#include <QStringView>
#include <QtGlobal>

// The windowing system the panel runs on.
namespace Platform {

// The platform to ask Qt for, given the one the user chose (QT_QPA_PLATFORM) and the Wayland
// and X11 displays of the session; empty leaves the choice to Qt. Wayland keeps no window on
// top and tells no program where its window is, so where the session offers X11 as well
// (XWayland) the panel runs on X11, and on Wayland should X11 not come up after all.
inline QByteArray preferred(
    const QByteArray &chosen, const QByteArray &waylandDisplay, const QByteArray &x11Display)
{
    if (!chosen.isEmpty() || waylandDisplay.isEmpty() || x11Display.isEmpty())
        return {};
    return QByteArrayLiteral("xcb;wayland");
}

// Called before the application object is built.
inline void choose()
{
    const QByteArray platform
        = preferred(qgetenv("QT_QPA_PLATFORM"), qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY"));
    if (!platform.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
}

// Qt's Wayland platforms: "wayland", "wayland-egl" and the like.
inline bool isWayland(QStringView platformName)
{
    return platformName.startsWith(u"wayland");
}

} // namespace Platform
