// The player's log category. Its warnings (a library call that failed, a file that could not be written)
// always show; its debug lines, which trace what the player does (the playlist worker's and the capture
// thread's runs, synchronous seeks, full-screen requests), and its info lines on the way out (which
// signal or command ended the program) show only on request:
// QT_LOGGING_RULES="ostrana.player.debug=true;ostrana.player.info=true".
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPlayer)
