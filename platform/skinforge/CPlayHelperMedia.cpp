// The CPlayHelper helpers that read recordings: playability, encryption, container and codecs,
// absolute time ranges. They read the files themselves (mediakit, libavformat) or ask the playback
// library; none keeps state.
#include "CPlayHelper.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
}

#include "MediaKit.h"
#include "ProgramStreamInput.h"
#include "Vidarun.h"

namespace {

std::string pathBytes(const QString& strFilePath)
{
    return QFile::encodeName(strFilePath).toStdString();
}

bool isRegularFile(const QString& strFilePath)
{
    const QFileInfo fi(strFilePath);
    return !strFilePath.isEmpty() && fi.exists() && fi.isFile();
}

// A libavformat context of the file (after a media header of nSkip bytes); null when it cannot be read.
AVFormatContext* openLibav(const std::string& sPath, size_t nSkip)
{
    AVFormatContext* fc = nullptr;
    mediakit::OpenRecordingInput(&fc, sPath, nSkip);
    if (fc && (fc->nb_streams == 0 || std::strcmp(fc->iformat->name, "tty") == 0))
        avformat_close_input(&fc);
    return fc;
}

int videoCodeOf(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_H264: return MK_VCODEC_H264;
    case AV_CODEC_ID_HEVC: return MK_VCODEC_H265;
    case AV_CODEC_ID_MPEG4: return MK_VCODEC_MPEG4;
    case AV_CODEC_ID_MJPEG: return MK_VCODEC_MJPEG;
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO: return MK_VCODEC_MPEG2;
    default: return MK_VCODEC_NONE;
    }
}

int audioCodeOf(AVCodecID id)
{
    switch (id) {
    case AV_CODEC_ID_AAC: return MK_ACODEC_AAC;
    case AV_CODEC_ID_MP1:
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP3: return MK_ACODEC_MPEG;
    case AV_CODEC_ID_PCM_MULAW: return MK_ACODEC_G711U;
    case AV_CODEC_ID_PCM_ALAW: return MK_ACODEC_G711A;
    case AV_CODEC_ID_PCM_S16LE: return MK_ACODEC_PCM;
    case AV_CODEC_ID_ADPCM_G722: return MK_ACODEC_G722;
    case AV_CODEC_ID_ADPCM_G726: return MK_ACODEC_G726;
    case AV_CODEC_ID_AMR_NB:
    case AV_CODEC_ID_AMR_WB: return MK_ACODEC_AMR;
    default: return MK_ACODEC_NONE;
    }
}

int systemFormatOf(const char* name)
{
    static const struct {
        const char* prefix;
        int code;
    } kFormats[] = {{"mpegts", SYSFMT_TS}, {"mpeg", SYSFMT_PS}, {"mov", SYSFMT_MP4}, {"avi", SYSFMT_AVI},
                    {"asf", SYSFMT_ASF},   {"mp3", SYSFMT_MP3}, {"rtp", SYSFMT_RTP}};
    for (const auto& f : kFormats) {
        if (std::strncmp(name, f.prefix, std::strlen(f.prefix)) == 0)
            return f.code;
    }
    return SYSFMT_NONE;
}

// The reader also accepts a media header followed by anything; only these are own recordings.
bool isOwnRecording(const mediakit::COwnReader& own)
{
    if (own.HasFileHeader())
        return true;
    return !own.HasMediaHeader() || own.MediaHeader().wSystemFormat == SYSFMT_OWN;
}

VIDR_SYSTEM_TIME calendarOf(int64_t ms)
{
    return mediakit::UnixMsToCalendar(ms);
}

} // namespace

bool CPlayHelper::CheckFile(const QString& strFilePath)
{
    if (!isRegularFile(strFilePath))
        return false;
    int nPort = -1;
    if (!Vidr_GetPort(&nPort))
        return false;
    const bool bOk = Vidr_OpenFile(nPort, QFile::encodeName(strFilePath).constData()) != 0;
    Vidr_CloseFile(nPort);
    Vidr_FreePort(nPort);
    return bOk;
}

bool CPlayHelper::IsEncryption(const QString& strFilePath, bool* pbEncrypt)
{
    if (!pbEncrypt || !isRegularFile(strFilePath))
        return false;
    const std::string sPath = pathBytes(strFilePath);
    mediakit::COwnReader own;
    if (own.Open(sPath) && isOwnRecording(own)) {
        bool bEnc = own.HasFileHeader() && own.FileHeader().encrypted;
        mediakit::OwnGroup g;
        for (int i = 0; !bEnc && i < 16 && own.ReadGroup(&g, true) == mediakit::COwnReader::Result::Group; ++i) {
            for (const auto& b : g.blocks)
                bEnc = bEnc || b.encrypted;
        }
        *pbEncrypt = bEnc;
        return true;
    }
    const std::vector<uint8_t> head = mediakit::ReadFileHead(sPath, 64);
    const size_t nSkip = mediakit::HasMediaHeaderMagic(head.data(), head.size()) ? MK_MEDIAHEADER_SIZE : 0;
    AVFormatContext* fc = openLibav(sPath, nSkip);
    if (!fc)
        return false;
    // Common encryption shows in the packets' encryption information.
    bool bEnc = false;
    AVPacket* pkt = av_packet_alloc();
    for (int i = 0; pkt && i < 8 && av_read_frame(fc, pkt) >= 0; ++i) {
        bEnc = bEnc || av_packet_get_side_data(pkt, AV_PKT_DATA_ENCRYPTION_INFO, nullptr) != nullptr;
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fc);
    *pbEncrypt = bEnc;
    return true;
}

