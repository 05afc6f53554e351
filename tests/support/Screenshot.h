#pragma once

#include <QDir>
#include <QWidget>

// Saves a picture of a widget when ORBISEL_SCREENSHOTS names a directory, so that the
// windows can be looked at as the tests leave them.
inline void screenshot(QWidget *w, const char *name)
{
    const QString dir = qEnvironmentVariable("ORBISEL_SCREENSHOTS");
    if (!dir.isEmpty())
        w->grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
}
