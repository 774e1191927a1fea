/*
 * Defines lcSkinforge, whose lines below warning level are off by default.
 */
#include "SkinforgeLog.h"

Q_LOGGING_CATEGORY(lcSkinforge, "ostrana.skinforge", QtWarningMsg)
