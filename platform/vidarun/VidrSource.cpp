#include "VidrSource.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/aes_ctr.h>
#include <libavutil/dict.h>
#include <libavutil/encryption_info.h>
}

#include "AvLog.h"
#include "LibavPtr.h"
#include "MediaHeader.h"
#include "ParamSets.h"
#include "ProgramStream.h"
#include "ProgramStreamInput.h"
#include "Rtp.h"
#include "Sdp.h"
#include "TimeUtil.h"
#include "VidrEngine.h"

namespace vidr {

using namespace mediakit;

struct ProbedFile {
    struct Stream {
        AVCodecParameters* pPar = nullptr;
        AVRational timeBase{0, 1};
        AVRational avgRate{0, 1};
        AVRational realRate{0, 1};
        int64_t nStart = 0;
        int64_t nDuration = 0;
        int64_t nFrames = 0;
    };
    size_t nSkip = 0; // media header bytes before the container
    bool bHasZq = false;
    ZqStreamInfo zq;
    int64_t nFixedDurationMs = 0;
    // The stream information libavformat found, kept only for containers whose header lists every
    // stream and times every packet (a reader that takes it then reads exactly what a probed one
    // reads); empty when every reader must probe.
    std::vector<Stream> streams;
    int64_t nFmtStart = 0;
    int64_t nFmtDuration = 0;
    int64_t nFmtBitRate = 0;

