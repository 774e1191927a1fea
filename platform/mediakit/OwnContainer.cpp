/*
 * Reads and writes the own container: an optional 40-byte media header, an optional file header,
 * then a run of groups, each a fixed header followed by typed blocks with sized payloads.
 * COwnWriter numbers the groups and sends them to a sink (a file or a caller's function), and can
 * encrypt each block in AES-CTR under a random per-block nonce. COwnScanner buffers fed bytes,
 * returns whole groups and skips damaged bytes up to the next start code. COwnReader feeds the
 * scanner from a file in 64 KiB reads, checks a key against the file header's check value and
 * decrypts payloads. Helpers pack and parse the private data records that blocks carry.
 */
#include "OwnContainer.h"

#include "ByteIO.h"
#include "TimeUtil.h"

#include <algorithm>
#include <cstring>

namespace mediakit {

using namespace bytes;

namespace {

// Payload caps are 16 MiB for video frame blocks and 64 KiB for every other block; the parser
// rejects larger sizes as damage and the writer refuses them.
const uint32_t kMaxVideoPayload = 16u << 20;
const uint32_t kMaxOtherPayload = 64u << 10;

// These are the types allowed anywhere in a group; a group's first block must also match its
// header's first-type word, which has to pass IsValidFirstBlockType.
bool IsValidBlockType(uint32_t t)
{
    return (t >= 0x1001 && t <= 0x1005) || (t >= 0x2001 && t <= 0x2002) || (t >= 0x3001 && t <= 0x3005) || t == 0x4001
        || (t >= 0x5001 && t <= 0x5003) || (t >= 0x6001 && t <= 0x6003);
}

bool IsValidFirstBlockType(uint32_t t)
{
    return (t >= 0x1001 && t <= 0x1007) || t == 0x2001 || t == 0x3001 || t == 0x4001 || t == 0x5001 || t == 0x6001;
}

// Video frame types lie from OWN_BLOCK_VIDEO_KEY to OWN_BLOCK_VIDEO_B, and only they get the
// larger payload cap.
bool IsVideoFrameBlock(uint16_t t)
{
    return t >= OWN_BLOCK_VIDEO_KEY && t <= OWN_BLOCK_VIDEO_B;
}

} // namespace

bool IsOwnBlockType(uint32_t t)
{
    return IsValidBlockType(t);
}
bool IsOwnFirstBlockType(uint32_t t)
{
    return IsValidFirstBlockType(t);
}

// ---- file header ----------------------------------------------------------------------------

bool IsOwnFileHeaderMagic(const uint8_t* p, size_t len)
{
    if (!p || len < 4)
        return false;
    // Four magics are accepted; the writer picks one by video codec, and the parser maps three of
    // them back to a codec when the codec word is 0.
    return !std::memcmp(p, "4VQZ", 4) || !std::memcmp(p, "4MQZ", 4) || !std::memcmp(p, "2MSQ", 4)
        || !std::memcmp(p, "4MSQ", 4);
}

void WriteOwnFileHeader(const OwnFileHeader& h, uint8_t out[OWN_FILE_HEADER_SIZE])
{
    // Bytes 21 and 23 are never written below, so they stay zero from here.
    std::memset(out, 0, OWN_FILE_HEADER_SIZE);
    // The magic follows the video codec so that readers which only know the magic see the right one.
    const char* magic = "4MQZ";
    if (h.videoCodec == MK_VCODEC_H264 || h.videoCodec == MK_VCODEC_H264_OWN)
        magic = "4VQZ";
    else if (h.videoCodec == MK_VCODEC_MPEG4)
        magic = "4MSQ";
    else if (h.videoCodec == MK_VCODEC_MPEG2)
        magic = "2MSQ";
    std::memcpy(out, magic, 4);
    out[4] = h.version;
    // Byte 5 holds the two flags; the time at offset 8 is written as 0 unless the start-time flag
    // is set.
    out[5] = uint8_t((h.encrypted ? OWN_FLAG_ENCRYPTED : 0) | (h.hasStartTime ? OWN_FLAG_START_TIME : 0));
    PutLe16(out + 6, h.videoCodec);
    PutLe64(out + 8, uint64_t(h.hasStartTime ? h.startTimeMs : 0));
    // The value is clamped to 16 bits, so a frameRate100 of 70000 is stored as 65535.
    PutLe16(out + 16, uint16_t(std::min<uint32_t>(h.frameRate100, 0xFFFF)));
    PutLe16(out + 18, h.videoStandard);
    out[20] = h.audioChannels;
    out[22] = h.bitsPerSample;
    PutLe32(out + 24, h.sampleRate);
    // Width goes in the low half and height in the high half: 1920x1080 packs as 0x04380780.
    PutLe32(out + 28, uint32_t(h.width) | (uint32_t(h.height) << 16));
    PutLe32(out + 32, h.audioCodec);
    PutLe32(out + 36, h.encrypted ? h.keyCheck : 0);
}

bool ParseOwnFileHeader(const uint8_t* p, size_t len, OwnFileHeader* out)
{
    // A null p is caught by the magic check, which returns false for it.
    if (!out || len < OWN_FILE_HEADER_SIZE || !IsOwnFileHeaderMagic(p, len))
        return false;
    OwnFileHeader h;
    std::memcpy(h.magic, p, 4);
    h.version = p[4];
    h.encrypted = (p[5] & OWN_FLAG_ENCRYPTED) != 0;
    h.videoCodec = Le16(p + 6);
    h.startTimeMs = int64_t(Le64(p + 8));
    // A start time counts only when it is flagged and IsRecordingTime accepts it; otherwise it is
    // cleared to 0, so callers should read startTimeMs only when hasStartTime is set.
    h.hasStartTime = (p[5] & OWN_FLAG_START_TIME) != 0 && IsRecordingTime(h.startTimeMs);
    if (!h.hasStartTime)
        h.startTimeMs = 0;
    h.frameRate100 = Le16(p + 16);
    h.videoStandard = Le16(p + 18);
    h.audioChannels = p[20];
    h.bitsPerSample = p[22];
    h.sampleRate = Le32(p + 24);
    const uint32_t size = Le32(p + 28);
    h.width = uint16_t(size & 0xFFFF);
    h.height = uint16_t(size >> 16);
    h.audioCodec = Le32(p + 32);
    h.keyCheck = Le32(p + 36);
    // Only the video standard words 0x1001 and 0x1002 are accepted; any other value rejects the
    // whole header.
    if (h.videoStandard != 0x1001 && h.videoStandard != 0x1002)
        return false;
    // Headers of other writers leave our codec word 0; take the codec their magic names.
    if (h.videoCodec == 0) {
        if (!std::memcmp(p, "4VQZ", 4))
            h.videoCodec = MK_VCODEC_H264_OWN;
        else if (!std::memcmp(p, "2MSQ", 4))
            h.videoCodec = MK_VCODEC_MPEG2;
        else if (!std::memcmp(p, "4MSQ", 4))
            h.videoCodec = MK_VCODEC_MPEG4;
    }
    // Size bounds apply only once a codec is known; an audio-only header, whose codec is still 0
    // after the magic mapping, may carry any width and height.
    if (h.videoCodec != 0 && (h.width < 96 || h.width > 2560 || h.height < 48 || h.height > 1920))
        return false;
    *out = h;
    return true;
}

// ---- groups ---------------------------------------------------------------------------------

const OwnBlock* OwnGroup::MediaBlock() const
{
    // Returns the first block with media in it (audio, type 0x1002 or a video frame), and null
    // when the group holds only private blocks.
    for (const OwnBlock& b : blocks)
        if (b.type == OWN_BLOCK_AUDIO || b.type == 0x1002 || IsVideoFrameBlock(b.type))
            return &b;
    return nullptr;
}

OwnParse ParseOwnGroup(const uint8_t* p, size_t len, OwnGroup* out, size_t* consumed, bool withPayload)
{
    // With under 4 bytes, a prefix of the start bytes 01 00 00 00 may still grow into a group, so
    // the parser waits; any other prefix is damage.
    if (len < 4)
        return (len == 0 || std::memcmp(p, "\x01\x00\x00\x00", len) == 0) ? OwnParse::NeedMore : OwnParse::Invalid;
    if (Le32(p) != OWN_GROUP_START)
        return OwnParse::Invalid;
    // No field is read until the whole fixed header is present.
    if (len < OWN_GROUP_HEADER_SIZE)
        return OwnParse::NeedMore;
    OwnGroup g;
    g.sequence = Le32(p + 4);
    g.relTimeMs = Le32(p + 8);
    g.groupType = Le32(p + 12);
    const uint32_t countWord = Le32(p + 16);
    g.width = Le16(p + 20);
    g.height = Le16(p + 22);
    const uint32_t firstType = Le32(p + 24);
    const uint32_t rateWord = Le32(p + 28);
    // The rate is stored 0x1000 higher than its value, so 0x1019 gives 25 and any word below
    // 0x1000 gives 0.
    g.frameRate = rateWord >= 0x1000 ? rateWord - 0x1000 : 0;
    g.absTimeMs = int64_t(Le64(p + 32));
    if (!IsRecordingTime(g.absTimeMs))
        g.absTimeMs = 0;
    g.frameNumber = Le32(p + 40);
    g.keyFrame = (Le32(p + 44) & 1) != 0;

    uint32_t maxBlocks;
    if (g.groupType == OWN_GROUP_VIDEO) {
        maxBlocks = OWN_MAX_VIDEO_BLOCKS;
        if (g.width < 96 || g.width > 2560 || g.height < 48 || g.height > 1920)
            return OwnParse::Invalid;
    } else if (g.groupType == OWN_GROUP_AUDIO) {
        maxBlocks = OWN_MAX_AUDIO_BLOCKS;
    } else {
        return OwnParse::Invalid;
    }
    // The count word is 0x1000 plus the number of blocks, so 0x1003 means three blocks; 0x1000 (no
    // blocks) and counts above the group type's maximum are damage.
    if (countWord <= 0x1000 || countWord > 0x1000 + maxBlocks || !IsValidFirstBlockType(firstType))
        return OwnParse::Invalid;
    const uint32_t nBlocks = countWord - 0x1000;

    size_t pos = OWN_GROUP_HEADER_SIZE;
    for (uint32_t i = 0; i < nBlocks; ++i) {
        // pos never passes len, because every advance below is checked first, so len - pos cannot
        // wrap.
        if (len - pos < OWN_BLOCK_HEADER_SIZE)
            return OwnParse::NeedMore;
        const uint8_t* b = p + pos;
        OwnBlock blk;
        blk.type = Le16(b);
        blk.encrypted = (b[2] & 1) != 0;
        std::memcpy(blk.nonce, b + 4, 8);
        blk.payloadSize = Le32(b + 16);
        // Every payload holds at least 4 bytes, and block 0 must be the type that the header
        // announced.
        if (!IsValidBlockType(blk.type) || blk.payloadSize < 4 || (i == 0 && blk.type != firstType))
            return OwnParse::Invalid;
        const uint32_t cap = IsVideoFrameBlock(blk.type) ? kMaxVideoPayload : kMaxOtherPayload;
        if (blk.payloadSize > cap)
            return OwnParse::Invalid;
        pos += OWN_BLOCK_HEADER_SIZE;
        // Comparing the space left, rather than pos plus the size, keeps a large payloadSize from
        // overflowing.
        if (len - pos < blk.payloadSize)
            return OwnParse::NeedMore;
        // Without payloads, only the types and sizes are kept, which is all BuildIndex needs.
        if (withPayload)
            blk.payload.assign(p + pos, p + pos + blk.payloadSize);
        pos += blk.payloadSize;
        g.blocks.push_back(std::move(blk));
    }
    // size and consumed both cover the whole group: the header plus every block header and
    // payload.
    g.size = uint32_t(pos);
    if (out)
        *out = std::move(g);
    if (consumed)
        *consumed = pos;
    return OwnParse::Ok;
}

std::vector<uint8_t> SerializeOwnGroup(const OwnGroup& g)
{
    // Sizes come from the actual payloads, not from payloadSize, so each stored length matches the
    // bytes that follow it.
    size_t total = OWN_GROUP_HEADER_SIZE;
    for (const OwnBlock& b : g.blocks)
        total += OWN_BLOCK_HEADER_SIZE + b.payload.size();
    std::vector<uint8_t> out(total, 0);
    uint8_t* p = out.data();
    PutLe32(p, OWN_GROUP_START);
    PutLe32(p + 4, g.sequence);
    PutLe32(p + 8, g.relTimeMs);
    PutLe32(p + 12, g.groupType);
    // The count and rate words carry the 0x1000 offset that ParseOwnGroup removes, and the
    // first-type word is copied from block 0.
    PutLe32(p + 16, 0x1000 + uint32_t(g.blocks.size()));
    PutLe16(p + 20, g.width);
    PutLe16(p + 22, g.height);
    PutLe32(p + 24, g.blocks.empty() ? 0 : g.blocks[0].type);
    PutLe32(p + 28, 0x1000 + g.frameRate);
    PutLe64(p + 32, uint64_t(g.absTimeMs));
    PutLe32(p + 40, g.frameNumber);
    PutLe32(p + 44, g.keyFrame ? 1 : 0);
    size_t pos = OWN_GROUP_HEADER_SIZE;
    for (const OwnBlock& b : g.blocks) {
        PutLe16(p + pos, b.type);
        p[pos + 2] = b.encrypted ? 1 : 0;
        std::memcpy(p + pos + 4, b.nonce, 8);
        PutLe32(p + pos + 16, uint32_t(b.payload.size()));
        pos += OWN_BLOCK_HEADER_SIZE;
        if (!b.payload.empty())
            std::memcpy(p + pos, b.payload.data(), b.payload.size());
        pos += b.payload.size();
    }
    return out;
}

namespace {
// The counter block is the 8-byte nonce followed by 8 zero bytes; the counter runs on from there
// across the payload.
void MakeIv(const uint8_t nonce[8], uint8_t iv[16])
{
    std::memcpy(iv, nonce, 8);
    std::memset(iv + 8, 0, 8);
}
} // namespace

bool DecryptOwnBlock(const MediaKey& key, OwnBlock* b)
{
    // Null or plain blocks count as done; the flag is cleared only after decryption succeeds, so a
    // failure leaves the block marked encrypted.
    if (!b || !b->encrypted)
        return true;
    uint8_t iv[16];
    MakeIv(b->nonce, iv);
    if (!AesCtrCrypt(key, iv, b->payload.data(), b->payload.data(), b->payload.size()))
        return false;
    b->encrypted = false;
    return true;
}

bool EncryptOwnBlock(const MediaKey& key, OwnBlock* b)
{
    if (!b || b->encrypted)
        return true;
    // Each block gets its own random nonce, which is stored in its header so that a reader can
    // rebuild the IV.
    if (!RandomBytes(b->nonce, sizeof(b->nonce)))
        return false;
    uint8_t iv[16];
    MakeIv(b->nonce, iv);
    if (!AesCtrCrypt(key, iv, b->payload.data(), b->payload.data(), b->payload.size()))
        return false;
    b->encrypted = true;
    return true;
}

// ---- private data records --------------------------------------------------------------------

uint32_t PackWatermarkTime(int year, int mon, int day, int hour, int min, int sec)
{
    // Packs a wall-clock time into 32 bits: 6 bits of years since 2000, 4 of month, 5 of day, 5 of
    // hour, 6 of minute and 6 of second; each field is masked, so the year 2064 wraps to 0.
    return (uint32_t((year - 2000) & 0x3F) << 26) | (uint32_t(mon & 0xF) << 22) | (uint32_t(day & 0x1F) << 17)
        | (uint32_t(hour & 0x1F) << 12) | (uint32_t(min & 0x3F) << 6) | uint32_t(sec & 0x3F);
}

std::vector<uint8_t> SerializeWatermark(const OwnWatermark& w)
{
    // The record is 17 bytes: gTime, deviceSN, the 6-byte mac, then three single bytes.
    std::vector<uint8_t> v(17, 0);
    PutLe32(v.data(), w.gTime);
    PutLe32(v.data() + 4, w.deviceSN);
    std::memcpy(v.data() + 8, w.mac, 6);
    v[14] = w.deviceType;
    v[15] = w.deviceInfo;
    v[16] = w.chan;
    return v;
}

bool ParseWatermark(const std::vector<uint8_t>& v, OwnWatermark* out)
{
    if (v.size() < 17 || !out)
        return false;
    out->gTime = Le32(v.data());
    out->deviceSN = Le32(v.data() + 4);
    std::memcpy(out->mac, v.data() + 8, 6);
    out->deviceType = v[14];
    out->deviceInfo = v[15];
    out->chan = v[16];
    return true;
}

std::vector<uint8_t> SerializeMarks(const std::vector<OwnMark>& marks)
{
    // The mark count is capped so the record fits a 64 KiB payload: (65536 - 4) / 12 = 5461 marks,
    // and any beyond that are dropped.
    const size_t n = std::min<size_t>(marks.size(), (kMaxOtherPayload - 4) / 12);
    std::vector<uint8_t> v(4 + 12 * n, 0);
    PutLe32(v.data(), uint32_t(n));
    for (size_t i = 0; i < n; ++i) {
        uint8_t* p = v.data() + 4 + 12 * i;
        PutLe16(p, marks[i].left);
        PutLe16(p + 2, marks[i].top);
        PutLe16(p + 4, marks[i].right);
        PutLe16(p + 6, marks[i].bottom);
        PutLe32(p + 8, marks[i].rgb);
    }
    return v;
}

bool ParseMarks(const std::vector<uint8_t>& v, std::vector<OwnMark>* out)
{
    if (v.size() < 4 || !out)
        return false;
    const uint32_t n = Le32(v.data());
    // The count must fit the bytes present, so a damaged count cannot read past the end; trailing
    // bytes are ignored.
    if (n > (v.size() - 4) / 12)
        return false;
    out->clear();
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* p = v.data() + 4 + 12 * i;
        out->push_back(OwnMark{Le16(p), Le16(p + 2), Le16(p + 4), Le16(p + 6), Le32(p + 8)});
    }
    return true;
}

