// Reading our program streams with libavformat. Its program stream demuxer names a stream's codec by
// the stream id wherever the stream map holds a type it does not know: our G.711 sound (types 0x90 and
// 0x91 on audio id 0xC0) becomes MPEG audio, which its parser cuts apart and its probe tries to decode,
// and our MJPEG (0xB1) is guessed from the data. Every reader of a recording through libavformat opens
// it through here, so the codecs are the map's from the first packet and no other codec is tried.
#pragma once

#include "ProgramStream.h"

#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace mediakit {

// The codecs of a stream map of ours that libavformat would take for others; AV_CODEC_ID_NONE where
// it reads the map right.
struct OwnStreamCodecs {
    AVCodecID audio = AV_CODEC_ID_NONE;
    AVCodecID video = AV_CODEC_ID_NONE;
    bool Any() const { return audio != AV_CODEC_ID_NONE || video != AV_CODEC_ID_NONE; }
};
OwnStreamCodecs OwnStreamCodecsOf(const ZqStreamInfo& z);

// Before avformat_open_input on a context of the caller's (flags, interrupt callback): fixes the codecs
// the map names, so that no parser or probe is made for another codec. Returns the demuxer to open with
// (the program stream demuxer), or null when the map needs nothing and any demuxer may be taken.
const AVInputFormat* PrepareProgramStream(AVFormatContext* fc, const ZqStreamInfo* pZq);

// avformat_find_stream_info for a context opened after PrepareProgramStream. The program stream
// demuxer makes its streams only as it meets them: they are read into being first and given what the
// map says (sample rate, channels, picture size, frame rate), and reading starts again at the
// beginning. Returns libav's result.
int FindProgramStreamInfo(AVFormatContext* fc, const ZqStreamInfo* pZq);

// What the map says about the streams it names, put into their parameters where libavformat left them
// empty (and the codec where it named another one).
void ApplyProgramStreamMap(AVFormatContext* fc, const ZqStreamInfo& z);

// Opens and probes a recording for readers that need nothing else: the local file sPath (file
// protocol only), nSkip bytes of media header before the container, the stream map found in the
// file's head. pInterrupt may be null. Returns libav's result; *ppOut is null on failure.
int OpenRecordingInput(AVFormatContext** ppOut, const std::string& sPath, size_t nSkip,
                       const AVIOInterruptCB* pInterrupt = nullptr);

} // namespace mediakit
