// Types the main dialog, the task list and the new-task dialogs exchange besides the task records of
// the publishing chain (PublisherTypes.h).
#pragma once

#include "PublisherTypes.h"

#include <QMetaType>

// What a task publishes; the values equal the chain's task kinds.
enum EFILEITEMTYPE { FILE_ITEM_LOCAL = 0, FILE_ITEM_STREAM = 1, FILE_ITEM_DESKTOP = 2 };

// Protocol codes a new-task dialog hands on (1 is never produced).
constexpr int PROTOCOL_HLS = 0;
constexpr int PROTOCOL_RTSP = 2;

Q_DECLARE_METATYPE(EFILEITEMTYPE)
Q_DECLARE_METATYPE(EPublishState)