std::vector<uint8_t> SerializePosText(const OwnPosText& t)
{
    // Text beyond 65528 bytes is cut so the record stays within the payload cap.
    const size_t n = std::min<size_t>(t.text.size(), kMaxOtherPayload - 8);
    std::vector<uint8_t> v(8 + n, 0);
    PutLe16(v.data(), t.x);
    PutLe16(v.data() + 2, t.y);
    PutLe32(v.data() + 4, t.rgb);
    std::memcpy(v.data() + 8, t.text.data(), n);
    return v;
}

bool ParsePosText(const std::vector<uint8_t>& v, OwnPosText* out)
{
    if (v.size() < 8 || !out)
        return false;
    out->x = Le16(v.data());
    out->y = Le16(v.data() + 2);
    out->rgb = Le32(v.data() + 4);
    // The text is the rest of the record, including any NUL bytes.
    out->text.assign(reinterpret_cast<const char*>(v.data()) + 8, v.size() - 8);
    return true;
}

// ---- writer ---------------------------------------------------------------------------------

COwnWriter::~COwnWriter()
{
    Close();
}

bool COwnWriter::Open(const std::string& path, const Options& opt)
{
    // A writer that is already open is closed before the new file is created.
    Close();
    m_pFile = std::fopen(path.c_str(), "wb");
    if (!m_pFile)
        return false;
    FILE* f = m_pFile;
    // The sink reports success only when fwrite takes all n bytes; the FILE stays in m_pFile, and
    // Close closes it.
    return Open([f](const uint8_t* p, size_t n) { return std::fwrite(p, 1, n, f) == n; }, opt);
}

