/*
 * Defines the fisheye window's log category, showing warnings and above by default.
 */
#include "OrbiscopeLog.h"

Q_LOGGING_CATEGORY(lcOrbiscope, "ostrana.orbiscope", QtWarningMsg)
