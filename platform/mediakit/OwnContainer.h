// The system's own container: an optional 40-byte STMEDIAHEADER, an optional 40-byte own file
// header, then a sequence of groups (48-byte group header + blocks of 20-byte header and payload).
// docs/recording-formats.md gives the byte layout; every value is little-endian.
#pragma once

#include "MediaHeader.h"
#include "MediaKey.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace mediakit {

enum : uint32_t {
    OWN_GROUP_START = 1,
    OWN_GROUP_VIDEO = 0x1000,
    OWN_GROUP_AUDIO = 0x1001,
    OWN_MAX_VIDEO_BLOCKS = 3,
    OWN_MAX_AUDIO_BLOCKS = 6,
    OWN_FILE_HEADER_SIZE = 40,
    OWN_GROUP_HEADER_SIZE = 48,
    OWN_BLOCK_HEADER_SIZE = 20,
};

// Block types.
enum : uint16_t {
    OWN_BLOCK_AUDIO = 0x1001,     // one audio frame
    OWN_BLOCK_VIDEO_KEY = 0x1003, // one key (intra) video frame
    OWN_BLOCK_VIDEO_P = 0x1004,   // one predicted video frame
    OWN_BLOCK_VIDEO_B = 0x1005,   // one bidirectionally predicted / other video frame
    OWN_BLOCK_WATERMARK = 0x2001, // the 17-byte watermark record
    OWN_BLOCK_IVS_MARKS = 0x3001, // intelligent-analysis marks (rectangle list)
    OWN_BLOCK_MD_MARKS = 0x3002,  // motion-detection marks (rectangle list)
    OWN_BLOCK_POS_TEXT = 0x3003,  // POS text
};

// Own file header flags (byte 5).
enum : uint8_t { OWN_FLAG_ENCRYPTED = 0x01, OWN_FLAG_START_TIME = 0x02 };

struct OwnFileHeader {
    char magic[4] = {'4', 'M', 'Q', 'Z'};
    uint8_t version = 1;
    bool encrypted = false;
    bool hasStartTime = false;
    uint16_t videoCodec = 0;   // MK_VCODEC_*
    int64_t startTimeMs = 0;   // absolute time of the first frame, ms since 1970 UTC
    uint32_t frameRate100 = 0; // frames per second x 100
    uint16_t videoStandard = 0x1001;
    uint8_t audioChannels = 0;
    uint8_t bitsPerSample = 0;
    uint32_t sampleRate = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t audioCodec = 0; // MK_ACODEC_*
    uint32_t keyCheck = 0;   // KeyCheckValue of the key when encrypted
};

void WriteOwnFileHeader(const OwnFileHeader& h, uint8_t out[OWN_FILE_HEADER_SIZE]);
// False when the bytes are not a valid own file header (unknown magic, video standard other than
// 0x1001/0x1002, or a picture size outside 96-2560 x 48-1920 while a video codec is set).
bool ParseOwnFileHeader(const uint8_t* data, size_t len, OwnFileHeader* out);
bool IsOwnFileHeaderMagic(const uint8_t* data, size_t len);

// The block types a group may hold, and those its header may name as the first block.
bool IsOwnBlockType(uint32_t type);
bool IsOwnFirstBlockType(uint32_t type);

struct OwnBlock {
    uint16_t type = 0;
    bool encrypted = false; // payload is still cipher text
    uint8_t nonce[8] = {};  // upper half of the CTR counter block of an encrypted payload
    std::vector<uint8_t> payload;
    uint32_t payloadSize = 0; // set also when the payload was not read
};

struct OwnGroup {
    uint32_t groupType = OWN_GROUP_VIDEO;
    uint32_t sequence = 0;    // running group number
    uint32_t relTimeMs = 0;   // time stamp from the start of the recording
    int64_t absTimeMs = 0;    // absolute time, ms since 1970 UTC (0: none)
    uint32_t frameNumber = 0; // video: frame number from 0; audio: audio frame number
    bool keyFrame = false;
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t frameRate = 0; // whole frames per second
    std::vector<OwnBlock> blocks;
    uint64_t offset = 0; // where the group starts in the file or stream
    uint32_t size = 0;   // bytes of the group, headers included

    // The video or audio frame block of the group, or null (a group of private data only).
    const OwnBlock* MediaBlock() const;
};