bool COwnWriter::Open(Sink sink, const Options& opt)
{
    m_opt = opt;
    m_sink = std::move(sink);
    // Group and frame counters start again at 0 for each open.
    m_nSequence = m_nVideoFrames = m_nAudioFrames = 0;
    // Encryption needs a non-zero key, because an all-zero key means no key was given.
    if (opt.encrypt && IsEmptyKey(opt.key))
        return false;
    if (opt.videoCodec != 0 && (opt.width < 96 || opt.width > 2560 || opt.height < 48 || opt.height > 1920))
        return false;
    // This is set before the headers go out, because Emit writes nothing while the writer is
    // closed.
    m_bOpen = true;
    if (opt.withMediaHeader) {
        STMEDIAHEADER mh = MakeMediaHeader(SYSFMT_OWN, opt.videoCodec, uint16_t(opt.audioCodec));
        mh.byAudioChannels = opt.audioChannels;
        mh.byBitsPerSample = opt.bitsPerSample;
        mh.dwSampleRate = opt.sampleRate;
        uint8_t buf[MK_MEDIAHEADER_SIZE];
        WriteMediaHeader(mh, buf);
        if (!Emit(buf, sizeof(buf)))
            return false;
    }
    if (opt.withFileHeader) {
        OwnFileHeader h;
        h.videoCodec = opt.videoCodec;
        h.encrypted = opt.encrypt;
        h.keyCheck = opt.encrypt ? KeyCheckValue(opt.key) : 0;
        h.hasStartTime = opt.hasStartTime;
        h.startTimeMs = opt.startTimeMs;
        // frameRate100 is the rate times 100, so the standard below gives 0x1002 for 3000, 6000 or
        // 2997, and 0x1001 for 2500 or 0.
        h.frameRate100 = opt.frameRate100;
        // 30-frame families are the 0x1002 standard, everything else 0x1001.
        h.videoStandard =
            (opt.frameRate100 % 3000 == 0 || opt.frameRate100 == 2997) && opt.frameRate100 ? 0x1002 : 0x1001;
        h.audioChannels = opt.audioChannels;
        h.bitsPerSample = opt.bitsPerSample;
        h.sampleRate = opt.sampleRate;
        h.width = opt.width;
        h.height = opt.height;
        h.audioCodec = opt.audioCodec;
        uint8_t buf[OWN_FILE_HEADER_SIZE];
        WriteOwnFileHeader(h, buf);
        if (!Emit(buf, sizeof(buf)))
            return false;
    }
    return true;
}

