/*
 * Defines the input-rejection category: warnings and above show by default, info only when
 * enabled.
 */
#include "Diagnostics.h"

Q_LOGGING_CATEGORY(lcInput, "orbisel.input", QtWarningMsg)
