/*
 * Defines the log category declared in FluminoLog.h, shown from warnings up by default.
 */
#include "FluminoLog.h"

Q_LOGGING_CATEGORY(lcFlumino, "ostrana.flumino", QtWarningMsg)