    ProbedFile() = default;
    ProbedFile(const ProbedFile&) = delete;
    ProbedFile& operator=(const ProbedFile&) = delete;
    ~ProbedFile()
    {
        for (Stream& s : streams)
            avcodec_parameters_free(&s.pPar);
    }
};

namespace {

const size_t kHeadBytes = 1u << 20;
const int kStreamWaitMs = 20;
// A live sender silent this long has stopped (for now): what it sent is shown.
const auto kIdleFlush = std::chrono::milliseconds(300);

int interruptFlagsCb(void* pOpaque)
{
    const auto* f = static_cast<const InterruptFlags*>(pOpaque);
    return (f->a && f->a->load()) || (f->b && f->b->load()) ? 1 : 0;
}

bool interrupted(const InterruptFlags* f)
{
    return f && interruptFlagsCb(const_cast<InterruptFlags*>(f));
}

AVCodecID videoCodecId(uint16_t nCode)
{
    switch (nCode) {
    case MK_VCODEC_H264:
    case MK_VCODEC_H264_OWN: return AV_CODEC_ID_H264;
    case MK_VCODEC_H265: return AV_CODEC_ID_HEVC;
    case MK_VCODEC_MPEG4: return AV_CODEC_ID_MPEG4;
    case MK_VCODEC_MJPEG: return AV_CODEC_ID_MJPEG;
    case MK_VCODEC_MPEG2: return AV_CODEC_ID_MPEG2VIDEO;
    default: return AV_CODEC_ID_NONE;
    }
}

AVCodecID audioCodecId(uint32_t nCode)
{
    switch (nCode) {
    case MK_ACODEC_G711U: return AV_CODEC_ID_PCM_MULAW;
    case MK_ACODEC_G711A: return AV_CODEC_ID_PCM_ALAW;
    case MK_ACODEC_AAC: return AV_CODEC_ID_AAC;
    case MK_ACODEC_MPEG: return AV_CODEC_ID_MP2;
    case MK_ACODEC_G722: return AV_CODEC_ID_ADPCM_G722;
    default: return AV_CODEC_ID_NONE;
    }
}

// A stream that only describes what a source delivers (own container, live streams).
AVStream* newVideoStream(AVFormatContext* pCtx, AVCodecID id, int nWidth, int nHeight, AVRational tb)
{
    AVStream* st = avformat_new_stream(pCtx, nullptr);
    if (!st)
        return nullptr;
    st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    st->codecpar->codec_id = id;
    st->codecpar->width = nWidth;
    st->codecpar->height = nHeight;
    st->codecpar->format = -1;
    st->time_base = tb;
    return st;
}

AVStream* newAudioStream(AVFormatContext* pCtx, AVCodecID id, int nRate, int nChannels, AVRational tb)
{
    if (id == AV_CODEC_ID_NONE)
        return nullptr;
    AVStream* st = avformat_new_stream(pCtx, nullptr);
    if (!st)
        return nullptr;
    st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    st->codecpar->codec_id = id;
    st->codecpar->sample_rate = nRate > 0 ? nRate : 8000;
    av_channel_layout_default(&st->codecpar->ch_layout, nChannels > 0 ? nChannels : 1);
    st->time_base = tb;
    return st;
}

void setExtradata(AVCodecParameters* par, const std::vector<uint8_t>& data)
{
    if (data.empty())
        return;
    par->extradata = static_cast<uint8_t*>(av_mallocz(data.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata)
        return;
    std::memcpy(par->extradata, data.data(), data.size());
    par->extradata_size = static_cast<int>(data.size());
}

bool fillPacket(AVPacket* pkt, const uint8_t* p, size_t n)
{
    if (av_new_packet(pkt, static_cast<int>(n)) < 0)
        return false;
    if (n)
        std::memcpy(pkt->data, p, n);
    return true;
}

// Whether a whole video frame is a key frame, for packets libavformat did not flag.
bool isKeyFrame(AVCodecID id, const uint8_t* p, size_t n)
{
    switch (id) {
    case AV_CODEC_ID_H264: return IsKeyAccessUnit(false, p, n);
    case AV_CODEC_ID_HEVC: return IsKeyAccessUnit(true, p, n);
    case AV_CODEC_ID_MPEG4: return Mpeg4VopType(p, n) == 0;
    default: return true;
    }
}

// Whether an Annex-B access unit is H.265 rather than H.264, for own groups that come without the
// file header naming their codec. Key frames carry their parameter sets in band, so the first NAL
// unit is a parameter set, an access unit delimiter or an SEI, whose two-byte H.265 header (layer
// 0, temporal id 1) no H.264 stream starts with.
bool isH265AccessUnit(const uint8_t* p, size_t n)
{
    for (const auto& nal : SplitAnnexB(p, n)) {
        if (nal.second < 2)
            continue;
        const int nType = H265NalType(nal.first);
        return (nal.first[0] & 0x81) == 0 && nal.first[1] == 0x01 && ((nType >= 32 && nType <= 35) || nType == 39);
    }
    return false;
}

EncState encOf(OwnKeyState s)
{
    switch (s) {
    case OwnKeyState::KeyOk: return ENC_KEY_OK;
    case OwnKeyState::NoKey: return ENC_NO_KEY;
    case OwnKeyState::WrongKey: return ENC_WRONG_KEY;
    default: return ENC_PLAIN;
    }
}

// First and last video PTS (90 kHz) of the program stream packets in a buffer.
bool videoPtsRange(const std::vector<uint8_t>& b, int64_t* pFirst, int64_t* pLast)
{
    bool bAny = false;
    for (size_t i = 0; i + 14 <= b.size(); ++i) {
        if (b[i] != 0 || b[i + 1] != 0 || b[i + 2] != 1 || (b[i + 3] & 0xF0) != 0xE0)
            continue;
        if ((b[i + 6] & 0xC0) != 0x80 || !(b[i + 7] & 0x80))
            continue;
        const uint8_t* p = &b[i + 9];
        if ((p[0] & 0x01) != 1 || (p[2] & 0x01) != 1 || (p[4] & 0x01) != 1)
            continue;
        const int64_t pts = (int64_t(p[0] & 0x0E) << 29) | (int64_t(p[1]) << 22) | (int64_t(p[2] & 0xFE) << 14)
            | (int64_t(p[3]) << 7) | (p[4] >> 1);
        if (!bAny) {
            *pFirst = *pLast = pts;
            bAny = true;
        }
        *pFirst = std::min(*pFirst, pts);
        *pLast = std::max(*pLast, pts);
    }
    return bAny;
}

std::vector<uint8_t> readTail(const std::string& sPath, size_t n)
{
    FILE* f = std::fopen(sPath.c_str(), "rb");
    if (!f)
        return {};
    fseeko(f, 0, SEEK_END);
    const int64_t nSize = ftello(f);
    const int64_t nFrom = std::max<int64_t>(0, nSize - static_cast<int64_t>(n));
    std::vector<uint8_t> buf(static_cast<size_t>(nSize - nFrom));
    fseeko(f, nFrom, SEEK_SET);
    buf.resize(std::fread(buf.data(), 1, buf.size(), f));
    std::fclose(f);
    return buf;
}

// ---------------------------------------------------------------------------------------------------
// Private data of own groups: watermark records and overlays.

void takePrivateBlocks(const OwnGroup& g, SideData& side)
{
    for (const OwnBlock& b : g.blocks) {
        if (b.encrypted || b.payload.empty())
            continue;
        switch (b.type) {
        case OWN_BLOCK_WATERMARK: side.addWatermark(g.relTimeMs, b.payload); break;
        case OWN_BLOCK_IVS_MARKS:
        case OWN_BLOCK_MD_MARKS:
        case OWN_BLOCK_POS_TEXT: side.addOverlay(g.relTimeMs, b.type, b.payload); break;
        default: break;
        }
    }
}

// Turns the media block of a group into a packet. Undecryptable payloads become empty discard
// packets, so frame numbers stay exact without the key.
bool groupToPacket(const OwnGroup& g, bool bHasAudio, AVPacket* pkt, bool* pEncrypted)
{
    const OwnBlock* mb = g.MediaBlock();
    if (!mb)
        return false;
    const int nKind = g.groupType == OWN_GROUP_VIDEO ? 0 : 1;
    if (nKind == 1 && !bHasAudio)
        return false;
    *pEncrypted = mb->encrypted;
    if (!fillPacket(pkt, mb->encrypted ? nullptr : mb->payload.data(), mb->encrypted ? 0 : mb->payload.size()))
        return false;
    pkt->stream_index = nKind;
    pkt->pts = g.relTimeMs;
    pkt->dts = nKind == 1 ? g.relTimeMs : AV_NOPTS_VALUE;
    pkt->pos = static_cast<int64_t>(g.offset);
    if (g.keyFrame || nKind == 1)
        pkt->flags |= AV_PKT_FLAG_KEY;
    if (mb->encrypted)
        pkt->flags |= AV_PKT_FLAG_DISCARD;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Own container file

class OwnFileSource : public Source {
public:
    ~OwnFileSource() override { avformat_free_context(m_pCtx); }

    bool open(const std::string& sPath, std::shared_ptr<KeyBox> pKeys, unsigned* pErr)
    {
        m_pKeys = std::move(pKeys);
        if (!m_reader.Open(sPath)) {
            *pErr = VIDR_ERR_FILE_HEADER;
            return false;
        }
        OwnGroup first;
        bool bVideo = false;
        for (int i = 0; i < 64 && m_reader.ReadGroup(&first, true) == COwnReader::Result::Group; ++i) {
            if (first.groupType == OWN_GROUP_VIDEO && first.MediaBlock()) {
                bVideo = true;
                break;
            }
        }
        if (!bVideo) {
            *pErr = VIDR_ERR_FILE_HEADER;
            return false;
        }
        uint16_t nCodec = 0;
        uint32_t nAudio = 0, nRate = 0;
        int nChannels = 0;
        int nFps100 = 0;
        if (m_reader.HasFileHeader()) {
            const OwnFileHeader& h = m_reader.FileHeader();
            nCodec = h.videoCodec;
            nAudio = h.audioCodec;
            nRate = h.sampleRate;
            nChannels = h.audioChannels;
            nFps100 = static_cast<int>(h.frameRate100);
            if (h.encrypted)
                m_nEnc = ENC_NO_KEY;
        }
        if (!nCodec && m_reader.HasMediaHeader()) {
            nCodec = m_reader.MediaHeader().wVideoCodec;
            nAudio = m_reader.MediaHeader().wAudioCodec;
            nRate = m_reader.MediaHeader().dwSampleRate;
            nChannels = m_reader.MediaHeader().byAudioChannels;
        }
        const OwnBlock* mb = first.MediaBlock();
        if (!nCodec && !mb->encrypted && mb->payload.size() >= 4) {
            const uint8_t* p = mb->payload.data();
            if (p[0] == 0xFF && p[1] == 0xD8)
                nCodec = MK_VCODEC_MJPEG;
            else if (p[0] == 0 && p[1] == 0 && p[2] == 1 && (p[3] == 0xB0 || p[3] == 0xB6))
                nCodec = MK_VCODEC_MPEG4;
            else
                nCodec = isH265AccessUnit(p, mb->payload.size()) ? MK_VCODEC_H265 : MK_VCODEC_H264;
        }
        if (!nFps100 && first.frameRate)
            nFps100 = static_cast<int>(first.frameRate * 100);
        if (!nFps100)
            nFps100 = 2500;
        m_pCtx = avformat_alloc_context();
        if (!m_pCtx) {
            *pErr = VIDR_ERR_ALLOC_MEMORY;
            return false;
        }
        m_pVideo = newVideoStream(m_pCtx, videoCodecId(nCodec), first.width, first.height, AVRational{1, 1000});
        if (!m_pVideo || m_pVideo->codecpar->codec_id == AV_CODEC_ID_NONE) {
            *pErr = VIDR_ERR_DEC_VIDEO;
            return false;
        }
        m_pVideo->avg_frame_rate = AVRational{nFps100, 100};
        m_pVideo->r_frame_rate = m_pVideo->avg_frame_rate;
        m_pVideo->start_time = 0;
        m_pAudio =
            newAudioStream(m_pCtx, audioCodecId(nAudio), static_cast<int>(nRate), nChannels, AVRational{1, 1000});
        scanTail(sPath, nFps100);
        m_reader.SeekTo(m_reader.DataOffset());
        applyKey(true);
        return true;
    }

    int read(AVPacket* pkt) override
    {
        applyKey(false);
        for (;;) {
            OwnGroup g;
            if (m_reader.ReadGroup(&g, true) != COwnReader::Result::Group) {
                m_bEof = true;
                return AVERROR_EOF;
            }
            takePrivateBlocks(g, *m_pSide);
            bool bEnc = false;
            if (!groupToPacket(g, m_pAudio != nullptr, pkt, &bEnc))
                continue;
            if (bEnc && m_nEnc.load() == ENC_PLAIN)
                m_nEnc = ENC_NO_KEY;
            if (pkt->stream_index == 0) {
                // After frames that could not be decrypted the decoder must start again at a key frame.
                if (bEnc)
                    m_bWaitKey = true;
                else if (m_bWaitKey && !(pkt->flags & AV_PKT_FLAG_KEY))
                    pkt->flags |= AV_PKT_FLAG_DISCARD;
                else
                    m_bWaitKey = false;
            }
            return 0;
        }
    }

    bool atEof() const override { return m_bEof; }

    int seek(const FileIndex* pIdx, int nKeyIdx) override
    {
        m_bEof = false;
        if (pIdx && nKeyIdx >= 0 && nKeyIdx < static_cast<int>(pIdx->keys.size())) {
            const FileIndex::Key& k = pIdx->keys[static_cast<size_t>(nKeyIdx)];
            if (k.nPos >= 0 && m_reader.SeekTo(static_cast<uint64_t>(k.nPos)))
                return k.nDecodeIdx;
        }
        m_reader.SeekTo(m_reader.DataOffset());
        return 0;
    }

    const char* formatName() const override { return "own"; }
    int64_t durationMs() const override { return m_nDurationMs; }

private:
    // Duration and frame count from the last groups of the file.
    void scanTail(const std::string& sPath, int nFps100)
    {
        FILE* f = std::fopen(sPath.c_str(), "rb");
        if (!f)
            return;
        fseeko(f, 0, SEEK_END);
        const int64_t nSize = ftello(f);
        const int64_t nFrom =
            std::max<int64_t>(static_cast<int64_t>(m_reader.DataOffset()), nSize - static_cast<int64_t>(kHeadBytes));
        std::vector<uint8_t> tail(static_cast<size_t>(std::max<int64_t>(0, nSize - nFrom)));
        fseeko(f, nFrom, SEEK_SET);
        tail.resize(std::fread(tail.data(), 1, tail.size(), f));
        std::fclose(f);
        COwnScanner sc;
        sc.Feed(tail.data(), tail.size());
        sc.EndOfInput();
        OwnGroup g;
        int64_t nLast = -1;
        int64_t nLastFrame = -1;
        while (sc.Next(&g, false) == OwnParse::Ok) {
            if (g.groupType != OWN_GROUP_VIDEO)
                continue;
            nLast = std::max<int64_t>(nLast, g.relTimeMs);
            nLastFrame = std::max<int64_t>(nLastFrame, g.frameNumber);
        }
        if (nLast < 0)
            return;
        m_nDurationMs = nLast + 100000 / std::max(1, nFps100);
        m_pVideo->duration = m_nDurationMs;
        m_pVideo->nb_frames = nLastFrame + 1;
    }

    void applyKey(bool bForce)
    {
        uint64_t nGen = 0;
        const MediaKey key = m_pKeys ? m_pKeys->get(&nGen) : MediaKey{};
        if (!bForce && nGen == m_nKeyGen)
            return;
        m_nKeyGen = nGen;
        const OwnKeyState st = m_reader.SetKey(key);
        if (m_reader.HasFileHeader()) {
            if (m_reader.FileHeader().encrypted)
                m_nEnc = encOf(st);
        } else if (m_nEnc.load() != ENC_PLAIN || st == OwnKeyState::KeyOk) {
            // Without a file header any key is taken; only encrypted blocks tell that it matters.
            if (m_nEnc.load() != ENC_PLAIN)
                m_nEnc = st == OwnKeyState::KeyOk ? ENC_KEY_OK : ENC_NO_KEY;
        }
    }

    COwnReader m_reader;
    AVFormatContext* m_pCtx = nullptr;
    std::shared_ptr<KeyBox> m_pKeys;
    uint64_t m_nKeyGen = ~0ull;
    bool m_bEof = false;
    bool m_bWaitKey = false;
    int64_t m_nDurationMs = 0;
};

// ---------------------------------------------------------------------------------------------------
// libavformat: standard containers, header + PS/TS, MP4 with common encryption

class LibavSource : public Source {
public:
    ~LibavSource() override
    {
        av_aes_ctr_free(m_pAes);
        avformat_close_input(&m_pFmt); // before m_pAvio, which it reads through
        avformat_free_context(m_pDesc);
    }

    // A local file; nSkip bytes of media header before the container. With pProbed (what an earlier
    // open of the same file learnt) the stream information is taken from it where it can be.
    bool openFile(const std::string& sPath, size_t nSkip, const ZqStreamInfo* pZq, InterruptFlags* pFlags,
                  std::shared_ptr<KeyBox> pKeys, unsigned* pErr, std::shared_ptr<const ProbedFile> pProbed = nullptr)
    {
        m_pKeys = std::move(pKeys);
        m_pFlags = pFlags;
        m_pTmp = mediakit::makePacket();
        m_pFmt = avformat_alloc_context();
        if (!m_pFmt || !m_pTmp) {
            *pErr = VIDR_ERR_ALLOC_MEMORY;
            return false;
        }
        m_pFmt->interrupt_callback.callback = &LibavSource::fileInterruptCb;
        m_pFmt->interrupt_callback.opaque = this;
        // libavformat takes MJPEG (0xB1) for an unknown stream and G.711 (0x90/0x91) for MPEG audio
        // in a program stream: the codecs are ours to set before it reads, and without its parsers
        // the frames arrive whole.
        const bool bFix = pZq && mediakit::OwnStreamCodecsOf(*pZq).Any();
        if (bFix) {
            m_pFmt->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
            m_bMerge = true;
        }
        AVDictionary* pOpts = nullptr;
        av_dict_set(&pOpts, "protocol_whitelist", "file", 0);
        if (nSkip)
            av_dict_set_int(&pOpts, "skip_initial_bytes", static_cast<int64_t>(nSkip), 0);
        const AVInputFormat* pIn = mediakit::PrepareProgramStream(m_pFmt, bFix ? pZq : nullptr);
        const std::string sUrl = "file:" + sPath;
        int r = avformat_open_input(&m_pFmt, sUrl.c_str(), pIn, &pOpts);
        av_dict_free(&pOpts);
        if (r < 0) {
            m_pFmt = nullptr; // freed by avformat_open_input
            if (!interrupted(pFlags))
                mediakit::LogAvFailure("Vidarun LibavSource::openFile()", "avformat_open_input", sPath, r);
            *pErr = VIDR_ERR_FILE_HEADER;
            return false;
        }
        if (!(pProbed && takeStreamInfo(*pProbed))
            && (r = mediakit::FindProgramStreamInfo(m_pFmt, bFix ? pZq : nullptr)) < 0) {
            if (!interrupted(pFlags))
                mediakit::LogAvFailure("Vidarun LibavSource::openFile()", "avformat_find_stream_info", sPath, r);
            *pErr = VIDR_ERR_FILE_HEADER;
            return false;
        }
        m_bPlainFile = !bFix;
        if (bFix) {
            fixProgramStream(*pZq);
            if (pProbed) {
                m_nFixedDurationMs = pProbed->nFixedDurationMs;
            } else {
                // Read without parsers libavformat cannot time the streams: the time stamps of the
                // first and last frames give the duration.
                int64_t a = 0, b = 0, c = 0, d = 0;
                const std::vector<uint8_t> head = mediakit::ReadFileHead(sPath, 1u << 18),
                                           tail = readTail(sPath, 1u << 19);
                if (videoPtsRange(head, &a, &b) && videoPtsRange(tail, &c, &d) && d >= a) {
                    const int64_t nInterval = pZq->frameInterval90k ? pZq->frameInterval90k : 3600;
                    m_nFixedDurationMs = (d - a + nInterval) / 90;
                }
            }
        }
        m_pProbed = pProbed ? std::move(pProbed) : describeProbe(nSkip, pZq);
        m_nVideoIdx = av_find_best_stream(m_pFmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (m_nVideoIdx < 0) {
            mediakit::LogAvFailure("Vidarun LibavSource::openFile()", "av_find_best_stream(video)", sPath, m_nVideoIdx);
            *pErr = VIDR_ERR_FILE_HEADER;
            return false;
        }
        m_pVideo = m_pFmt->streams[m_nVideoIdx];
        m_nAudioIdx = av_find_best_stream(m_pFmt, AVMEDIA_TYPE_AUDIO, -1, m_nVideoIdx, nullptr, 0);
        if (m_nAudioIdx >= 0)
            m_pAudio = m_pFmt->streams[m_nAudioIdx];
        m_videoId = m_pVideo->codecpar->codec_id;
        const char* sName = m_pFmt->iformat ? m_pFmt->iformat->name : "";
        m_bJoinTimeline = std::strcmp(sName, "mpegts") == 0 || std::strcmp(sName, "mpeg") == 0;
        return true;
    }

    // A live stream: libavformat reads the pushed bytes as format sFormat; the streams the engine
    // sees come from the media header.
    bool openLive(std::shared_ptr<StreamBuffer> pBuf, const char* sFormat, const STMEDIAHEADER& h,
                  InterruptFlags* pFlags, std::shared_ptr<KeyBox> pKeys, unsigned* pErr)
    {
        m_pKeys = std::move(pKeys);
        m_pFlags = pFlags;
        m_pBuf = std::move(pBuf);
        m_sLiveFormat = sFormat;
        m_openFailures.setWhat(std::string("live stream as ") + sFormat);
        m_bLive = true;
        m_pTmp = mediakit::makePacket();
        m_pDesc = avformat_alloc_context();
        if (!m_pTmp || !m_pDesc) {
            *pErr = VIDR_ERR_ALLOC_MEMORY;
            return false;
        }
        const AVRational tb = std::strcmp(sFormat, "mpeg") == 0 || std::strcmp(sFormat, "mpegts") == 0
            ? AVRational{1, 90000}
            : AVRational{1, 1200000};
        m_pVideo = newVideoStream(m_pDesc, videoCodecId(h.wVideoCodec), 0, 0, tb);
        if (!m_pVideo || m_pVideo->codecpar->codec_id == AV_CODEC_ID_NONE) {
            *pErr = VIDR_ERR_DEC_VIDEO;
            return false;
        }
        m_pAudio = newAudioStream(m_pDesc, audioCodecId(h.wAudioCodec), static_cast<int>(h.dwSampleRate),
                                  h.byAudioChannels, tb);
        m_videoId = m_pVideo->codecpar->codec_id;
        m_bMerge = std::strcmp(sFormat, "mpeg") == 0
            && (h.wVideoCodec == MK_VCODEC_MJPEG || h.wAudioCodec == MK_ACODEC_G711A
                || h.wAudioCodec == MK_ACODEC_G711U);
        return true;
    }

    int read(AVPacket* pkt) override
    {
        if (!m_readAhead.empty()) {
            av_packet_move_ref(pkt, m_readAhead.front().get());
            m_readAhead.pop_front();
            return 0;
        }
        return readNext(pkt);
    }

    int readNext(AVPacket* pkt)
    {
        if (m_bLive && !m_pFmt) {
            const int r = openLiveContext();
            if (r < 0)
                return r;
        }
        for (;;) {
            const int r = m_bMerge ? readMerged(pkt) : readMapped(pkt);
            if (r == AVERROR_EOF && m_bIdleEof) {
                // Only the sender's pause: the stream goes on with the next data.
                m_bIdleEof = false;
                m_bEof = false;
                m_pFmt->pb->eof_reached = 0;
                return AVERROR(EAGAIN);
            }
            if (r < 0)
                return r;
            if (pkt->size == 0) {
                // A place holder in the container's timeline (AVI pads with them): no frame, and
                // to a decoder an empty packet means the end of the stream.
                av_packet_unref(pkt);
                continue;
            }
            if (!decrypt(pkt)) {
                av_packet_unref(pkt);
                continue;
            }
            return 0;
        }
    }

    bool atEof() const override { return m_bEof || (m_pFmt && m_pFmt->pb && avio_feof(m_pFmt->pb)); }

    int seek(const FileIndex* pIdx, int nKeyIdx) override
    {
        if (m_bLive || !m_pFmt)
            return 0;
        if (pIdx && nKeyIdx >= 0 && nKeyIdx < static_cast<int>(pIdx->keys.size())) {
            const FileIndex::Key& key = pIdx->keys[static_cast<size_t>(nKeyIdx)];
            if (pIdx->posOfDecode.empty() && !seeksByTimestamp() && key.nSize > 0) {
                // A byte seek lands near the key, and the packets read first (the tail of a picture
                // before it, or whole pictures that share its position) are no key: the key is told by
                // its bytes. Where they are not found, keys further back are tried, the file's start last.
                for (int nBack = 0;; nBack = nBack ? 2 * nBack : 1) {
                    const int k = std::max(-1, nKeyIdx - nBack);
                    const FileIndex::Key* pFrom = k >= 0 ? &pIdx->keys[static_cast<size_t>(k)] : nullptr;
                    bool bPlaced = false;
                    if (pFrom && pFrom->nFromPos >= 0) {
                        resetRead();
                        m_timeline[0].nOffset = pFrom->nTimelineOffset[0];
                        m_timeline[1].nOffset = pFrom->nTimelineOffset[1];
                        bPlaced = av_seek_frame(m_pFmt, -1, pFrom->nFromPos, AVSEEK_FLAG_BYTE) >= 0;
                    } else {
                        bPlaced = seekToStart();
                    }
                    const int nFromIdx = pFrom && pFrom->nFromPos >= 0 ? pFrom->nFromIdx : 0;
                    if (bPlaced && readUpToBytes(key, key.nDecodeIdx - nFromIdx + 64))
                        return key.nDecodeIdx;
                    if (k < 0)
                        break;
                }
            } else if (pIdx->posOfDecode.empty() || key.nPos < 0) {
                if (seekToKey(key))
                    return key.nDecodeIdx;
            } else {
                // Where the stamps do not rise with the groups (a clock set back, a stamp a later group
                // shares), a seek by stamp lands elsewhere than asked: where it landed is told by the
                // byte position, and from a place before the key the reader reads on to it. Keys
                // further back are tried, the file's start last.
                for (int nBack = 0;; nBack = nBack ? 2 * nBack : 1) {
                    const int k = nKeyIdx - nBack;
                    const bool bPlaced = k >= 0 ? seekToKey(pIdx->keys[static_cast<size_t>(k)]) : seekToStart();
                    if (bPlaced && readUpTo(key.nPos))
                        return key.nDecodeIdx;
                    if (k < 0)
                        break;
                }
            }
        }
        seekToStart();
        return 0;
    }

    bool seeksByTime() const override
    {
        // AVI stamps count frame slots, and the others are sought by byte or lack stamps on some frames.
        const char* sName = m_pFmt && m_pFmt->iformat ? m_pFmt->iformat->name : "";
        return !m_bLive && m_nVideoIdx >= 0
            && (std::strncmp(sName, "mov", 3) == 0 || std::strncmp(sName, "matroska", 8) == 0);
    }

    bool seekToMs(int64_t nMs) override
    {
        if (!seeksByTime())
            return false;
        const AVStream* pSt = m_pFmt->streams[m_nVideoIdx];
        const int64_t nStart = pSt->start_time != AV_NOPTS_VALUE ? pSt->start_time : 0;
        const int64_t ts = nStart + av_rescale_q(std::max<int64_t>(0, nMs), AVRational{1, 1000}, pSt->time_base);
        if (av_seek_frame(m_pFmt, m_nVideoIdx, ts, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        resetRead();
        return true;
    }

    const char* formatName() const override
    {
        return m_pFmt && m_pFmt->iformat ? m_pFmt->iformat->name : m_sLiveFormat.c_str();
    }
    int64_t durationMs() const override
    {
        if (m_nFixedDurationMs > 0)
            return m_nFixedDurationMs;
        return m_pFmt && m_pFmt->duration != AV_NOPTS_VALUE && m_pFmt->duration > 0 ? m_pFmt->duration / 1000 : 0;
    }
    bool isLive() const override { return m_bLive; }
    const AVFormatContext* plainContainer() const override { return m_bPlainFile ? m_pFmt : nullptr; }
    std::shared_ptr<const ProbedFile> probed() const override { return m_pProbed; }
    void setInterrupt(InterruptFlags* pFlags) override
    {
        m_pFlags = pFlags; // a file's callback reads it through the source
        m_nStopSeenUs = 0;
        if (m_pFmt && m_bLive)
            m_pFmt->interrupt_callback.opaque = pFlags;
    }
    int64_t absBaseMs() const override
    {
        // The descriptor's start is the absolute time of the first picture.
        const int64_t nStart = m_nLiveStartMs.load(), nFirst = m_nFirstVideoMs.load();
        return nStart > 0 && nFirst >= 0 ? nStart - nFirst : 0;
    }
    void timelineOffsets(int64_t* pVideo, int64_t* pAudio) const override
    {
        *pVideo = m_timeline[0].nOffset;
        *pAudio = m_timeline[1].nOffset;
    }

    // Containers whose timestamp seek lands on the key frame we ask for; the others are sought by byte.
    bool seeksByTimestamp() const
    {
        const char* sName = m_pFmt && m_pFmt->iformat ? m_pFmt->iformat->name : "";
        static const char* const kNames[] = {"mov", "matroska", "avi", "flv", "asf", "nut"};
        for (const char* s : kNames) {
            if (std::strncmp(sName, s, std::strlen(s)) == 0)
                return true;
        }
        return false;
    }

private:
    // Positions the reader at a key frame of the index: by byte where the container is sought by byte,
    // else by the key's stamp. (Matroska would take a byte position too, and go on at the next cluster,
    // but complains of the data it skips on its way there.)
    bool seekToKey(const FileIndex::Key& key)
    {
        resetRead();
        m_timeline[0].nOffset = key.nTimelineOffset[0];
        m_timeline[1].nOffset = key.nTimelineOffset[1];
        if (!seeksByTimestamp() && key.nPos >= 0)
            return av_seek_frame(m_pFmt, -1, key.nPos, AVSEEK_FLAG_BYTE) >= 0;
        // By the key frame's presentation time: MP4, Matroska and NUT take the target as one, and the
        // key's decode time (earlier by the reorder delay) would land a whole group before it, decoded
        // for nothing. Where an index holds decode times the key's own presentation time still lies
        // before the next key's.
        const int64_t ts = key.nPts != AV_NOPTS_VALUE ? key.nPts : key.nDts;
        return ts != AV_NOPTS_VALUE && av_seek_frame(m_pFmt, m_nVideoIdx, ts, AVSEEK_FLAG_BACKWARD) >= 0;
    }

    bool seekToStart()
    {
        resetRead();
        int ret = -1;
        if (seeksByTimestamp()) {
            const AVStream* pSt = m_pFmt->streams[m_nVideoIdx];
            const int64_t ts = pSt->start_time != AV_NOPTS_VALUE ? pSt->start_time : 0;
            ret = av_seek_frame(m_pFmt, m_nVideoIdx, ts, AVSEEK_FLAG_BACKWARD);
            if (ret < 0)
                ret = av_seek_frame(m_pFmt, m_nVideoIdx, INT64_MIN / 2, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
        }
        if (ret < 0)
            ret = av_seek_frame(m_pFmt, -1, m_pFmt->skip_initial_bytes, AVSEEK_FLAG_BYTE);
        return ret >= 0;
    }

    void resetRead()
    {
        m_readAhead.clear();
        m_pPending.reset();
        m_bEof = false;
        m_bWaitKey = false;
        m_timeline[0] = m_timeline[1] = Timeline();
    }

    // Where a video packet read on the way to a key frame lies against it.
    enum class Reached { Before, Here, Past };

    // Reads on to the video packet judge(packet) finds Here and keeps it, with the other streams'
    // packets read just before it, for read(); false when judge finds one Past, or the file ends first.
    template <class Judge> bool readUpToVideo(Judge judge)
    {
        std::deque<mediakit::AvPacketPtr> ahead;
        int nErrors = 0;
        for (;;) {
            mediakit::AvPacketPtr p = mediakit::makePacket();
            const int r = readNext(p.get());
            if (r < 0) {
                if (r != AVERROR_EOF && r != AVERROR_EXIT && !atEof() && ++nErrors < 100)
                    continue;
                return false;
            }
            nErrors = 0;
            if (p->stream_index != 0) {
                ahead.push_back(std::move(p));
                continue;
            }
            const Reached at = judge(p.get());
            if (at == Reached::Past)
                return false;
            if (at == Reached::Before) {
                ahead.clear(); // before the key: nothing there is wanted
                continue;
            }
            ahead.push_back(std::move(p));
            m_readAhead = std::move(ahead);
            return true;
        }
    }

    // Reads on to the video packet at byte position nPos (see readUpToVideo).
    bool readUpTo(int64_t nPos)
    {
        return readUpToVideo([&](const AVPacket* p) {
            if (p->pos >= 0 && p->pos < nPos)
                return Reached::Before;
            return p->pos == nPos ? Reached::Here : Reached::Past;
        });
    }

    // Reads on to the video packet whose bytes are the key's (FileIndex::Key: its size and CRC, past its
    // twins), or end with them: a demuxer's parser that starts mid-picture may hand the tail of the
    // picture before out with the key. Past it once nMaxPackets video packets are read without it.
    bool readUpToBytes(const FileIndex::Key& key, int nMaxPackets)
    {
        int nVideo = 0, nTwins = key.nTwins;
        return readUpToVideo([&](AVPacket* p) {
            if (++nVideo > nMaxPackets)
                return Reached::Past;
            const int nExtra = p->size - key.nSize;
            if (nExtra < 0 || FileIndex::tailCrc(p->data + nExtra, key.nSize) != key.nCrc || nTwins-- > 0)
                return Reached::Before;
            if (nExtra > 0) {
                // The tail of the picture before came with it; that packet's stamps are not the key's.
                p->data += nExtra;
                p->size = key.nSize;
                p->pts = key.nPts;
                p->dts = key.nDts;
            }
            p->flags |= AV_PKT_FLAG_KEY;
            return Reached::Here;
        });
    }

    // Only MP4/MOV: its header lists every stream and its sample tables give every packet's time
    // stamps, key flag and position, so a reader that skips the probe reads the same packets.
    // Containers whose time stamps libavformat guesses from what the probe found are probed again.
    bool headerDescribesAll() const
    {
        return m_pFmt->iformat && std::strcmp(m_pFmt->iformat->name, "mov,mp4,m4a,3gp,3g2,mj2") == 0
            && !(m_pFmt->ctx_flags & AVFMTCTX_NOHEADER);
    }

    std::shared_ptr<const ProbedFile> describeProbe(size_t nSkip, const ZqStreamInfo* pZq) const
    {
        auto p = std::make_shared<ProbedFile>();
        p->nSkip = nSkip;
        p->bHasZq = pZq != nullptr;
        if (pZq)
            p->zq = *pZq;
        p->nFixedDurationMs = m_nFixedDurationMs;
        if (!headerDescribesAll())
            return p;
        for (unsigned i = 0; i < m_pFmt->nb_streams; ++i) {
            const AVStream* st = m_pFmt->streams[i];
            ProbedFile::Stream s;
            s.pPar = avcodec_parameters_alloc();
            if (!s.pPar || avcodec_parameters_copy(s.pPar, st->codecpar) < 0) {
                avcodec_parameters_free(&s.pPar);
                p->streams.clear(); // the others are freed with p
                return p;
            }
            s.timeBase = st->time_base;
            s.avgRate = st->avg_frame_rate;
            s.realRate = st->r_frame_rate;
            s.nStart = st->start_time;
            s.nDuration = st->duration;
            s.nFrames = st->nb_frames;
            p->streams.push_back(s);
        }
        p->nFmtStart = m_pFmt->start_time;
        p->nFmtDuration = m_pFmt->duration;
        p->nFmtBitRate = m_pFmt->bit_rate;
        return p;
    }

    // The stream information of an earlier open of this file in place of a probe; false when the
    // container needs one or does not match what was found then (the file changed).
    bool takeStreamInfo(const ProbedFile& p)
    {
        if (p.streams.empty() || !headerDescribesAll() || m_pFmt->nb_streams != p.streams.size())
            return false;
        for (unsigned i = 0; i < m_pFmt->nb_streams; ++i) {
            const AVStream* st = m_pFmt->streams[i];
            const ProbedFile::Stream& s = p.streams[i];
            if (st->codecpar->codec_type != s.pPar->codec_type || st->codecpar->codec_id != s.pPar->codec_id
                || av_cmp_q(st->time_base, s.timeBase) != 0)
                return false;
        }
        for (unsigned i = 0; i < m_pFmt->nb_streams; ++i) {
            AVStream* st = m_pFmt->streams[i];
            const ProbedFile::Stream& s = p.streams[i];
            if (avcodec_parameters_copy(st->codecpar, s.pPar) < 0)
                return false;
            st->avg_frame_rate = s.avgRate;
            st->r_frame_rate = s.realRate;
            st->start_time = s.nStart;
            st->duration = s.nDuration;
            st->nb_frames = s.nFrames;
        }
        m_pFmt->start_time = p.nFmtStart;
        m_pFmt->duration = p.nFmtDuration;
        m_pFmt->bit_rate = p.nFmtBitRate;
        return true;
    }

    void fixProgramStream(const ZqStreamInfo& z)
    {
        for (unsigned i = 0; i < m_pFmt->nb_streams; ++i) {
            AVStream* st = m_pFmt->streams[i];
            AVCodecParameters* par = st->codecpar;
            if (z.videoStreamType == 0xB1 && (st->id & 0xF0) == 0xE0) {
                par->codec_type = AVMEDIA_TYPE_VIDEO;
                par->codec_id = AV_CODEC_ID_MJPEG;
                if (z.width && z.height) {
                    par->width = z.width;
                    par->height = z.height;
                }
                if (z.frameInterval90k)
                    st->avg_frame_rate = st->r_frame_rate = AVRational{90000, static_cast<int>(z.frameInterval90k)};
            } else if ((z.audioStreamType == 0x90 || z.audioStreamType == 0x91) && (st->id & 0xE0) == 0xC0) {
                par->codec_type = AVMEDIA_TYPE_AUDIO;
                par->codec_id = z.audioStreamType == 0x90 ? AV_CODEC_ID_PCM_ALAW : AV_CODEC_ID_PCM_MULAW;
                par->sample_rate = z.sampleRate ? static_cast<int>(z.sampleRate) : 8000;
                av_channel_layout_uninit(&par->ch_layout);
                av_channel_layout_default(&par->ch_layout, z.audioChannels ? z.audioChannels : 1);
                par->bits_per_coded_sample = 8;
                par->frame_size = 0;
            } else if (par->codec_type == AVMEDIA_TYPE_VIDEO && z.frameInterval90k && st->avg_frame_rate.num <= 0) {
                st->avg_frame_rate = st->r_frame_rate = AVRational{90000, static_cast<int>(z.frameInterval90k)};
            }
        }
    }

    static int liveRead(void* pOpaque, uint8_t* pBuf, int nSize)
    {
        auto* self = static_cast<LibavSource*>(pOpaque);
        while (self->m_nChunkPos >= self->m_chunk.size()) {
            if (interrupted(self->m_pFlags))
                return AVERROR_EXIT;
            if (self->m_pBuf->closed() || self->m_bIdleEof)
                return AVERROR_EOF;
            if (self->m_pBuf->pop(&self->m_chunk, kStreamWaitMs)) {
                self->m_nChunkPos = 0;
                self->lookForStartTime();
                self->m_idleSince = std::chrono::steady_clock::now();
                self->m_bDataCame = true;
            } else if (self->m_bDataCame && std::chrono::steady_clock::now() - self->m_idleSince >= kIdleFlush) {
                // The sender has stopped: a demuxer and its parser hold the last frames until the
                // next ones begin. An end of data makes them let go; read() takes it back. Told again
                // while the silence lasts, so the engine learns of it (and empties its decoder) instead
                // of waiting in here.
                self->m_idleSince = std::chrono::steady_clock::now();
                self->m_bIdleEof = true;
                return AVERROR_EOF;
            }
        }
        const size_t n = std::min(static_cast<size_t>(nSize), self->m_chunk.size() - self->m_nChunkPos);
        std::memcpy(pBuf, self->m_chunk.data() + self->m_nChunkPos, n);
        self->m_nChunkPos += n;
        return static_cast<int>(n);
    }

    // A live program or transport stream may carry its start time in the system's descriptor of
    // its stream map; the first megabyte is searched for it.
    void lookForStartTime()
    {
        if (m_nLiveStartMs.load() > 0 || m_nScanned > (1u << 20))
            return;
        m_scan.insert(m_scan.end(), m_chunk.begin(), m_chunk.end());
        m_nScanned += m_chunk.size();
        ZqStreamInfo z;
        const bool bFound = m_sLiveFormat == "mpeg" ? FindProgramStreamMap(m_scan.data(), m_scan.size(), &z)
                                                    : FindTsProgramMap(m_scan.data(), m_scan.size(), &z);
        if (bFound && z.hasZq && z.hasStartTime) {
            m_nLiveStartMs = z.startTimeMs;
            m_scan.clear();
        } else if (m_scan.size() > 65536) {
            m_scan.erase(m_scan.begin(), m_scan.end() - 4096); // a map may straddle two chunks
        }
    }

    int openLiveContext()
    {
        if (interrupted(m_pFlags))
            return AVERROR_EXIT;
        const int kBuf = 32768;
        // Replaces (and frees) the one of a try that found no header.
        m_pAvio = mediakit::makeCustomIo(kBuf, false, this, &LibavSource::liveRead, nullptr);
        m_pFmt = avformat_alloc_context();
        if (!m_pAvio || !m_pFmt)
            return AVERROR(ENOMEM);
        m_pFmt->pb = m_pAvio.get();
        m_pFmt->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (m_bMerge)
            m_pFmt->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
        m_pFmt->interrupt_callback.callback = interruptFlagsCb;
        m_pFmt->interrupt_callback.opaque = m_pFlags;
        m_pFmt->probesize = 65536;
        m_pFmt->max_analyze_duration = 500000;
        const AVInputFormat* pIn = av_find_input_format(m_sLiveFormat.c_str());
        const int r = avformat_open_input(&m_pFmt, nullptr, pIn, nullptr);
        if (r < 0) {
            m_pFmt = nullptr;
            if (interrupted(m_pFlags))
                return AVERROR_EXIT;
            // The demuxer retries on every read until the stream gives a header it takes.
            m_openFailures.fail(r);
            return AVERROR_INVALIDDATA;
        }
        m_openFailures.end();
        // The header names the codecs; the stream's own packets only need to be told apart.
        m_nVideoIdx = m_nAudioIdx = -1;
        return 0;
    }

    // The next packet of our video or audio stream, stream_index mapped to 0 / 1.
    int readMapped(AVPacket* pkt)
    {
        for (;;) {
            const int r = av_read_frame(m_pFmt, pkt);
            if (r < 0) {
                if (r == AVERROR_EOF || avio_feof(m_pFmt->pb))
                    m_bEof = true;
                return r;
            }
            const AVStream* st = m_pFmt->streams[pkt->stream_index];
            int nKind = -1;
            if (m_bLive) {
                if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO
                    && (m_nVideoIdx < 0 || m_nVideoIdx == pkt->stream_index)) {
                    m_nVideoIdx = pkt->stream_index;
                    nKind = 0;
                } else if (m_pAudio && st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO
                           && (m_nAudioIdx < 0 || m_nAudioIdx == pkt->stream_index)) {
                    m_nAudioIdx = pkt->stream_index;
                    nKind = 1;
                }
                if (nKind >= 0) {
                    av_packet_rescale_ts(pkt, st->time_base, (nKind == 0 ? m_pVideo : m_pAudio)->time_base);
                    if (nKind == 0 && m_nFirstVideoMs.load() < 0 && pkt->pts != AV_NOPTS_VALUE)
                        m_nFirstVideoMs = av_rescale_q(pkt->pts, m_pVideo->time_base, AVRational{1, 1000});
                }
            } else if (pkt->stream_index == m_nVideoIdx) {
                nKind = 0;
            } else if (pkt->stream_index == m_nAudioIdx) {
                nKind = 1;
            }
            if (nKind < 0) {
                av_packet_unref(pkt);
                continue;
            }
            pkt->stream_index = nKind;
            if (m_bJoinTimeline)
                joinTimeline(pkt, nKind);
            return 0;
        }
    }

    // Program stream read without parsers: a frame is a packet with a time stamp and the packets
    // without one that follow it in the same stream.
    int readMerged(AVPacket* pkt)
    {
        for (;;) {
            if (!m_pPending) {
                const int r = readMapped(m_pTmp.get());
                if (r < 0)
                    return r;
                m_pPending = mediakit::makePacket();
                av_packet_move_ref(m_pPending.get(), m_pTmp.get());
                continue;
            }
            const int r = readMapped(m_pTmp.get());
            if (r >= 0 && m_pTmp->stream_index == m_pPending->stream_index && m_pTmp->pts == AV_NOPTS_VALUE) {
                const int nOld = m_pPending->size;
                if (av_grow_packet(m_pPending.get(), m_pTmp->size) >= 0)
                    std::memcpy(m_pPending->data + nOld, m_pTmp->data, static_cast<size_t>(m_pTmp->size));
                av_packet_unref(m_pTmp.get());
                continue;
            }
            av_packet_move_ref(pkt, m_pPending.get());
            m_pPending.reset();
            if (r >= 0) {
                m_pPending = mediakit::makePacket();
                av_packet_move_ref(m_pPending.get(), m_pTmp.get());
            }
            if (pkt->stream_index == 0) {
                if (isKeyFrame(m_videoId, pkt->data, static_cast<size_t>(pkt->size)))
                    pkt->flags |= AV_PKT_FLAG_KEY;
                else
                    pkt->flags &= ~AV_PKT_FLAG_KEY;
            } else {
                pkt->flags |= AV_PKT_FLAG_KEY;
            }
            return 0;
        }
    }

    // Recordings joined byte-wise (as recorders and copies make them) start their time stamps again
    // partway. Read in decode order, a time stamp that goes back, or leaps ahead by more than any
    // real gap, starts a new part: the part is moved so that its first picture is shown one frame
    // after the last picture of the part before. Lined up by decode stamps instead, parts with and
    // without B-frames would overlap or leave a gap as long as the reorder delay.
    void joinTimeline(AVPacket* pkt, int nKind)
    {
        Timeline& tl = m_timeline[nKind];
        // Only decode time stamps grow steadily; presentation stamps go back at every B-frame.
        const int64_t t = pkt->dts;
        if (t != AV_NOPTS_VALUE) {
            const AVStream* st = nKind == 0 ? m_pVideo : m_pAudio;
            const int64_t c = t + tl.nOffset;
            const int64_t nLeap = av_rescale_q(10, AVRational{1, 1}, st->time_base);
            if (tl.bHave && (c < tl.nLast || c > tl.nLast + nLeap)) {
                int64_t nStep = pkt->duration > 0 ? pkt->duration : 0;
                const AVRational fr = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
                if (nKind == 0 && fr.num > 0 && fr.den > 0)
                    nStep = av_rescale_q(1, av_inv_q(fr), st->time_base);
                // A part starts with a key frame, the first picture it shows.
                if (pkt->pts != AV_NOPTS_VALUE && tl.bHaveMaxPts)
                    tl.nOffset += tl.nMaxPts + nStep - (pkt->pts + tl.nOffset);
                else
                    tl.nOffset += tl.nLast + nStep - c;
            }
            tl.nLast = t + tl.nOffset;
            tl.bHave = true;
        }
        if (pkt->pts != AV_NOPTS_VALUE) {
            pkt->pts += tl.nOffset;
            tl.nMaxPts = tl.bHaveMaxPts ? std::max(tl.nMaxPts, pkt->pts) : pkt->pts;
            tl.bHaveMaxPts = true;
        }
        if (pkt->dts != AV_NOPTS_VALUE)
            pkt->dts += tl.nOffset;
    }

    // MP4 common encryption (AES-128 CTR): decrypted here with the port's current key, so a key
    // given after the open works at once. False drops the packet.
    bool decrypt(AVPacket* pkt)
    {
        size_t nSd = 0;
        const uint8_t* sd = av_packet_get_side_data(pkt, AV_PKT_DATA_ENCRYPTION_INFO, &nSd);
        if (!sd) {
            if (pkt->stream_index == 0 && m_bWaitKey) {
                if (pkt->flags & AV_PKT_FLAG_KEY)
                    m_bWaitKey = false;
                else
                    markDiscard(pkt);
            }
            return true;
        }
        AVEncryptionInfo* info = av_encryption_info_get_side_data(sd, nSd);
        if (!info)
            return false;
        uint64_t nGen = 0;
        const MediaKey key = m_pKeys ? m_pKeys->get(&nGen) : MediaKey{};
        // Writers derive key ids as they like: the user's key is tried whatever the id, and told
        // right or wrong by what it decrypts.
        if (nGen != m_nCheckedGen) {
            m_nCheckedGen = nGen;
            m_keyCheck = IsEmptyKey(key) ? KeyCheck::None : KeyCheck::Unchecked;
        }
        EncState st = m_keyCheck == KeyCheck::None ? ENC_NO_KEY
            : m_keyCheck == KeyCheck::Wrong        ? ENC_WRONG_KEY
                                                   : ENC_KEY_OK;
        bool bOk = st == ENC_KEY_OK && info->scheme == MKBETAG('c', 'e', 'n', 'c') && info->iv_size <= 16;
        if (bOk) {
            if (!m_pAes || nGen != m_nAesGen) {
                av_aes_ctr_free(m_pAes);
                m_pAes = av_aes_ctr_alloc();
                bOk = m_pAes && av_aes_ctr_init(m_pAes, key.data()) >= 0;
                m_nAesGen = nGen;
            }
        }
        if (bOk && av_packet_make_writable(pkt) >= 0) {
            uint8_t iv[16] = {};
            std::memcpy(iv, info->iv, info->iv_size);
            av_aes_ctr_set_full_iv(m_pAes, iv);
            uint8_t* p = pkt->data;
            size_t nLeft = static_cast<size_t>(pkt->size);
            if (!info->subsample_count) {
                av_aes_ctr_crypt(m_pAes, p, p, static_cast<int>(nLeft));
            } else {
                for (uint32_t i = 0; i < info->subsample_count && bOk; ++i) {
                    const size_t nClear = info->subsamples[i].bytes_of_clear_data;
                    const size_t nProt = info->subsamples[i].bytes_of_protected_data;
                    if (nClear + nProt > nLeft) {
                        bOk = false;
                        break;
                    }
                    p += nClear;
                    av_aes_ctr_crypt(m_pAes, p, p, static_cast<int>(nProt));
                    p += nProt;
                    nLeft -= nClear + nProt;
                }
            }
        } else {
            bOk = false;
        }
        av_encryption_info_free(info);
        if (bOk && m_keyCheck == KeyCheck::Unchecked && pkt->stream_index == 0 && (pkt->flags & AV_PKT_FLAG_KEY)) {
            if (decodesCleanly(pkt)) {
                m_keyCheck = KeyCheck::Right;
            } else if (holdsKeyPicture(pkt)) {
                m_keyCheck = KeyCheck::Wrong;
                st = ENC_WRONG_KEY;
                bOk = false;
            } else {
                // Flagged a key frame, yet its own headers name no key picture (libavformat's parser
                // can take an encrypted picture for one): it cannot stand alone, so it judges nothing.
                bOk = false;
            }
        }
        m_nEnc = st;
        if (pkt->stream_index == 0) {
            if (!bOk)
                m_bWaitKey = true;
            else if (m_bWaitKey && !(pkt->flags & AV_PKT_FLAG_KEY))
                bOk = false;
            else
                m_bWaitKey = false;
        }
        if (!bOk)
            markDiscard(pkt);
        return true;
    }

    // Whether an H.264/H.265 packet holds an IDR/IRAP picture by its NAL headers, which common
    // encryption leaves clear. Other codecs have only the container's key flag to go by.
    bool holdsKeyPicture(const AVPacket* pkt) const
    {
        const AVCodecParameters* par = m_pVideo->codecpar;
        const bool bHevc = par->codec_id == AV_CODEC_ID_HEVC;
        if (!bHevc && par->codec_id != AV_CODEC_ID_H264)
            return true;
        // MP4's parameter record (first byte 1) gives the size of the NAL lengths; else Annex-B.
        const uint8_t* x = par->extradata;
        const size_t nLengthSize = x && par->extradata_size >= (bHevc ? 23 : 7) && x[0] == 1
            ? static_cast<size_t>((bHevc ? x[21] : x[4]) & 3) + 1
            : 0;
        return mediakit::IsKeyAccessUnit(bHevc, pkt->data, static_cast<size_t>(pkt->size), nLengthSize);
    }

    // Whether a decrypted key frame decodes without an error: a wrong key turns it into noise.
    bool decodesCleanly(const AVPacket* pkt) const
    {
        const AVCodec* pCodec = avcodec_find_decoder(m_pVideo->codecpar->codec_id);
        mediakit::AvCodecContextPtr pDec(pCodec ? avcodec_alloc_context3(pCodec) : nullptr);
        if (!pDec || avcodec_parameters_to_context(pDec.get(), m_pVideo->codecpar) < 0)
            return true; // nothing to judge with: the decoder will tell
        pDec->thread_count = 1;
        pDec->err_recognition = AV_EF_EXPLODE | AV_EF_BITSTREAM | AV_EF_BUFFER;
        if (avcodec_open2(pDec.get(), pCodec, nullptr) < 0)
            return true;
        mediakit::AvFramePtr frame = mediakit::makeFrame();
        if (avcodec_send_packet(pDec.get(), pkt) < 0 || avcodec_send_packet(pDec.get(), nullptr) < 0)
            return false;
        const int r = avcodec_receive_frame(pDec.get(), frame.get());
        return r >= 0 && !frame->decode_error_flags && !(frame->flags & AV_FRAME_FLAG_CORRUPT);
    }

    static void markDiscard(AVPacket* pkt)
    {
        const int64_t pts = pkt->pts, dts = pkt->dts, pos = pkt->pos;
        const int nFlags = pkt->flags, nIdx = pkt->stream_index;
        av_packet_unref(pkt);
        pkt->pts = pts;
        pkt->dts = dts;
        pkt->pos = pos;
        pkt->flags = nFlags | AV_PKT_FLAG_DISCARD;
        pkt->stream_index = nIdx;
    }

    // A stop raised while libavformat is in the middle of reading a local file lets the call finish
    // before it is cut. libav checks the stop between two fills of its read buffer: a read cut there
    // hands on half a picture (libav then reports a corrupt packet, a partial file, a broken picture)
    // and a cut open reports a file without its header, all for a stop the port asked for. The
    // threads look at the stop between calls, and a call on a local file ends within the grace; only
    // a disk that answers that slowly is cut.
    static int fileInterruptCb(void* pOpaque)
    {
        auto* self = static_cast<LibavSource*>(pOpaque);
        if (!interrupted(self->m_pFlags)) {
            self->m_nStopSeenUs = 0;
            return 0;
        }
        const int64_t nNowUs = mediakit::MonotonicUs();
        if (self->m_nStopSeenUs == 0)
            self->m_nStopSeenUs = nNowUs;
        return nNowUs - self->m_nStopSeenUs >= kFileStopGraceUs ? 1 : 0;
    }
    static constexpr int64_t kFileStopGraceUs = 500000;

    AVFormatContext* m_pFmt = nullptr;
    int64_t m_nStopSeenUs = 0;                   // files: when the callback first saw the stop, 0 while there is none
    std::shared_ptr<const ProbedFile> m_pProbed; // files: set by openFile
    AVFormatContext* m_pDesc = nullptr;          // live: the streams the header describes
    mediakit::AvIoPtr m_pAvio;                   // live input: what m_pFmt reads through
    InterruptFlags* m_pFlags = nullptr;
    std::shared_ptr<KeyBox> m_pKeys;
    std::shared_ptr<StreamBuffer> m_pBuf;
    std::vector<uint8_t> m_chunk;
    size_t m_nChunkPos = 0;
    // Live: when data last came (or the silence was last told), whether any came, and an end told
    // for a pause.
    std::chrono::steady_clock::time_point m_idleSince;
    bool m_bDataCame = false;
    bool m_bIdleEof = false;
    // Live: the start time of the system's descriptor, and the first video time stamp (ms).
    std::vector<uint8_t> m_scan;
    size_t m_nScanned = 0;
    std::atomic<int64_t> m_nLiveStartMs{0};
    std::atomic<int64_t> m_nFirstVideoMs{-1};
    std::string m_sLiveFormat;
    mediakit::AvFailureRun m_openFailures{"Vidarun LibavSource::openLiveContext()", "avformat_open_input",
                                          "live stream"};
    bool m_bLive = false;
    int m_nVideoIdx = -1;
    int m_nAudioIdx = -1;
    AVCodecID m_videoId = AV_CODEC_ID_NONE;
    bool m_bMerge = false;
    bool m_bPlainFile = false; // opened by openFile without our program-stream fixes
    bool m_bEof = false;
    bool m_bWaitKey = false;
    int64_t m_nFixedDurationMs = 0;
    mediakit::AvPacketPtr m_pPending;              // merged read: the frame being gathered
    std::deque<mediakit::AvPacketPtr> m_readAhead; // read by a seek on its way to a key, for read()
    mediakit::AvPacketPtr m_pTmp;
    AVAESCTR* m_pAes = nullptr;
    uint64_t m_nAesGen = 0;
    // The current key judged by the first key frame it decrypts.
    enum class KeyCheck { None, Unchecked, Right, Wrong };
    KeyCheck m_keyCheck = KeyCheck::None;
    uint64_t m_nCheckedGen = ~0ull;
    struct Timeline {
        bool bHave = false;
        int64_t nLast = 0;   // last decode time stamp, moved
        int64_t nOffset = 0; // added to the time stamps of the current part
        bool bHaveMaxPts = false;
        int64_t nMaxPts = 0; // latest presentation time stamp, moved
    };
    bool m_bJoinTimeline = false; // program and transport stream files
    Timeline m_timeline[2];
};

// ---------------------------------------------------------------------------------------------------
// Live own container (after a media header of system format 1)

class OwnStreamSource : public Source {
public:
    ~OwnStreamSource() override { avformat_free_context(m_pDesc); }

    bool open(const STMEDIAHEADER& h, std::shared_ptr<StreamBuffer> pBuf, InterruptFlags* pFlags,
              std::shared_ptr<KeyBox> pKeys, unsigned* pErr)
    {
        m_pBuf = std::move(pBuf);
        m_pFlags = pFlags;
        m_pKeys = std::move(pKeys);
        m_pDesc = avformat_alloc_context();
        if (!m_pDesc) {
            *pErr = VIDR_ERR_ALLOC_MEMORY;
            return false;
        }
        m_pVideo = newVideoStream(m_pDesc, videoCodecId(h.wVideoCodec), 0, 0, AVRational{1, 1000});
        if (!m_pVideo || m_pVideo->codecpar->codec_id == AV_CODEC_ID_NONE) {
            *pErr = VIDR_ERR_DEC_VIDEO;
            return false;
        }
        m_pAudio = newAudioStream(m_pDesc, audioCodecId(h.wAudioCodec), static_cast<int>(h.dwSampleRate),
                                  h.byAudioChannels, AVRational{1, 1000});
        return true;
    }

    int read(AVPacket* pkt) override
    {
        for (;;) {
            if (interrupted(m_pFlags))
                return AVERROR_EXIT;
            if (m_bHeadPending && !takeHead())
                return AVERROR(EAGAIN);
            OwnGroup g;
            if (m_scanner.Next(&g, true) == OwnParse::Ok) {
                if (!g.blocks.empty())
                    decryptGroup(g);
                takePrivateBlocks(g, *m_pSide);
                bool bEnc = false;
                if (!groupToPacket(g, m_pAudio != nullptr, pkt, &bEnc))
                    continue;
                if (pkt->stream_index == 0) {
                    if (bEnc)
                        m_bWaitKey = true;
                    else if (m_bWaitKey && !(pkt->flags & AV_PKT_FLAG_KEY))
                        pkt->flags |= AV_PKT_FLAG_DISCARD;
                    else
                        m_bWaitKey = false;
                    if (g.absTimeMs > 0)
                        m_nAbsBase = g.absTimeMs - g.relTimeMs;
                }
                return 0;
            }
            std::vector<uint8_t> chunk;
            if (!m_pBuf->pop(&chunk, kStreamWaitMs))
                return m_pBuf->closed() ? AVERROR_EOF : AVERROR(EAGAIN);
            m_scanner.Feed(chunk.data(), chunk.size());
        }
    }

    bool atEof() const override { return false; }
    int seek(const FileIndex*, int) override { return 0; }
    const char* formatName() const override { return "own-live"; }
    bool isLive() const override { return true; }
    int64_t absBaseMs() const override { return m_nAbsBase.load(); }

private:
    // An own file header may lead the data; it carries the key check value.
    bool takeHead()
    {
        while (m_head.size() < OWN_FILE_HEADER_SIZE) {
            std::vector<uint8_t> chunk;
            if (!m_pBuf->pop(&chunk, kStreamWaitMs))
                return false;
            m_head.insert(m_head.end(), chunk.begin(), chunk.end());
        }
        m_bHeadPending = false;
        size_t nSkip = 0;
        OwnFileHeader fh;
        if (IsOwnFileHeaderMagic(m_head.data(), m_head.size())
            && ParseOwnFileHeader(m_head.data(), m_head.size(), &fh)) {
            m_bHasFileHeader = true;
            m_fileHeader = fh;
            nSkip = OWN_FILE_HEADER_SIZE;
        }
        m_scanner.Feed(m_head.data() + nSkip, m_head.size() - nSkip);
        m_head.clear();
        return true;
    }

    void decryptGroup(OwnGroup& g)
    {
        bool bAny = false;
        for (const OwnBlock& b : g.blocks)
            bAny = bAny || b.encrypted;
        if (!bAny)
            return;
        const MediaKey key = m_pKeys ? m_pKeys->get() : MediaKey{};
        EncState st = ENC_NO_KEY;
        if (!IsEmptyKey(key))
            st = !m_bHasFileHeader || KeyCheckValue(key) == m_fileHeader.keyCheck ? ENC_KEY_OK : ENC_WRONG_KEY;
        m_nEnc = st;
        if (st != ENC_KEY_OK)
            return;
        for (OwnBlock& b : g.blocks)
            DecryptOwnBlock(key, &b);
    }

    std::shared_ptr<StreamBuffer> m_pBuf;
    InterruptFlags* m_pFlags = nullptr;
    std::shared_ptr<KeyBox> m_pKeys;
    AVFormatContext* m_pDesc = nullptr;
    COwnScanner m_scanner;
    std::vector<uint8_t> m_head;
    bool m_bHeadPending = true;
    bool m_bHasFileHeader = false;
    OwnFileHeader m_fileHeader;
    bool m_bWaitKey = false;
    std::atomic<int64_t> m_nAbsBase{0};
};

// ---------------------------------------------------------------------------------------------------
// RTP packets described by SDP text

class RtpSource : public Source {
public:
    ~RtpSource() override { avformat_free_context(m_pDesc); }

    bool open(const SdpSession& sdp, std::shared_ptr<StreamBuffer> pBuf, InterruptFlags* pFlags, unsigned* pErr)
    {
        m_pBuf = std::move(pBuf);
        m_pFlags = pFlags;
        m_pDesc = avformat_alloc_context();
        if (!m_pDesc) {
            *pErr = VIDR_ERR_ALLOC_MEMORY;
            return false;
        }
        for (const SdpMedia& m : sdp.media) {
            if (m.kind == 1 && !m_pVideo && (m.codec == MK_VCODEC_H264 || m.codec == MK_VCODEC_H265)) {
                const int nClock = m.clockRate ? static_cast<int>(m.clockRate) : 90000;
                m_pVideo = newVideoStream(m_pDesc, videoCodecId(m.codec), static_cast<int>(m.width),
                                          static_cast<int>(m.height), AVRational{1, nClock});
                if (!m_pVideo)
                    break;
                setExtradata(m_pVideo->codecpar, m.config);
                m_nVideoPt = m.payloadType;
                m_pVideoDepack =
                    std::make_unique<CRtpDepacketizer>(m.codec == MK_VCODEC_H265 ? RtpCodec::H265 : RtpCodec::H264);
            } else if (m.kind == 0 && !m_pAudio
                       && (m.codec == MK_ACODEC_G711U || m.codec == MK_ACODEC_G711A || m.codec == MK_ACODEC_AAC)) {
                const int nClock = m.clockRate ? static_cast<int>(m.clockRate) : 8000;
                m_pAudio = newAudioStream(m_pDesc, audioCodecId(m.codec), nClock, m.channels, AVRational{1, nClock});
                if (!m_pAudio)
                    continue;
                RtpCodec c = m.codec == MK_ACODEC_AAC ? RtpCodec::AAC
                    : m.codec == MK_ACODEC_G711U      ? RtpCodec::G711U
                                                      : RtpCodec::G711A;
                m_pAudioDepack = std::make_unique<CRtpDepacketizer>(c);
                if (m.codec == MK_ACODEC_AAC) {
                    setExtradata(m_pAudio->codecpar, m.config);
                    auto num = [&](const char* k, int d) {
                        auto it = m.fmtp.find(k);
                        return it == m.fmtp.end() ? d : std::atoi(it->second.c_str());
                    };
                    m_pAudioDepack->SetAacParams(num("sizelength", 13), num("indexlength", 3),
                                                 num("indexdeltalength", 3));
                }
                m_nAudioPt = m.payloadType;
            }
        }
        if (!m_pVideo) {
            *pErr = VIDR_ERR_DEC_VIDEO;
            return false;
        }
        return true;
    }

    int read(AVPacket* pkt) override
    {
        for (;;) {
            if (interrupted(m_pFlags))
                return AVERROR_EXIT;
            if (!m_ready.empty()) {
                Ready& r = m_ready.front();
                const bool bOk = fillPacket(pkt, r.frame.data.data(), r.frame.data.size());
                if (bOk) {
                    pkt->stream_index = r.nKind;
                    pkt->pts = pkt->dts = r.nPts;
                    if (r.frame.keyFrame)
                        pkt->flags |= AV_PKT_FLAG_KEY;
                }
                m_ready.pop_front();
                if (bOk)
                    return 0;
                continue;
            }
            std::vector<uint8_t> chunk;
            if (!m_pBuf->pop(&chunk, kStreamWaitMs))
                return m_pBuf->closed() ? AVERROR_EOF : AVERROR(EAGAIN);
            RtpHeader h;
            if (!ParseRtpPacket(chunk.data(), chunk.size(), &h))
                continue;
            const int nKind =
                h.payloadType == m_nVideoPt ? 0 : (m_pAudioDepack && h.payloadType == m_nAudioPt ? 1 : -1);
            if (nKind < 0)
                continue;
            std::vector<RtpFrame> frames;
            (nKind == 0 ? m_pVideoDepack : m_pAudioDepack)->Push(chunk.data(), chunk.size(), &frames);
            for (RtpFrame& f : frames) {
                Ready r;
                r.nKind = nKind;
                r.nPts = unwrap(nKind, f.timestamp);
                r.frame = std::move(f);
                if (!r.frame.data.empty())
                    m_ready.push_back(std::move(r));
            }
        }
    }

    bool atEof() const override { return false; }
    int seek(const FileIndex*, int) override { return 0; }
    const char* formatName() const override { return "rtp"; }
    bool isLive() const override { return true; }

private:
    struct Ready {
        int nKind = 0;
        int64_t nPts = 0;
        RtpFrame frame;
    };

    // RTP time stamps wrap at 32 bits; the engine wants them growing from the first one.
    int64_t unwrap(int nKind, uint32_t ts)
    {
        Clock& c = m_clock[nKind];
        if (!c.bHave) {
            c.bHave = true;
            c.nFirst = ts;
            c.nLast = ts;
            c.nHigh = 0;
        }
        if (ts < c.nLast && c.nLast - ts > 0x80000000u)
            c.nHigh += 1ll << 32;
        c.nLast = ts;
        return c.nHigh + static_cast<int64_t>(ts) - static_cast<int64_t>(c.nFirst);
    }

    struct Clock {
        bool bHave = false;
        uint32_t nFirst = 0;
        uint32_t nLast = 0;
        int64_t nHigh = 0;
    };

    std::shared_ptr<StreamBuffer> m_pBuf;
    InterruptFlags* m_pFlags = nullptr;
    AVFormatContext* m_pDesc = nullptr;
    int m_nVideoPt = -1;
    int m_nAudioPt = -1;
    std::unique_ptr<CRtpDepacketizer> m_pVideoDepack;
    std::unique_ptr<CRtpDepacketizer> m_pAudioDepack;
    std::deque<Ready> m_ready;
    Clock m_clock[2];
};

} // namespace

// ---------------------------------------------------------------------------------------------------

void KeyBox::set(const MediaKey& key)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_key = key;
    ++m_nGen;
}

MediaKey KeyBox::get(uint64_t* pGen) const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    if (pGen)
        *pGen = m_nGen.load();
    return m_key;
}

void SideData::addOverlay(int64_t nPtsMs, int nType, const std::vector<uint8_t>& payload)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    Overlay& o = m_overlays[nPtsMs];
    if (nType == OWN_BLOCK_IVS_MARKS)
        ParseMarks(payload, &o.ivs);
    else if (nType == OWN_BLOCK_MD_MARKS)
        ParseMarks(payload, &o.md);
    else if (nType == OWN_BLOCK_POS_TEXT)
        o.bHasPos = ParsePosText(payload, &o.pos);
    dropFarthest(m_overlays, nPtsMs);
}

bool SideData::overlayAt(int64_t nPtsMs, Overlay* pOut) const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    auto it = m_overlays.upper_bound(nPtsMs);
    if (it == m_overlays.begin())
        return false;
    --it;
    if (nPtsMs - it->first > 1000)
        return false;
    *pOut = it->second;
    return true;
}

void SideData::addWatermark(int64_t nPtsMs, const std::vector<uint8_t>& payload)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_watermarks[nPtsMs] = payload;
    dropFarthest(m_watermarks, nPtsMs);
}

bool SideData::watermarkAt(int64_t nPtsMs, int64_t* pKeyMs, std::vector<uint8_t>* pOut) const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    auto it = m_watermarks.upper_bound(nPtsMs);
    if (it == m_watermarks.begin())
        return false;
    --it;
    *pKeyMs = it->first;
    *pOut = it->second;
    return true;
}

