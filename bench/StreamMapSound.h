// The sound of the system's program streams as their stream map names it. The map gives G.711 stream
// types of the system's own (0x90 A-law, 0x91 u-law) that only our reader knows: ffprobe takes such a
// stream by its stream id for MPEG audio and lists it as "audio mp2" without parameters.
#pragma once

#include "BenchProcess.h"

#include "MediaHeader.h"
#include "ProgramStream.h"
#include "ProgramStreamInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <string>
#include <vector>

namespace bench {

// Puts the sound the stream map of path names into m's streams in place of what ffprobe made of it,
// with ffprobe's name beside it ("audio pcm_alaw (ffprobe: mp2)"). Nothing for other files.
inline void NameSoundByStreamMap(const std::string& path, MediaSummary* m)
{
    const std::vector<uint8_t> head = mediakit::ReadFileHead(path, 256 * 1024);
    const size_t skip = mediakit::HasMediaHeaderMagic(head.data(), head.size()) ? MK_MEDIAHEADER_SIZE : 0;
    mediakit::ZqStreamInfo z;
    if (head.size() <= skip || !mediakit::FindProgramStreamMap(head.data() + skip, head.size() - skip, &z))
        return;
    const AVCodecID sound = mediakit::OwnStreamCodecsOf(z).audio;
    const std::string probed = "audio mp2";
    const size_t at = m->streams.find(probed);
    if (sound == AV_CODEC_ID_NONE || at == std::string::npos)
        return;
    m->streams.replace(at, probed.size(), std::string("audio ") + avcodec_get_name(sound) + " (ffprobe: mp2)");
}

// Probe, with the sound of a program stream named by its stream map.
inline MediaSummary ProbeWithStreamMap(const std::string& path, bool bCount = true)
{
    MediaSummary m = Probe(path, bCount);
    NameSoundByStreamMap(path, &m);
    return m;
}

} // namespace bench
