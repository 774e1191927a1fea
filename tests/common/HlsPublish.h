// A publication of this process's HLS server made and fed as the publisher makes and feeds one
// (needs HLSTorreServer).
#pragma once

#include "HLSTorreServer.h"
#include "RtpPackets.h"

#include <cstdint>
#include <string>
#include <vector>

// Creates the publication strName with the publisher's parameters and starts it; its id, or -1 (and
// nothing left behind) when the server refuses any step.
inline int CreateHlsPublication(const std::string& strName)
{
    std::string name = strName;
    STPUBLISHINFO info{};
    info.pName = &name[0];
    info.nNameLen = uint32_t(name.size());
    const int id = HLS_TRS_CreatePublish(&info);
    if (id < 0)
        return -1;
    const STHLSPUBPARAM param{1, 2};
    if (HLS_TRS_SetPublishParam(id, 0, &param, int(sizeof(param))) != HLS_TRS_OK
        || HLS_TRS_StartPublish(id) != HLS_TRS_OK) {
        HLS_TRS_DestoryPublish(id);
        return -1;
    }
    return id;
}

// Feeds one H.264 picture, given as its NAL units, at RTP time nTs in packets numbered on from *pSeq;
// false when the server refuses a packet.
inline bool FeedHlsPicture(int id, const std::vector<std::vector<uint8_t>>& nals, uint32_t nTs, uint16_t* pSeq)
{
    for (const std::vector<uint8_t>& p : rtptest::H264Packets(nals, 96, nTs, pSeq)) {
        if (HLS_TRS_InputData(id, 0, p.data(), int(p.size())) != HLS_TRS_OK)
            return false;
    }
    return true;
}