void SideData::clear()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_overlays.clear();
    m_watermarks.clear();
}

Source::~Source() = default;

bool StreamBuffer::push(const uint8_t* p, size_t n)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    if (m_bClosed || m_nBytes + n > m_nCapacity)
        return false;
    m_chunks.emplace_back(p, p + n);
    m_nBytes += n;
    m_cv.notify_one();
    return true;
}

bool StreamBuffer::pop(std::vector<uint8_t>* pOut, int nWaitMs)
{
    std::unique_lock<std::mutex> lk(m_mutex);
    if (m_chunks.empty() && !m_bClosed)
        m_cv.wait_for(lk, std::chrono::milliseconds(nWaitMs), [&] { return !m_chunks.empty() || m_bClosed; });
    if (m_chunks.empty())
        return false;
    *pOut = std::move(m_chunks.front());
    m_chunks.pop_front();
    m_nBytes -= pOut->size();
    return true;
}

void StreamBuffer::close()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_bClosed = true;
    m_cv.notify_all();
}

bool StreamBuffer::closed() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_bClosed;
}

size_t StreamBuffer::bytes() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_nBytes;
}

std::unique_ptr<Source> openFileSource(const std::string& sPath, InterruptFlags* pFlags, std::shared_ptr<KeyBox> pKeys,
                                       unsigned* pErr)
{
    unsigned nDummy = 0;
    if (!pErr)
        pErr = &nDummy;
    const std::vector<uint8_t> head = mediakit::ReadFileHead(sPath, kHeadBytes);
    if (head.empty()) {
        *pErr = VIDR_ERR_OPEN_FILE;
        return nullptr;
    }
    size_t nSkip = 0;
    STMEDIAHEADER mh;
    const bool bHeader = ReadMediaHeader(head.data(), head.size(), &mh);
    if (bHeader)
        nSkip = MK_MEDIAHEADER_SIZE;
    const bool bOwnHeader = IsOwnFileHeaderMagic(head.data() + nSkip, head.size() - nSkip);
    // Groups cut out of a recording or saved from a stream start without any header.
    OwnGroup firstGroup;
    size_t nGroupBytes = 0;
    const bool bBareGroups = !bHeader && !bOwnHeader
        && ParseOwnGroup(head.data(), head.size(), &firstGroup, &nGroupBytes, false) == OwnParse::Ok;
    if (bOwnHeader || bBareGroups || (bHeader && (mh.wSystemFormat == SYSFMT_OWN || mh.wSystemFormat == SYSFMT_NONE))) {
        auto p = std::make_unique<OwnFileSource>();
        if (p->open(sPath, pKeys, pErr))
            return p;
        if (bOwnHeader || bBareGroups || mh.wSystemFormat == SYSFMT_OWN)
            return nullptr;
    }
    ZqStreamInfo z;
    const bool bPsm = FindProgramStreamMap(head.data() + nSkip, head.size() - nSkip, &z);
    auto p = std::make_unique<LibavSource>();
    if (!p->openFile(sPath, nSkip, bPsm ? &z : nullptr, pFlags, std::move(pKeys), pErr))
        return nullptr;
    return p;
}