bool COwnWriter::Emit(const uint8_t* p, size_t n)
{
    return m_bOpen && m_sink && m_sink(p, n);
}

bool COwnWriter::EmitGroup(OwnGroup& g)
{
    // Sequence numbers run across video and audio groups alike; the absolute time is the start
    // time plus the relative time, or 0 without a start time.
    g.sequence = m_nSequence++;
    g.absTimeMs = m_opt.hasStartTime ? m_opt.startTimeMs + g.relTimeMs : 0;
    // Blocks are encrypted in place, so the caller's group holds ciphertext afterwards.
    if (m_opt.encrypt)
        for (OwnBlock& b : g.blocks)
            if (!EncryptOwnBlock(m_opt.key, &b))
                return false;
    const std::vector<uint8_t> bytes = SerializeOwnGroup(g);
    return Emit(bytes.data(), bytes.size());
}

bool COwnWriter::WriteVideoFrame(const uint8_t* data, size_t len, uint32_t relTimeMs, bool keyFrame,
                                 std::vector<OwnBlock> extra)
{
    if (!m_bOpen || !data || len < 4 || len > kMaxVideoPayload)
        return false;
    // Extras must be private blocks that the parser would accept: no frame or audio types, and
    // payloads of 4 bytes up to 64 KiB.
    for (const OwnBlock& b : extra)
        if (!IsValidBlockType(b.type) || b.payload.size() < 4 || b.payload.size() > kMaxOtherPayload
            || IsVideoFrameBlock(b.type) || b.type == OWN_BLOCK_AUDIO)
            return false;
    OwnGroup g;
    g.groupType = OWN_GROUP_VIDEO;
    g.relTimeMs = relTimeMs;
    g.frameNumber = m_nVideoFrames;
    g.keyFrame = keyFrame;
    g.width = m_opt.width;
    g.height = m_opt.height;
    g.frameRate = (m_opt.frameRate100 + 50) / 100;
    OwnBlock frame;
    frame.type = keyFrame ? OWN_BLOCK_VIDEO_KEY : OWN_BLOCK_VIDEO_P;
    frame.payload.assign(data, data + len);
    g.blocks.push_back(std::move(frame));
    // Only some block types may open a group, so the frame's group takes the others first and
    // each further group (same time and frame number, no frame) opens with one that may.
    std::vector<OwnBlock> openers, others;
    for (OwnBlock& b : extra)
        (IsValidFirstBlockType(b.type) ? openers : others).push_back(std::move(b));
    size_t nextOther = 0, nextOpener = 0;
    // The frame's group takes non-openers first, because later groups can carry them only behind
    // an opener.
    while (g.blocks.size() < OWN_MAX_VIDEO_BLOCKS && nextOther < others.size())
        g.blocks.push_back(std::move(others[nextOther++]));
    while (g.blocks.size() < OWN_MAX_VIDEO_BLOCKS && nextOpener < openers.size())
        g.blocks.push_back(std::move(openers[nextOpener++]));
    // The check runs before anything is written: with 1 opener and 3 non-openers left over, the
    // call fails and emits nothing.
    if (others.size() - nextOther > 2 * (openers.size() - nextOpener))
        return false; // private blocks that no group could carry
    if (!EmitGroup(g))
        return false;
    // Each extra group repeats the frame's time and number and starts with an opener; it then
    // takes non-openers, and takes more openers only while they outnumber the non-openers left.
    while (nextOpener < openers.size()) {
        OwnGroup d;
        d.groupType = OWN_GROUP_VIDEO;
        d.relTimeMs = relTimeMs;
        d.frameNumber = m_nVideoFrames;
        d.width = m_opt.width;
        d.height = m_opt.height;
        d.frameRate = g.frameRate;
        d.blocks.push_back(std::move(openers[nextOpener++]));
        while (d.blocks.size() < OWN_MAX_VIDEO_BLOCKS && nextOther < others.size())
            d.blocks.push_back(std::move(others[nextOther++]));
        while (d.blocks.size() < OWN_MAX_VIDEO_BLOCKS && nextOpener < openers.size()
               && openers.size() - nextOpener > others.size() - nextOther)
            d.blocks.push_back(std::move(openers[nextOpener++]));
        if (!EmitGroup(d))
            return false;
    }
    // The frame number advances once per frame, not once per group.
    ++m_nVideoFrames;
    return true;
}

