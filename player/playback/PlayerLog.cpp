/*
 * Defines the player's log category; messages below warning severity are off by default.
 */
#include "PlayerLog.h"

Q_LOGGING_CATEGORY(lcPlayer, "ostrana.player", QtWarningMsg)