std::unique_ptr<Source> reopenFileSource(const std::string& sPath, const std::shared_ptr<const ProbedFile>& pProbed,
                                         InterruptFlags* pFlags, std::shared_ptr<KeyBox> pKeys)
{
    if (!pProbed)
        return openFileSource(sPath, pFlags, std::move(pKeys), nullptr);
    auto p = std::make_unique<LibavSource>();
    unsigned nErr = 0;
    if (!p->openFile(sPath, pProbed->nSkip, pProbed->bHasZq ? &pProbed->zq : nullptr, pFlags, std::move(pKeys), &nErr,
                     pProbed))
        return nullptr;
    return p;
}

int streamDataFits(uint16_t nSystemFormat, const uint8_t* p, size_t n)
{
    const size_t kEnough = 4096;
    switch (nSystemFormat) {
    case SYSFMT_NONE:
    case SYSFMT_OWN:
        if (n >= OWN_FILE_HEADER_SIZE && IsOwnFileHeaderMagic(p, n))
            return 1;
        for (size_t i = 0; i + OWN_GROUP_HEADER_SIZE <= n; ++i) {
            OwnGroup g;
            size_t nUsed = 0;
            if (ParseOwnGroup(p + i, n - i, &g, &nUsed, false) != OwnParse::Invalid)
                return 1;
        }
        break;
    case SYSFMT_PS:
        for (size_t i = 0; i + 4 <= n; ++i) {
            if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && p[i + 3] == 0xBA)
                return 1;
        }
        break;
    case SYSFMT_TS:
        for (size_t i = 0; i < 188 && i + 2 * 188 < n; ++i) {
            if (p[i] == 0x47 && p[i + 188] == 0x47 && p[i + 2 * 188] == 0x47)
                return 1;
        }
        break;
    default: return 1;
    }
    // Senders may pad with zero bytes before the first real data: those tell nothing.
    size_t nZeros = 0;
    while (nZeros < n && p[nZeros] == 0)
        ++nZeros;
    return n - nZeros >= kEnough ? 0 : -1;
}