bool COwnWriter::WriteAudioFrame(const uint8_t* data, size_t len, uint32_t relTimeMs)
{
    if (!m_bOpen || !data || len < 4 || len > kMaxOtherPayload)
        return false;
    OwnGroup g;
    g.groupType = OWN_GROUP_AUDIO;
    g.relTimeMs = relTimeMs;
    g.frameNumber = m_nAudioFrames++;
    g.keyFrame = true;
    OwnBlock b;
    b.type = OWN_BLOCK_AUDIO;
    b.payload.assign(data, data + len);
    g.blocks.push_back(std::move(b));
    return EmitGroup(g);
}

bool COwnWriter::Close()
{
    bool ok = true;
    if (m_pFile) {
        // fclose's result is returned so that failed buffered writes show; a writer on a caller's
        // sink returns true.
        ok = std::fclose(m_pFile) == 0;
        m_pFile = nullptr;
    }
    m_bOpen = false;
    m_sink = nullptr;
    return ok;
}

// ---- scanner --------------------------------------------------------------------------------

void COwnScanner::Feed(const uint8_t* data, size_t len)
{
    // Drop consumed bytes before growing, so the buffer holds at most one group plus a read.
    if (m_pos > 0 && (m_pos >= m_buf.size() / 2 || m_pos > (1u << 20))) {
        // Advancing m_nBase by the dropped bytes keeps the offsets that Next reports absolute;
        // with m_pos at 600 of 1000, 600 bytes go and m_nBase grows by 600.
        m_buf.erase(m_buf.begin(), m_buf.begin() + long(m_pos));
        m_nBase += m_pos;
        m_pos = 0;
    }
    if (data && len)
        m_buf.insert(m_buf.end(), data, data + len);
}

