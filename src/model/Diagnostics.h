#pragma once

#include <QLoggingCategory>

// Outside input the panel rejects: a frame dropped, a data file refused, a configuration value
// out of range. Quiet by default; a facility that wants to know why a panel ignores its server
// turns it on with QT_LOGGING_RULES="orbisel.input.info=true".
Q_DECLARE_LOGGING_CATEGORY(lcInput)
