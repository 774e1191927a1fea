// The shared media code of the suite: the 40-byte media header, the own container, the program
// stream muxer and descriptors, keys, SDP, RTP, parameter sets, absolute times and time ranges of
// recordings, test pictures, whether two paths name one file.
#pragma once

#include "MediaHeader.h"
#include "MediaKey.h"
#include "OwnContainer.h"
#include "ParamSets.h"
#include "ProgramStream.h"
#include "RecordingTime.h"
#include "Rtp.h"
#include "SameFile.h"
#include "Sdp.h"
#include "StreamTime.h"
#include "TestPattern.h"
#include "TimeUtil.h"