void COwnScanner::EndOfInput()
{
    m_bEnded = true;
}

void COwnScanner::Reset(uint64_t offset)
{
    m_buf.clear();
    m_pos = 0;
    m_nBase = offset;
    m_bEnded = false;
    m_bCutAtEnd = false;
}

OwnParse COwnScanner::Next(OwnGroup* out, bool withPayload)
{
    static const uint8_t kStart[4] = {1, 0, 0, 0};
    for (;;) {
        size_t used = 0;
        const OwnParse r = ParseOwnGroup(m_buf.data() + m_pos, m_buf.size() - m_pos, out, &used, withPayload);
        if (r == OwnParse::Ok) {
            if (out)
                out->offset = m_nBase + m_pos;
            m_pos += used;
            return r;
        }
        if (r == OwnParse::NeedMore) {
            // Returns NeedMore while more input may still come, or when no bytes are left to
            // examine.
            if (!m_bEnded || m_pos >= m_buf.size())
                return r;
            // The input is over, so this group never completes: a length was damaged. The groups
            // behind it are intact, so resynchronise rather than stop here.
            m_bCutAtEnd = true;
        }
        // Damaged: look for the next start code after this position.
        const auto from = m_buf.begin() + long(m_pos) + 1;
        // The search starts one byte on, so the damaged start code itself is not found again.
        const auto it = from <= m_buf.end() ? std::search(from, m_buf.end(), kStart, kStart + 4) : m_buf.end();
        size_t next = size_t(it - m_buf.begin());
        if (it == m_buf.end()) {
            // Keep a possible partial start code at the end, unless nothing more will come.
            next = m_bEnded ? m_buf.size() : m_buf.size() > 3 ? m_buf.size() - 3 : m_pos + 1;
            // At least one byte is always skipped so the scan moves forward, and never past the
            // end of the buffer.
            if (next < m_pos + 1)
                next = m_pos + 1;
            if (next > m_buf.size())
                next = m_buf.size();
            m_nSkipped += next - m_pos;
            m_pos = next;
            return OwnParse::NeedMore;
        }
        m_nSkipped += next - m_pos;
        m_pos = next;
    }
}

