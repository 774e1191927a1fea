// The fisheye window's log category: failed calls always show, its debug lines (ports opened and
// released, the correction switched on, the sub-window picked) only with
// QT_LOGGING_RULES="ostrana.orbiscope.debug=true".
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcOrbiscope)
