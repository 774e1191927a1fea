/*
 * Reads back a recording's video frame times and width, and its absolute start. ReadVideo sniffs
 * the first 64 KiB: a media header, if present, is skipped, and what follows picks the reader. The
 * own container goes through COwnReader; anything else goes through libavformat, which is told to
 * skip the same header bytes.
 */
#include "RecordingReadBack.h"

#include "LibavPtr.h"
#include "MediaHeader.h"
#include "OwnContainer.h"
#include "RecordingTime.h"

#include <QFile>

extern "C" {
#include <libavformat/avformat.h>
}

namespace readback {

VideoTrack ReadVideo(const QString& strPath, int nRawFrameMs)
{
    VideoTrack t;
    const std::string p = QFile::encodeName(strPath).toStdString();
    const std::vector<uint8_t> head = mediakit::ReadFileHead(p, 1 << 16);
    // With a media header, both container checks and libavformat start MK_MEDIAHEADER_SIZE bytes
    // in, so the header never hides the container.
    size_t skip = mediakit::HasMediaHeaderMagic(head.data(), head.size()) ? MK_MEDIAHEADER_SIZE : 0;
    mediakit::OwnGroup g;
    size_t used = 0;
    // The own container is recognised either by its file header magic or by a group that parses Ok
    // at that offset.
    if (mediakit::IsOwnFileHeaderMagic(head.data() + skip, head.size() - skip)
        || mediakit::ParseOwnGroup(head.data() + skip, head.size() - skip, &g, &used, false)
            == mediakit::OwnParse::Ok) {
        mediakit::COwnReader r;
        if (!r.Open(p))
            return t;
        t.bOpened = true;
        // Only video groups carrying a media block count, so nWidth ends as the last such group's
        // width.
        while (r.ReadGroup(&g, false) == mediakit::COwnReader::Result::Group)
            if (g.groupType == mediakit::OWN_GROUP_VIDEO && g.MediaBlock()) {
                t.timesMs.push_back(g.relTimeMs);
                t.nWidth = g.width;
            }
        // bOpened stays true even when no video group was read.
        return t;
    }
    AVDictionary* opts = nullptr;
    // skip_initial_bytes makes libavformat ignore the media header that the check above skipped.
    if (skip)
        av_dict_set_int(&opts, "skip_initial_bytes", int64_t(skip), 0);
    AVFormatContext* pOpened = nullptr;
    const int r = avformat_open_input(&pOpened, p.c_str(), nullptr, &opts);
    av_dict_free(&opts);
    mediakit::AvInputPtr in(pOpened);
    if (r < 0 || avformat_find_stream_info(in.get(), nullptr) < 0)
        return t;
    const int v = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (v < 0)
        return t;
    t.bOpened = true;
    t.nWidth = in->streams[v]->codecpar->width;
    const AVRational tb = in->streams[v]->time_base;
    mediakit::AvPacketPtr pkt = mediakit::makePacket();
    while (av_read_frame(in.get(), pkt.get()) >= 0) {
        if (pkt->stream_index == v) {
            // Decode time is preferred, so times come in stored order; pts is the fallback.
            const int64_t ts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
            // A raw stream has no time stamps: its frames follow each other at the frame rate.
            t.timesMs.push_back(ts == AV_NOPTS_VALUE ? int64_t(t.timesMs.size()) * nRawFrameMs
                                                     : av_rescale_q(ts, tb, AVRational{1, 1000}));
        }
        // Each packet is unreferenced before the next read reuses it, or its buffers would pile
        // up.
        av_packet_unref(pkt.get());
    }
    return t;
}

int64_t AbsoluteStartMs(const QString& strPath)
{
    mediakit::RecordingTimeRange range;
    // Gives -1 when the library finds no time range, e.g. for a file it cannot read.
    return mediakit::GetRecordingTimeRange(QFile::encodeName(strPath).toStdString(), &range) ? range.startMs : -1;
}

} // namespace readback