// ---- file reader ----------------------------------------------------------------------------

COwnReader::~COwnReader()
{
    Close();
}

void COwnReader::Close()
{
    if (m_pFile)
        std::fclose(m_pFile);
    m_pFile = nullptr;
    // Closing also empties the scanner, so a later Open starts with no stale bytes or offsets.
    m_scanner.Reset();
    m_bEof = m_bTruncated = m_bHasMediaHeader = m_bHasFileHeader = false;
    m_nDataOffset = 0;
    m_keyState = OwnKeyState::NotEncrypted;
    m_key = MediaKey{};
}

bool COwnReader::Open(const std::string& path)
{
    Close();
    m_pFile = std::fopen(path.c_str(), "rb");
    if (!m_pFile)
        return false;
    // Only these first bytes are examined for the optional headers; n is smaller when the file is
    // shorter.
    uint8_t head[80];
    const size_t n = std::fread(head, 1, sizeof(head), m_pFile);
    size_t pos = 0;
    if (n >= MK_MEDIAHEADER_SIZE && ReadMediaHeader(head, n, &m_mediaHeader)) {
        m_bHasMediaHeader = true;
        pos = MK_MEDIAHEADER_SIZE;
    }
    // n - pos cannot wrap, because pos is 40 only when n is at least 40.
    if (n - pos >= OWN_FILE_HEADER_SIZE && IsOwnFileHeaderMagic(head + pos, n - pos)) {
        if (!ParseOwnFileHeader(head + pos, n - pos, &m_fileHeader)) {
            Close();
            return false;
        }
        m_bHasFileHeader = true;
        pos += OWN_FILE_HEADER_SIZE;
        m_keyState = m_fileHeader.encrypted ? OwnKeyState::NoKey : OwnKeyState::NotEncrypted;
    }
    // With neither header, the first bytes must be a group or a prefix of one; NeedMore, meaning a
    // group longer than the bytes read, is accepted.
    if (!m_bHasMediaHeader && !m_bHasFileHeader) {
        // A bare group stream must start with a group.
        OwnGroup g;
        size_t used;
        if (ParseOwnGroup(head, n, &g, &used, false) == OwnParse::Invalid) {
            Close();
            return false;
        }
    }
    m_nDataOffset = pos;
    return SeekTo(pos);
}