enum class OwnParse { Ok, NeedMore, Invalid };

// Parses one group at the start of data. On Ok, *consumed is the group's size. NeedMore means the
// data ends inside a group that looks valid so far; Invalid means no group starts here.
// Payload lengths are bounded (video frames 16 MiB, other blocks 64 KiB), so a damaged length
// never asks for an unbounded amount of data.
OwnParse ParseOwnGroup(const uint8_t* data, size_t len, OwnGroup* out, size_t* consumed, bool withPayload = true);

// Serialises a group (its block count, first block type and sizes come from the blocks).
std::vector<uint8_t> SerializeOwnGroup(const OwnGroup& g);

// Decrypts an encrypted block in place; no-op for a clear block.
bool DecryptOwnBlock(const MediaKey& key, OwnBlock* block);
// Encrypts a clear block in place with a fresh random nonce.
bool EncryptOwnBlock(const MediaKey& key, OwnBlock* block);

// Watermark record carried in OWN_BLOCK_WATERMARK (17 bytes).
struct OwnWatermark {
    uint32_t gTime = 0; // bits 31-26 year-2000, 25-22 month, 21-17 day, 16-12 hour, 11-6 min, 5-0 s
    uint32_t deviceSN = 0;
    uint8_t mac[6] = {};
    uint8_t deviceType = 0;
    uint8_t deviceInfo = 0;
    uint8_t chan = 0;
};
uint32_t PackWatermarkTime(int year, int mon, int day, int hour, int min, int sec);
std::vector<uint8_t> SerializeWatermark(const OwnWatermark& w);
bool ParseWatermark(const std::vector<uint8_t>& payload, OwnWatermark* out);

// Rectangle marks of OWN_BLOCK_IVS_MARKS and OWN_BLOCK_MD_MARKS, in picture pixels.
struct OwnMark {
    uint16_t left = 0, top = 0, right = 0, bottom = 0;
    uint32_t rgb = 0;
};
std::vector<uint8_t> SerializeMarks(const std::vector<OwnMark>& marks);
bool ParseMarks(const std::vector<uint8_t>& payload, std::vector<OwnMark>* out);

// POS text of OWN_BLOCK_POS_TEXT: position in picture pixels, colour and UTF-8 text.
struct OwnPosText {
    uint16_t x = 0, y = 0;
    uint32_t rgb = 0;
    std::string text;
};
std::vector<uint8_t> SerializePosText(const OwnPosText& t);
bool ParsePosText(const std::vector<uint8_t>& payload, OwnPosText* out);

// Writes a recording in the own container. Not thread-safe; one writer per file.
class COwnWriter {
public:
    struct Options {
        uint16_t videoCodec = MK_VCODEC_H264;
        uint16_t width = 0, height = 0;
        uint32_t frameRate100 = 2500;
        uint32_t audioCodec = MK_ACODEC_NONE;
        uint8_t audioChannels = 0, bitsPerSample = 0;
        uint32_t sampleRate = 0;
        bool hasStartTime = false;
        int64_t startTimeMs = 0;
        bool encrypt = false;
        MediaKey key{};
        bool withMediaHeader = false; // STMEDIAHEADER (system format 1) before the file header
        bool withFileHeader = true;
    };
    using Sink = std::function<bool(const uint8_t*, size_t)>;

    COwnWriter() = default;
    ~COwnWriter();
    COwnWriter(const COwnWriter&) = delete;
    COwnWriter& operator=(const COwnWriter&) = delete;

    bool Open(const std::string& path, const Options& opt);
    bool Open(Sink sink, const Options& opt);
    // One video frame with its time stamp from the start; extra blocks (watermark, marks, POS
    // text) are stored with the frame, in further groups of the same time when they do not fit.
    bool WriteVideoFrame(const uint8_t* data, size_t len, uint32_t relTimeMs, bool keyFrame,
                         std::vector<OwnBlock> extra = {});
    bool WriteAudioFrame(const uint8_t* data, size_t len, uint32_t relTimeMs);
    bool Close();

    uint32_t VideoFrames() const { return m_nVideoFrames; }

private:
    bool Emit(const uint8_t* p, size_t n);
    bool EmitGroup(OwnGroup& g);