std::unique_ptr<Source> openStreamSource(const uint8_t* pDesc, size_t nLen, std::shared_ptr<StreamBuffer> pBuf,
                                         InterruptFlags* pFlags, std::shared_ptr<KeyBox> pKeys, unsigned* pErr)
{
    unsigned nDummy = 0;
    if (!pErr)
        pErr = &nDummy;
    *pErr = VIDR_ERR_FILE_HEADER;
    if (!pDesc || !nLen)
        return nullptr;
    STMEDIAHEADER h;
    if (ReadMediaHeader(pDesc, nLen, &h)) {
        if (h.wSystemFormat == SYSFMT_OWN || h.wSystemFormat == SYSFMT_NONE) {
            auto p = std::make_unique<OwnStreamSource>();
            return p->open(h, std::move(pBuf), pFlags, std::move(pKeys), pErr) ? std::move(p) : nullptr;
        }
        const char* sFormat = h.wSystemFormat == SYSFMT_PS ? "mpeg" : h.wSystemFormat == SYSFMT_TS ? "mpegts" : nullptr;
        if (!sFormat)
            return nullptr;
        auto p = std::make_unique<LibavSource>();
        return p->openLive(std::move(pBuf), sFormat, h, pFlags, std::move(pKeys), pErr) ? std::move(p) : nullptr;
    }
    if (nLen >= 2 && pDesc[0] == 'v' && pDesc[1] == '=') {
        SdpSession sdp;
        if (!ParseSdp(reinterpret_cast<const char*>(pDesc), nLen, &sdp))
            return nullptr;
        auto p = std::make_unique<RtpSource>();
        return p->open(sdp, std::move(pBuf), pFlags, pErr) ? std::move(p) : nullptr;
    }
    return nullptr;
}

} // namespace vidr
