// The UI library's log category: failures always show, its debug lines (a window's position made right
// again from the window system's answer) only with QT_LOGGING_RULES="ostrana.skinforge.debug=true".
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSkinforge)