    Options m_opt;
    Sink m_sink;
    FILE* m_pFile = nullptr;
    bool m_bOpen = false;
    uint32_t m_nSequence = 0;
    uint32_t m_nVideoFrames = 0;
    uint32_t m_nAudioFrames = 0;
};

enum class OwnKeyState { NotEncrypted, NoKey, WrongKey, KeyOk };

struct OwnIndexEntry {
    uint64_t offset;
    uint32_t groupType;
    uint32_t frameNumber;
    uint32_t relTimeMs;
    int64_t absTimeMs;
    bool keyFrame;
    bool hasMedia;
};

// Incremental group scanner over a growing byte buffer: the core of the file reader and of
// stream input. Damaged bytes are skipped up to the next valid group.
class COwnScanner {
public:
    void Feed(const uint8_t* data, size_t len);
    // Says that no more bytes will come (the file has been read to its end). From then on a group
    // that still needs bytes is damaged (a block length running past the end): it is skipped and
    // scanning resumes at the next valid group instead of waiting for data that never comes.
    void EndOfInput();
    // Group: *out filled. NeedMore: feed more bytes (after EndOfInput: nothing is left).
    // Never returns Invalid.
    OwnParse Next(OwnGroup* out, bool withPayload = true);
    // True when, after EndOfInput, a group that ran past the end was skipped.
    bool CutAtEnd() const { return m_bCutAtEnd; }
    void Reset(uint64_t offset = 0);
    size_t Buffered() const { return m_buf.size() - m_pos; }
    uint64_t SkippedBytes() const { return m_nSkipped; }
    uint64_t Offset() const { return m_nBase + m_pos; }

private:
    std::vector<uint8_t> m_buf;
    size_t m_pos = 0;
    uint64_t m_nBase = 0; // stream offset of m_buf[0]
    uint64_t m_nSkipped = 0;
    bool m_bEnded = false;
    bool m_bCutAtEnd = false;
};

// Reads an own recording from a file: "IMQZ" header and/or own file header, then groups.
class COwnReader {
public:
    enum class Result { Group, End };

    COwnReader() = default;
    ~COwnReader();
    COwnReader(const COwnReader&) = delete;
    COwnReader& operator=(const COwnReader&) = delete;

    // False when the file cannot be opened or starts with neither header nor a valid group.
    bool Open(const std::string& path);
    void Close();

    bool HasMediaHeader() const { return m_bHasMediaHeader; }
    const STMEDIAHEADER& MediaHeader() const { return m_mediaHeader; }
    bool HasFileHeader() const { return m_bHasFileHeader; }
    const OwnFileHeader& FileHeader() const { return m_fileHeader; }
    uint64_t DataOffset() const { return m_nDataOffset; }

    // Takes the key for decryption. With a file header the key check value decides between
    // KeyOk and WrongKey; an empty key gives NoKey. A recording without file header cannot be
    // checked and any non-empty key is taken (KeyOk).
    OwnKeyState SetKey(const MediaKey& key);
    OwnKeyState KeyState() const { return m_keyState; }

    // The next complete group; damaged bytes are skipped, and so is a group whose block length
    // runs past the end of the file (the groups after it are still read). Encrypted payloads are decrypted when
    // the key state is KeyOk and stay encrypted (block.encrypted) otherwise.
    Result ReadGroup(OwnGroup* out, bool withPayload = true);
    // Moves to a group offset taken from an earlier ReadGroup or the index.
    bool SeekTo(uint64_t offset);
    // Reads the whole recording's group headers from the start; leaves the position after the data.
    std::vector<OwnIndexEntry> BuildIndex();

    // True when a group ran past the end of the file (a cut file, or a damaged block length).
    bool Truncated() const { return m_bTruncated; }
    uint64_t SkippedBytes() const { return m_scanner.SkippedBytes(); }

private:
    FILE* m_pFile = nullptr;
    COwnScanner m_scanner;
    bool m_bEof = false;
    bool m_bTruncated = false;
    bool m_bHasMediaHeader = false;
    STMEDIAHEADER m_mediaHeader{};
    bool m_bHasFileHeader = false;
    OwnFileHeader m_fileHeader;
    uint64_t m_nDataOffset = 0;
    MediaKey m_key{};
    OwnKeyState m_keyState = OwnKeyState::NotEncrypted;
};

} // namespace mediakit