OwnKeyState COwnReader::SetKey(const MediaKey& key)
{
    // The stored key is cleared first, so a rejected key never stays in use.
    m_key = MediaKey{};
    if (!m_bHasFileHeader)
        // Nothing to check the key against: take any key given.
        return m_keyState = IsEmptyKey(key) ? OwnKeyState::NotEncrypted : (m_key = key, OwnKeyState::KeyOk);
    if (!m_fileHeader.encrypted)
        return m_keyState = OwnKeyState::NotEncrypted;
    if (IsEmptyKey(key))
        return m_keyState = OwnKeyState::NoKey;
    // A mismatched check value means a wrong key, which differs from NoKey, where no key was
    // given.
    if (KeyCheckValue(key) != m_fileHeader.keyCheck)
        return m_keyState = OwnKeyState::WrongKey;
    m_key = key;
    return m_keyState = OwnKeyState::KeyOk;
}

bool COwnReader::SeekTo(uint64_t offset)
{
    if (!m_pFile || fseeko(m_pFile, off_t(offset), SEEK_SET) != 0)
        return false;
    // Resetting the scanner to offset keeps group offsets absolute; the EOF and truncation states
    // are cleared for the new position.
    m_scanner.Reset(offset);
    m_bEof = false;
    m_bTruncated = false;
    return true;
}

COwnReader::Result COwnReader::ReadGroup(OwnGroup* out, bool withPayload)
{
    if (!m_pFile)
        return Result::End;
    OwnGroup g;
    for (;;) {
        const OwnParse r = m_scanner.Next(&g, withPayload);
        if (r == OwnParse::Ok)
            break;
        // Once EOF has been passed to the scanner, a result other than Ok means no more groups;
        // truncation is reported when the scanner gave up on a group cut off at the end.
        if (m_bEof) {
            m_bTruncated = m_scanner.CutAtEnd();
            return Result::End;
        }
        uint8_t chunk[64 * 1024];
        const size_t n = std::fread(chunk, 1, sizeof(chunk), m_pFile);
        if (n == 0) {
            m_bEof = true;
            m_scanner.EndOfInput();
        } else
            m_scanner.Feed(chunk, n);
    }
    // Payloads are decrypted only when they were read and the key was checked; blocks not flagged
    // as encrypted pass through unchanged.
    if (withPayload && m_keyState == OwnKeyState::KeyOk)
        for (OwnBlock& b : g.blocks)
            DecryptOwnBlock(m_key, &b);
    if (out)
        *out = std::move(g);
    return Result::Group;
}

std::vector<OwnIndexEntry> COwnReader::BuildIndex()
{
    std::vector<OwnIndexEntry> index;
    // The scan starts again at the first group without reading payloads, and leaves the read
    // position at the end of the data.
    if (!SeekTo(m_nDataOffset))
        return index;
    OwnGroup g;
    while (ReadGroup(&g, false) == Result::Group)
        index.push_back(OwnIndexEntry{g.offset, g.groupType, g.frameNumber, g.relTimeMs, g.absTimeMs, g.keyFrame,
                                      g.MediaBlock() != nullptr});
    return index;
}

} // namespace mediakit