bool CPlayHelper::AnalyzeFileInfo(const QString& strFilePath, _FA_FILE_INFO_* pInfo)
{
    if (!pInfo || !isRegularFile(strFilePath))
        return false;
    const std::string sPath = pathBytes(strFilePath);
    const std::vector<uint8_t> head = mediakit::ReadFileHead(sPath, 1u << 20);
    STMEDIAHEADER mh;
    const bool bHeader = mediakit::ReadMediaHeader(head.data(), head.size(), &mh);
    const size_t nSkip = bHeader ? MK_MEDIAHEADER_SIZE : 0;
    _FA_FILE_INFO_ info;
    mediakit::COwnReader own;
    if (own.Open(sPath) && isOwnRecording(own)) {
        info.nSystemFormat = SYSFMT_OWN;
        if (own.HasFileHeader()) {
            info.nVideoCodec = own.FileHeader().videoCodec;
            info.nAudioCodec = static_cast<int>(own.FileHeader().audioCodec);
        } else if (bHeader) {
            info.nVideoCodec = mh.wVideoCodec;
            info.nAudioCodec = mh.wAudioCodec;
        }
        *pInfo = info;
        return true;
    }
    mediakit::ZqStreamInfo z;
    if (mediakit::FindProgramStreamMap(head.data() + nSkip, head.size() - nSkip, &z) && z.videoStreamType) {
        info.nSystemFormat = SYSFMT_PS;
        info.nVideoCodec = mediakit::VideoCodecFromStreamType(z.videoStreamType);
        info.nAudioCodec = mediakit::AudioCodecFromStreamType(z.audioStreamType);
        *pInfo = info;
        return true;
    }
    AVFormatContext* fc = openLibav(sPath, nSkip);
    if (!fc)
        return false;
    info.nSystemFormat = systemFormatOf(fc->iformat->name);
    const int v = av_find_best_stream(fc, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int a = av_find_best_stream(fc, AVMEDIA_TYPE_AUDIO, -1, v, nullptr, 0);
    if (v >= 0)
        info.nVideoCodec = videoCodeOf(fc->streams[v]->codecpar->codec_id);
    if (a >= 0)
        info.nAudioCodec = audioCodeOf(fc->streams[a]->codecpar->codec_id);
    avformat_close_input(&fc);
    if (v < 0 && a < 0)
        return false;
    *pInfo = info;
    return true;
}

bool CPlayHelper::GetFileGlobalTimeRange(const QString& strFilePath, FILE_INFO_SYNC* pRange)
{
    if (!pRange || !isRegularFile(strFilePath))
        return false;
    mediakit::RecordingTimeRange r;
    if (!mediakit::GetRecordingTimeRange(pathBytes(strFilePath), &r))
        return false;
    pRange->stStartTime = calendarOf(r.startMs);
    pRange->stEndTime = calendarOf(r.endMs);
    return true;
}

bool CPlayHelper::IsSynchronizeFiles(const std::vector<QString>& vecFilePaths, FILE_INFO_SYNC* pRangeA,
                                     FILE_INFO_SYNC* pRangeB, std::vector<FILE_INFO_SYNC>& vecFileRanges)
{
    if (vecFilePaths.empty() || !pRangeA || !pRangeB)
        return false;
    std::vector<FILE_INFO_SYNC> ranges;
    size_t nEarliest = 0, nLatest = 0;
    for (const QString& strPath : vecFilePaths) {
        FILE_INFO_SYNC r;
        if (!GetFileGlobalTimeRange(strPath, &r))
            return false;
        ranges.push_back(r);
        const size_t i = ranges.size() - 1;
        if (mediakit::CalendarToUnixMs(r.stStartTime) < mediakit::CalendarToUnixMs(ranges[nEarliest].stStartTime))
            nEarliest = i;
        if (mediakit::CalendarToUnixMs(r.stEndTime) > mediakit::CalendarToUnixMs(ranges[nLatest].stEndTime))
            nLatest = i;
    }
    // The synchronised period spans every recording (they may be of different days), so play can
    // be placed anywhere from the earliest start to the latest end.
    *pRangeA = ranges[nEarliest];
    *pRangeB = ranges[nLatest];
    vecFileRanges.insert(vecFileRanges.end(), ranges.begin(), ranges.end());
    return true;
}
