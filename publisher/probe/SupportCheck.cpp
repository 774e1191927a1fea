/*
 * Decides whether a source's system format, video codec and audio codec can be published over HLS
 * or RTSP, and whether with its sound, by looking the three codes up in a per-protocol table. The
 * HLS table is built once from the RTSP rows with their sound flags cleared, followed by the
 * MPEG-4 rows. A file is probed into its own work buffer first. A network source's session
 * description is parsed into at most two entries, turned into a stream description and then a
 * media header, whose codes go through the same look-up.
 */
#include "SupportCheck.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

const uint32_t G711A = MK_ACODEC_G711A, G711U = MK_ACODEC_G711U, G722 = MK_ACODEC_G722, G726 = MK_ACODEC_G726;
const uint32_t AAC = MK_ACODEC_AAC, MPA = MK_ACODEC_MPEG, H264 = MK_VCODEC_H264, MPEG4 = MK_VCODEC_MPEG4;

// RTSP carries the sound only for G.711.
const STSUPPORTROW kRtspTable[] = {
    {SYSFMT_PS, H264, G711A, 1, {}},  {SYSFMT_PS, H264, G711U, 1, {}},  {SYSFMT_PS, H264, G722, 0, {}},
    {SYSFMT_PS, H264, G726, 0, {}},   {SYSFMT_PS, H264, AAC, 0, {}},    {SYSFMT_PS, H264, MPA, 0, {}},
    {SYSFMT_PS, H264, 0, 0, {}},      {SYSFMT_RTP, H264, G711A, 1, {}}, {SYSFMT_RTP, H264, G711U, 1, {}},
    {SYSFMT_RTP, H264, G722, 0, {}},  {SYSFMT_RTP, H264, G726, 0, {}},  {SYSFMT_RTP, H264, AAC, 0, {}},
    {SYSFMT_RTP, H264, MPA, 0, {}},   {SYSFMT_RTP, H264, 0, 0, {}},     {SYSFMT_TS, H264, G711A, 1, {}},
    {SYSFMT_TS, H264, G711U, 1, {}},  {SYSFMT_TS, H264, G722, 0, {}},   {SYSFMT_TS, H264, G726, 0, {}},
    {SYSFMT_TS, H264, AAC, 0, {}},    {SYSFMT_TS, H264, 0, 0, {}},      {SYSFMT_OWN, H264, 0, 0, {}},
    {SYSFMT_NONE, H264, 0, 0, {}},    {SYSFMT_NONE, H264, G722, 0, {}}, {SYSFMT_AVI, H264, G711A, 1, {}},
    {SYSFMT_AVI, H264, G711U, 1, {}}, {SYSFMT_AVI, H264, 0, 0, {}},
};

// HLS never carries the sound; it also takes MPEG-4 video.
const STSUPPORTROW kHlsMpeg4Rows[] = {
    {SYSFMT_PS, MPEG4, G711A, 0, {}},  {SYSFMT_PS, MPEG4, G711U, 0, {}},  {SYSFMT_PS, MPEG4, 0, 0, {}},
    {SYSFMT_RTP, MPEG4, G711A, 0, {}}, {SYSFMT_RTP, MPEG4, G711U, 0, {}}, {SYSFMT_RTP, MPEG4, G722, 0, {}},
    {SYSFMT_RTP, MPEG4, G726, 0, {}},  {SYSFMT_RTP, MPEG4, AAC, 0, {}},   {SYSFMT_RTP, MPEG4, MPA, 0, {}},
    {SYSFMT_RTP, MPEG4, 0, 0, {}},     {SYSFMT_TS, MPEG4, G711A, 0, {}},  {SYSFMT_TS, MPEG4, G711U, 0, {}},
    {SYSFMT_TS, MPEG4, G722, 0, {}},   {SYSFMT_TS, MPEG4, G726, 0, {}},   {SYSFMT_TS, MPEG4, AAC, 0, {}},
    {SYSFMT_TS, MPEG4, 0, 0, {}},      {SYSFMT_NONE, MPEG4, 0, 0, {}},    {SYSFMT_AVI, MPEG4, G711A, 0, {}},
    {SYSFMT_AVI, MPEG4, G711U, 0, {}}, {SYSFMT_AVI, MPEG4, 0, 0, {}},
};

const int kRtspRows = int(std::size(kRtspTable));
// 26 RTSP rows plus 20 MPEG-4 rows gives the 46 rows the header promises for HLS.
const int kHlsRows = kRtspRows + int(std::size(kHlsMpeg4Rows));

struct HlsTable {
    STSUPPORTROW rows[kHlsRows];
    HlsTable()
    {
        // Every H.264 row of RTSP reappears for HLS, but with bySound forced to 0.
        for (int i = 0; i < kRtspRows; ++i) {
            rows[i] = kRtspTable[i];
            rows[i].bySound = 0;
        }
        std::copy(std::begin(kHlsMpeg4Rows), std::end(kHlsMpeg4Rows), rows + kRtspRows);
    }
};

// Built during static initialisation, so GetSupportTable never sees a half-filled table.
const HlsTable kHlsTable;

// The system formats a publisher takes at all; 10 comes only from a copied stream header.
bool IsSupportedSystemFormat(int sys)
{
    return sys == SYSFMT_PS || sys == SYSFMT_RTP || sys == SYSFMT_TS || sys == SYSFMT_AVI || sys == 10;
}

const int kProbeWorkSize = 0x200000;

} // namespace

const STSUPPORTROW* GetSupportTable(int protocol, int* rows)
{
    const STSUPPORTROW* table = protocol == PROTOCOL_HLS ? kHlsTable.rows
        : protocol == PROTOCOL_RTSP                      ? kRtspTable
                                                         : nullptr;
    // rows may be null when only the table is wanted.
    if (rows)
        *rows = protocol == PROTOCOL_HLS ? kHlsRows : protocol == PROTOCOL_RTSP ? kRtspRows : 0;
    return table;
}

