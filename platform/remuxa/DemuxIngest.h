// Byte-stream input (program stream, transport stream, AVI): one libavformat demuxer per pass of
// the input, reading the queue through a custom AVIO; the stream map peeked at before it opens,
// G.711 frames that come in pieces joined, every frame put on one continuous output time line.
#pragma once

#include "InputQueue.h"
#include "MediaHeader.h"
#include "RtpOutput.h"
#include "StreamTime.h"

#include <deque>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace remuxa {

class CDemuxIngest {
public:
    CDemuxIngest(const STMEDIAHEADER& header, CInputQueue& queue, CRtpOutput& output)
        : m_header(header), m_queue(queue), m_output(output)
    {}
    // Transform thread; returns when the queue stops (or the system format is not read).
    void Run();

private:
    static int ReadPacket(void* opaque, uint8_t* buf, int size);
    static int Interrupt(void* opaque);
    bool SkipToRestart(bool bKeepData);
    const char* InputFormatName() const;
    void PeekStreamMap();
    bool ReadStreamMap(const std::vector<uint8_t>& head);
    int DemuxSession(const AVInputFormat* fmt);
    bool PassCarriesWholePictures();
    bool AtPictureEnd(int64_t nPos);
    void TakeAviAudio(const AVFormatContext* in);
    uint16_t MappedG711(const AVStream* st) const;
    void OnDemuxed(const AVStream* st, const uint8_t* data, size_t size, int64_t pktPts, int64_t pktDts);

    const STMEDIAHEADER& m_header;
    CInputQueue& m_queue;
    CRtpOutput& m_output;

    // Transform thread only.
    // Input times on one continuous output line: a new start of the input, or a jump of more than
    // a second back or ten seconds ahead, continues one frame after the latest output.
    mediakit::TimelineJoin m_videoLine;
    uint16_t m_nMapAudioCodec = 0; // G.711 that the stream map names for the pass
    int m_nMapAudioId = -1;        // its stream id (PS) or the low byte of its PID (TS)
    bool m_bOpenLogged = false, m_bCodecLogged = false;
    // The bytes of the current pass handed to the demuxer, and the positions in them where a chunk
    // that ends with a picture ends (REMUXA_INPUT_WHOLE).
    int64_t m_nReadBytes = 0;
    std::deque<int64_t> m_pictureEnds;
    std::vector<uint8_t> m_readBuf; // ReadPacket's bytes, reused
};

} // namespace remuxa
