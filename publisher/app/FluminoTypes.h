// Types the main dialog, the task list and the new-task dialogs exchange besides the task records of
// the publishing chain (PublisherTypes.h).
#pragma once

#include "PublisherTypes.h"
#include "SupportCheck.h"

#include <QMetaType>

// What a task publishes; the values equal the chain's task kinds.
enum EFILEITEMTYPE { FILE_ITEM_LOCAL = 0, FILE_ITEM_STREAM = 1, FILE_ITEM_DESKTOP = 2 };

// The protocol codes a new-task dialog hands on are the chain's PROTOCOL_HLS and PROTOCOL_RTSP
// (SupportCheck.h); 1 is never produced.

Q_DECLARE_METATYPE(EFILEITEMTYPE)
Q_DECLARE_METATYPE(EPublishState)