int CheckStreamSupport(int systemFormat, int videoCodec, int audioCodec, int protocol)
{
    if (!IsSupportedSystemFormat(systemFormat))
        return DET_SYS_NSUPPORT;
    int rows = 0;
    const STSUPPORTROW* table = GetSupportTable(protocol, &rows);
    if (!table)
        return DET_PROTOCOL_INVALID;
    // A linear search where the first row matching all three codes decides. For example,
    // PS/H264/G711A gives DET_OK on RTSP but DET_AUDIO_NSUPPORT on HLS. TS/H264 with MPEG audio
    // has no row on either protocol and gives DET_VIDEO_NSUPPORT. Rows with audio code 0 cover
    // sources without sound.
    for (int i = 0; i < rows; ++i)
        if (table[i].dwSystemFormat == uint32_t(systemFormat) && table[i].dwVideoCodec == uint32_t(videoCodec)
            && table[i].dwAudioCodec == uint32_t(audioCodec))
            return table[i].bySound ? DET_OK : DET_AUDIO_NSUPPORT;
    return DET_VIDEO_NSUPPORT;
}

int CheckFileSupport(const char* path, int protocol)
{
    // Checks of two tasks may run at once: each has its own work buffer.
    std::unique_ptr<uint8_t[]> work(new (std::nothrow) uint8_t[kProbeWorkSize]);
    STPROBEINFO info;
    if (!work || MPROBE_ProbeFile(path, &info, work.get(), kProbeWorkSize) != MPROBE_OK)
        return DET_FAILED;
    return CheckStreamSupport(info.wSystemFormat, info.wVideoCodec, info.wAudioCodec, protocol);
}

int IsSdpVideoCodec(uint32_t codec)
{
    static const uint32_t kCodecs[] = {1, 2, 3, 4, 5, 6, 256, 272, 512, 513, 768};
    // Membership only, 0 when listed and 2 otherwise.
    return std::find(std::begin(kCodecs), std::end(kCodecs), codec) != std::end(kCodecs) ? 0 : 2;
}

int IsSdpAudioCodec(uint32_t codec)
{
    static const uint32_t kCodecs[] = {4096,  8192,  8193,  0x3000, 0x4000, 0x7000, 28673,
                                       28944, 28945, 29217, 29233,  29280,  29282,  29328};
    return std::find(std::begin(kCodecs), std::end(kCodecs), codec) != std::end(kCodecs) ? 0 : 2;
}

int BuildStreamDesc(const STSDPINFO& sdp, STSTREAMDESC* desc)
{
    // Only the two entry slots of STSDPINFO are read, whatever the count says.
    const uint32_t count = std::min<uint32_t>(sdp.dwMediaCount, 2);
    bool video = false;
    for (uint32_t i = 0; i < count; ++i) {
        const STSDPMEDIA& m = sdp.media[i];
        // Video is tested first, so a code listed for both kinds counts as video. A later entry of
        // the same kind overwrites an earlier one.
        if (IsSdpVideoCodec(m.dwCodec) == 0) {
            desc->dwSystemFormat = SYSFMT_RTP;
            desc->dwVideoCodec = m.dwCodec;
            desc->dwReserved1 = 0;
            desc->fReserved2 = 0.0f;
            desc->dwWidth = m.dwWidth;
            desc->dwHeight = m.dwHeight;
            video = true;
        } else if (IsSdpAudioCodec(m.dwCodec) == 0) {
            desc->dwAudioCodec = m.dwCodec;
            // The session description gives no channel, sample size or bit rate, so these are
            // written as 0. The entry's clock rate is not carried over.
            desc->dwAudioChannels = 0;
            desc->dwBitsPerSample = 0;
            desc->dwSampleRate = 0;
            desc->dwAudioBitRate = 0;
            desc->dwReserved3 = 0;
        }
    }
    return video && count > 0 ? 0 : 2;
}

int CHeaderConverter::ConvertHeader(int packetType, const char* data, int len, int protocol, bool* converted)
{
    if (packetType != PACKET_SDP) {
        if (converted)
            *converted = false;
        // A non-SDP packet leaves the header and the stored code untouched.
        return m_nLastCode;
    }
    STSDPINFO sdp;
    // Zeroed because the parser and BuildStreamDesc only write what they find.
    std::memset(&sdp, 0, sizeof(sdp));
    MPROBE_ParseSDP(data, len, &sdp);
    STSTREAMDESC desc;
    std::memset(&desc, 0, sizeof(desc));
    // The result is ignored: a description without video still yields a header, with system format
    // and video code 0, and the look-up below decides.
    BuildStreamDesc(sdp, &desc);
    // The codes are narrowed to the header's 16-bit fields.
    STMEDIAHEADER h = mediakit::MakeMediaHeader(uint16_t(desc.dwSystemFormat), uint16_t(desc.dwVideoCodec),
                                                uint16_t(desc.dwAudioCodec));
    h.byAudioChannels = uint8_t(desc.dwAudioChannels);
    h.byBitsPerSample = uint8_t(desc.dwBitsPerSample);
    h.dwSampleRate = desc.dwSampleRate;
    h.dwAudioBitRate = desc.dwAudioBitRate;
    mediakit::WriteMediaHeader(h, m_header);
    if (converted)
        *converted = true;
    // The look-up uses the header's codes, so a source with video is checked as RTP.
    m_nLastCode = CheckStreamSupport(h.wSystemFormat, h.wVideoCodec, h.wAudioCodec, protocol);
    return m_nLastCode;
}
