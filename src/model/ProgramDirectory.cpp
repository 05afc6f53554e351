/*
 * One lookup per call; an unset ORBISEL_HOME reads as empty, so both fall through.
 */
#include "ProgramDirectory.h"

#include <QCoreApplication>

QString programDirectory()
{
    const QString home = qEnvironmentVariable("ORBISEL_HOME");
    if (!home.isEmpty())
        return home;
    return QCoreApplication::applicationDirPath();
}
