// The publisher's log category: failed calls always show, its debug lines (the HLS server's messages on
// publications starting and stopping) only with QT_LOGGING_RULES="ostrana.flumino.debug=true".
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcFlumino)
