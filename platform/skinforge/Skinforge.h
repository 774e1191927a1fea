// The suite's UI-components library: dialog frame, skinned widgets, message boxes,
// language tables and the file, path and time helpers.
#pragma once

#include "SkinforgeTypes.h"
#include "CLanguageParser.h"
#include "GlobalCfgHelper.h"
#include "CPlayHelper.h"
#include "CustomDialog.h"
#include "SkinButtons.h"
#include "TextLabel.h"
#include "CHotKeyEdit.h"
#include "CCustomSlider.h"
#include "WidgetsEx.h"
#include "MessageBoxes.h"
#include "QtTranslation.h"
#include "WindowPosition.h"
