// The 40-byte media header, the own container (groups, blocks, absolute times, keys, damage),
// and the program stream muxer with its "ZQ" descriptors, read back by libavformat and ffprobe.
#include "ByteIO.h"
#include "MediaKit.h"
#include "TestMedia.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstring>

#include <random>

#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace mediakit;
using namespace mediakit::bytes;

// Lets the data-driven tests carry byte vectors in QTest columns, as descriptors_data does.
Q_DECLARE_METATYPE(std::vector<uint8_t>)

namespace {

// Hex text of the bytes, so a failing QCOMPARE prints both sides readably.
QByteArray Hex(const uint8_t* p, size_t n)
{
    return QByteArray(reinterpret_cast<const char*>(p), int(n)).toHex();
}

// The start time of every written file; the tests compare absolute times against it.
const int64_t kStart = 1714552200000; // 2024-05-01 08:30:00 UTC

// A payload that names its frame, so a mix-up of groups shows.
std::vector<uint8_t> FramePayload(uint32_t n, size_t size)
{
    // Each byte depends on the frame number: for n = 1 and i = 8 it is (31 + 56) ^ 1 = 86.
    std::vector<uint8_t> v(size);
    for (size_t i = 0; i < size; ++i)
        v[i] = uint8_t((n * 31 + i * 7) ^ (i >> 3));
    // The first four bytes are always 00 00 00 01, whatever n is, so a frame is told apart only by
    // the bytes after them; size must be at least 4.
    v[0] = 0;
    v[1] = 0;
    v[2] = 0;
    v[3] = 1;
    return v;
}

// frames and audioFrames count only frames the writer accepted, so a count below 30 shows where
// writing stopped.
struct OwnFixture {
    std::string path;
    int frames = 0;
    int audioFrames = 0;
};

// Writes 30 video frames 40 ms apart, with frames 0, 10 and 20 as key frames each carrying a
// watermark, a motion mark and a POS text block; with audio, a 320-byte frame follows every even
// frame. On the first refusal it returns without calling Close, leaving the counts short.
OwnFixture WriteOwn(const QString& dir, const QString& name, bool encrypt, bool mediaHeader, bool audio,
                    const std::string& keyText = "K3y-of-16-bytes!")
{
    OwnFixture fx;
    fx.path = (dir + "/" + name).toStdString();
    COwnWriter::Options o;
    o.videoCodec = MK_VCODEC_H264;
    o.width = 352;
    o.height = 288;
    o.frameRate100 = 2500;
    o.hasStartTime = true;
    o.startTimeMs = kStart;
    o.encrypt = encrypt;
    o.key = KeyFromText(keyText);
    o.withMediaHeader = mediaHeader;
    if (audio) {
        o.audioCodec = MK_ACODEC_G711A;
        o.audioChannels = 1;
        o.bitsPerSample = 16;
        o.sampleRate = 8000;
    }
    COwnWriter w;
    if (!w.Open(fx.path, o))
        return fx;
    for (uint32_t i = 0; i < 30; ++i) {
        std::vector<OwnBlock> extra;
        if (i % 10 == 0) {
            OwnWatermark wm;
            // The seconds field is i / 25, which is 0 for frames 0, 10 and 20.
            wm.gTime = PackWatermarkTime(2024, 5, 1, 8, 30, int(i / 25));
            wm.deviceSN = 777;
            wm.chan = 2;
            OwnBlock b;
            b.type = OWN_BLOCK_WATERMARK;
            b.payload = SerializeWatermark(wm);
            extra.push_back(b);
            OwnBlock m;
            m.type = OWN_BLOCK_MD_MARKS;
            m.payload = SerializeMarks({OwnMark{1, 2, 30, 40, 0xFF0000}});
            extra.push_back(m);
            OwnBlock p;
            p.type = OWN_BLOCK_POS_TEXT;
            OwnPosText t;
            t.text = "TOTAL " + std::to_string(i);
            p.payload = SerializePosText(t);
            extra.push_back(p);
        }
        const std::vector<uint8_t> f = FramePayload(i, 200 + i * 13);
        // Frame i gets timestamp i * 40 ms and a payload of 200 + 13i bytes, which ownRoundTrip
        // rebuilds to compare.
        if (!w.WriteVideoFrame(f.data(), f.size(), i * 40, i % 10 == 0, extra))
            return fx;
        ++fx.frames;
        if (audio && i % 2 == 0) {
            // The byte value follows i, so ownRoundTrip can check that the k-th audio group comes
            // from frame 2k: 0xD5 + 2k.
            const std::vector<uint8_t> a(320, uint8_t(0xD5 + i));
            if (!w.WriteAudioFrame(a.data(), a.size(), i * 40))
                return fx;
            ++fx.audioFrames;
        }
    }
    w.Close();
    return fx;
}

// Reads until the reader answers anything but Group; g is reused and copied into the vector on
// each read.
std::vector<OwnGroup> ReadGroups(COwnReader& r)
{
    std::vector<OwnGroup> groups;
    OwnGroup g;
    while (r.ReadGroup(&g) == COwnReader::Result::Group)
        groups.push_back(g);
    return groups;
}

// The frame numbers of the video frames a reader gives, in order.
std::vector<uint32_t> VideoFrameNumbers(COwnReader& r)
{
    std::vector<uint32_t> frames;
    for (const OwnGroup& g : ReadGroups(r))
        if (g.MediaBlock() && g.groupType == OWN_GROUP_VIDEO)
            frames.push_back(g.frameNumber);
    return frames;
}

// Where the group of video frame n starts (0: not found).
uint64_t FrameGroupOffset(const std::vector<OwnIndexEntry>& index, uint32_t n)
{
    // Offset 0 belongs to the file header, so no group starts there and 0 can mean not found.
    for (const OwnIndexEntry& e : index)
        if (e.hasMedia && e.groupType == OWN_GROUP_VIDEO && e.frameNumber == n)
            return e.offset;
    return 0;
}

} // namespace

// QtTest runs the slots in declaration order, each _data slot giving the rows of the slot of the
// same name.
class TestFormats : public QObject {
    Q_OBJECT

private slots:
    void mediaHeaderBytes_data();
    void mediaHeaderBytes();
    void mediaHeaderRejects();

    void ownRoundTrip_data();
    void ownRoundTrip();
    void ownKeys_data();
    void ownKeys();
    void ownTruncated_data();
    void ownTruncated();
    void ownDamagedMiddle();
    void ownDamagedLength_data();
    void ownDamagedLength();
    void ownDamagedTimes_data();
    void ownDamagedTimes();
    void ownScannerChunks();
    void ownParserRandomInput();
    void ownWriterRefuses();

    void psReadByLibav_data();
    void psReadByLibav();
    void descriptors_data();
    void descriptors();
    void tsDescriptors();

    void sameFile_data();
    void sameFile();
};

void TestFormats::mediaHeaderBytes_data()
{
    QTest::addColumn<int>("sysFmt");
    QTest::addColumn<int>("video");
    QTest::addColumn<int>("audio");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    QTest::addColumn<uint>("rate");
    QTest::addColumn<uint>("bitRate");
    QTest::addColumn<QByteArray>("expected");
    // Each row gives the header's fields and the exact 40 bytes WriteMediaHeader must produce.
    QTest::newRow("desktop PS H.264")
        << 2 << 256 << 0 << 0 << 0 << 0u << 0u
        << QByteArray("494d515a010100000200000100000000000000000000000000000000000000000000000000000000");
    QTest::newRow("TS H.265 G.711A")
        << 3 << 5 << 0x7111 << 1 << 16 << 8000u << 64000u
        << QByteArray("494d515a010100000300050011710110401f000000fa000000000000000000000000000000000000");
    QTest::newRow("own MPEG-4 AAC stereo")
        << 1 << 3 << 0x2001 << 2 << 16 << 48000u << 128000u
        << QByteArray("494d515a01010000010003000120021080bb000000f4010000000000000000000000000000000000");
    // Every field at its largest value, so a field written at the wrong width or place changes the
    // bytes.
    QTest::newRow("all ones")
        << 0xFFFF << 0xFFFF << 0xFFFF << 255 << 255 << 0xFFFFFFFFu << 0xFFFFFFFFu
        << QByteArray("494d515a01010000ffffffffffffffffffffffffffffffff00000000000000000000000000000000");
}

void TestFormats::mediaHeaderBytes()
{
    QFETCH(int, sysFmt);
    QFETCH(int, video);
    QFETCH(int, audio);
    QFETCH(int, channels);
    QFETCH(int, bits);
    QFETCH(uint, rate);
    QFETCH(uint, bitRate);
    QFETCH(QByteArray, expected);
    STMEDIAHEADER h = MakeMediaHeader(uint16_t(sysFmt), uint16_t(video), uint16_t(audio));
    h.byAudioChannels = uint8_t(channels);
    h.byBitsPerSample = uint8_t(bits);
    h.dwSampleRate = rate;
    h.dwAudioBitRate = bitRate;
    // Junk in the reserved fields must never reach the file.
    h.wReserved = 0x1234;
    std::memset(h.byReserved, 0xAB, sizeof(h.byReserved));
    uint8_t out[40];
    WriteMediaHeader(h, out);
    QCOMPARE(Hex(out, 40), expected);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(out), 4), QByteArray("IMQZ"));

    STMEDIAHEADER back;
    // Reading the bytes back must give every field again, including magic and version, which
    // MakeMediaHeader fills rather than the test.
    QVERIFY(ReadMediaHeader(out, 40, &back));
    QCOMPARE(back.dwMagic, uint32_t(MK_MEDIAHEADER_MAGIC));
    QCOMPARE(back.wVersion, uint16_t(0x0101));
    QCOMPARE(int(back.wSystemFormat), sysFmt);
    QCOMPARE(int(back.wVideoCodec), video);
    QCOMPARE(int(back.wAudioCodec), audio);
    QCOMPARE(int(back.byAudioChannels), channels);
    QCOMPARE(int(back.byBitsPerSample), bits);
    QCOMPARE(back.dwSampleRate, rate);
    QCOMPARE(back.dwAudioBitRate, bitRate);
}

void TestFormats::mediaHeaderRejects()
{
    uint8_t buf[48] = {};
    WriteMediaHeader(MakeMediaHeader(SYSFMT_PS, MK_VCODEC_H264, 0), buf);
    STMEDIAHEADER h;
    // A header needs 40 bytes: 39 is refused, while 48 is read with the extra bytes ignored.
    QVERIFY(!ReadMediaHeader(buf, 39, &h));
    QVERIFY(ReadMediaHeader(buf, 48, &h));
    buf[0] = 'Z';
    // A changed first byte breaks the magic, and a null buffer is refused instead of being read.
    QVERIFY(!ReadMediaHeader(buf, 40, &h));
    QVERIFY(!ReadMediaHeader(nullptr, 40, &h));
}

void TestFormats::ownRoundTrip_data()
{
    QTest::addColumn<bool>("encrypt");
    QTest::addColumn<bool>("mediaHeader");
    QTest::addColumn<bool>("audio");
    // The rows cover clear and encrypted files, with and without audio, and a media header on an
    // encrypted file.
    QTest::newRow("clear") << false << false << false;
    QTest::newRow("clear, audio") << false << false << true;
    QTest::newRow("encrypted, audio") << true << false << true;
    QTest::newRow("media header, encrypted") << true << true << false;
}

void TestFormats::ownRoundTrip()
{
    QFETCH(bool, encrypt);
    QFETCH(bool, mediaHeader);
    QFETCH(bool, audio);
    QTemporaryDir dir;
    const OwnFixture fx = WriteOwn(dir.path(), "a.own", encrypt, mediaHeader, audio);
    QCOMPARE(fx.frames, 30);

    COwnReader r;
    QVERIFY(r.Open(fx.path));
    QCOMPARE(r.HasMediaHeader(), mediaHeader);
    if (mediaHeader)
        QCOMPARE(int(r.MediaHeader().wSystemFormat), int(SYSFMT_OWN));
    QVERIFY(r.HasFileHeader());
    const OwnFileHeader& h = r.FileHeader();
    QCOMPARE(QByteArray(h.magic, 4), QByteArray("4VQZ"));
    QCOMPARE(int(h.videoCodec), int(MK_VCODEC_H264));
    QCOMPARE(int(h.width), 352);
    QCOMPARE(int(h.height), 288);
    QCOMPARE(h.frameRate100, 2500u);
    QVERIFY(h.hasStartTime);
    QCOMPARE(h.startTimeMs, kStart);
    QCOMPARE(h.encrypted, encrypt);
    QCOMPARE(int(h.audioCodec), audio ? int(MK_ACODEC_G711A) : 0);
    // The key is set before the groups are read, so blocks come back decrypted; the loop below
    // checks that none stays encrypted.
    if (encrypt)
        QCOMPARE(r.SetKey(KeyFromText("K3y-of-16-bytes!")), OwnKeyState::KeyOk);

    const std::vector<OwnGroup> groups = ReadGroups(r);
    QVERIFY(!r.Truncated());
    // An undamaged file reads to its end with nothing skipped.
    QCOMPARE(r.SkippedBytes(), uint64_t(0));
    int video = 0, audioGroups = 0, watermarks = 0, marks = 0, pos = 0;
    uint32_t lastSeq = 0;
    for (size_t gi = 0; gi < groups.size(); ++gi) {
        const OwnGroup& g = groups[gi];
        if (gi > 0)
            QCOMPARE(g.sequence, lastSeq + 1);
        lastSeq = g.sequence;
        // Each group's absolute time is the header start plus its relative time: frame 3 at 120 ms
        // gives kStart + 120.
        QCOMPARE(g.absTimeMs, kStart + g.relTimeMs);
        for (const OwnBlock& b : g.blocks) {
            QVERIFY(!b.encrypted);
            if (b.type == OWN_BLOCK_WATERMARK) {
                OwnWatermark wm;
                QVERIFY(ParseWatermark(b.payload, &wm));
                QCOMPARE(wm.deviceSN, 777u);
                // The bits of gTime from bit 26 up must read 24 for the time packed in WriteOwn.
                QCOMPARE(wm.gTime >> 26, 24u);
                QCOMPARE(g.frameNumber % 10, 0u);
                ++watermarks;
            } else if (b.type == OWN_BLOCK_MD_MARKS) {
                std::vector<OwnMark> m;
                QVERIFY(ParseMarks(b.payload, &m));
                QCOMPARE(int(m.size()), 1);
                QCOMPARE(int(m[0].right), 30);
                ++marks;
            } else if (b.type == OWN_BLOCK_POS_TEXT) {
                OwnPosText t;
                QVERIFY(ParsePosText(b.payload, &t));
                QCOMPARE(QString::fromStdString(t.text), QString("TOTAL %1").arg(g.frameNumber));
                ++pos;
            }
        }
        const OwnBlock* m = g.MediaBlock();
        // A video group counts as a frame only when it carries a media block.
        if (g.groupType == OWN_GROUP_VIDEO && m) {
            QCOMPARE(g.frameNumber, uint32_t(video));
            QCOMPARE(g.relTimeMs, uint32_t(video * 40));
            QCOMPARE(g.keyFrame, video % 10 == 0);
            // Frames 0, 10 and 20 use the key block type, all others the P type.
            QCOMPARE(m->type, uint16_t(video % 10 == 0 ? OWN_BLOCK_VIDEO_KEY : OWN_BLOCK_VIDEO_P));
            QCOMPARE(m->payload, FramePayload(uint32_t(video), 200 + size_t(video) * 13));
            QCOMPARE(int(g.width), 352);
            // The frameRate100 of 2500 given to the writer reads back as 25 in each group.
            QCOMPARE(g.frameRate, 25u);
            ++video;
        } else if (g.groupType == OWN_GROUP_AUDIO) {
            QVERIFY(m);
            QCOMPARE(m->payload, std::vector<uint8_t>(320, uint8_t(0xD5 + audioGroups * 2)));
            ++audioGroups;
        }
    }
    QCOMPARE(video, 30);
    QCOMPARE(audioGroups, fx.audioFrames);
    // Extra blocks go only on frames 0, 10 and 20, so three of each.
    QCOMPARE(watermarks, 3);
    QCOMPARE(marks, 3);
    QCOMPARE(pos, 3);

    // The index gives every group without reading payloads, and seeking to an entry reads that group.
    const std::vector<OwnIndexEntry> index = r.BuildIndex();
    QCOMPARE(index.size(), groups.size());
    // The middle entry makes the seek move away from where the reading stopped.
    const OwnIndexEntry& e = index[index.size() / 2];
    QVERIFY(r.SeekTo(e.offset));
    OwnGroup g;
    QCOMPARE(r.ReadGroup(&g), COwnReader::Result::Group);
    QCOMPARE(g.frameNumber, e.frameNumber);
    QCOMPARE(g.absTimeMs, e.absTimeMs);
}

void TestFormats::ownKeys_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("payloadReadable");
    QTest::newRow("right key") << true << "K3y-of-16-bytes!" << int(OwnKeyState::KeyOk) << true;
    // An empty text means no key, not a wrong one.
    QTest::newRow("missing key") << true << "" << int(OwnKeyState::NoKey) << false;
    QTest::newRow("wrong key") << true << "K3y-of-16-bytes?" << int(OwnKeyState::WrongKey) << false;
    // Text past 16 bytes does not count, so the longer key still matches; a prefix of the key is
    // not enough.
    QTest::newRow("key longer than 16 bytes") << true << "K3y-of-16-bytes!EXTRA" << int(OwnKeyState::KeyOk) << true;
    QTest::newRow("prefix of the key") << true << "K3y" << int(OwnKeyState::WrongKey) << false;
    QTest::newRow("clear file, key given") << false << "K3y-of-16-bytes!" << int(OwnKeyState::NotEncrypted) << true;
}

void TestFormats::ownKeys()
{
    QFETCH(bool, encrypted);
    QFETCH(QString, key);
    QFETCH(int, state);
    QFETCH(bool, payloadReadable);
    QTemporaryDir dir;
    const OwnFixture fx = WriteOwn(dir.path(), "k.own", encrypted, false, false);
    COwnReader r;
    QVERIFY(r.Open(fx.path));
    // Before any key is set, an encrypted file reports NoKey and a clear one NotEncrypted.
    QCOMPARE(int(r.KeyState()), encrypted ? int(OwnKeyState::NoKey) : int(OwnKeyState::NotEncrypted));
    QCOMPARE(int(r.SetKey(KeyFromText(key.toStdString()))), state);
    OwnGroup g;
    QCOMPARE(r.ReadGroup(&g), COwnReader::Result::Group);
    const OwnBlock* m = g.MediaBlock();
    QVERIFY(m);
    // Times and frame numbers stay readable without the key; only payloads are protected.
    QCOMPARE(g.frameNumber, 0u);
    QCOMPARE(g.absTimeMs, kStart);
    // A payload the key did not unlock keeps its encrypted flag and its stored bytes, so it
    // differs from frame 0's payload.
    QCOMPARE(m->encrypted, !payloadReadable);
    QCOMPARE(m->payload == FramePayload(0, 200), payloadReadable);
}

void TestFormats::ownTruncated_data()
{
    QTest::addColumn<int>("cut"); // bytes kept; negative: from the end
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("truncated");
    QTest::addColumn<int>("minGroups");
    // 30 bytes ends inside the 40-byte file header, so Open fails; 40 bytes opens with no groups
    // and no truncation; 60 stops inside the first group header.
    QTest::newRow("inside the file header") << 30 << false << false << 0;
    QTest::newRow("file header only") << 40 << true << false << 0;
    QTest::newRow("inside the first group header") << 60 << true << true << 0;
    // Cuts from the end may lose only the last group, leaving at least 29 of 30.
    QTest::newRow("inside a payload at the end") << -50 << true << true << 29;
    QTest::newRow("one byte short") << -1 << true << true << 29;
}

void TestFormats::ownTruncated()
{
    QFETCH(int, cut);
    QFETCH(bool, opens);
    QFETCH(bool, truncated);
    QFETCH(int, minGroups);
    QTemporaryDir dir;
    const OwnFixture fx = WriteOwn(dir.path(), "t.own", false, false, false);
    std::vector<uint8_t> data = ReadAll(fx.path);
    // A negative cut counts from the end: -50 keeps all but the last 50 bytes.
    data.resize(cut >= 0 ? size_t(cut) : data.size() - size_t(-cut));
    const std::string cutPath = (dir.path() + "/cut.own").toStdString();
    QVERIFY(WriteAll(cutPath, data));
    COwnReader r;
    QCOMPARE(r.Open(cutPath), opens);
    if (!opens)
        return;
    const std::vector<OwnGroup> groups = ReadGroups(r);
    QVERIFY(int(groups.size()) >= minGroups);
    QCOMPARE(r.Truncated(), truncated);
    // A group is only ever returned whole: its payload holds exactly the size its header gives.
    for (size_t i = 0; i < groups.size(); ++i)
        if (groups[i].MediaBlock())
            QCOMPARE(groups[i].MediaBlock()->payload.size(), groups[i].MediaBlock()->payloadSize);
}

void TestFormats::ownDamagedMiddle()
{
    QTemporaryDir dir;
    const OwnFixture fx = WriteOwn(dir.path(), "d.own", false, false, false);
    COwnReader clean;
    QVERIFY(clean.Open(fx.path));
    const std::vector<OwnIndexEntry> index = clean.BuildIndex();
    std::vector<uint8_t> data = ReadAll(fx.path);
    // Break frame 5's group header and overwrite part of frame 12's payload length with garbage.
    const uint64_t g5 = FrameGroupOffset(index, 5), g12 = FrameGroupOffset(index, 12);
    QVERIFY(g5 && g12);
    // Offset 12 lies inside frame 5's group header; that group is lost and its bytes are counted
    // as skipped.
    data[g5 + 12] = 0x77;
    // Bytes 16 to 19 of a block hold its length, as ownDamagedLength also writes; FF FF FF 7F is
    // 0x7FFFFFFF in little-endian order, far beyond the file.
    data[g12 + 48 + 16] = 0xFF;
    data[g12 + 48 + 17] = 0xFF;
    data[g12 + 48 + 18] = 0xFF;
    data[g12 + 48 + 19] = 0x7F;
    const std::string path = (dir.path() + "/bad.own").toStdString();
    QVERIFY(WriteAll(path, data));
    COwnReader r;
    QVERIFY(r.Open(path));
    const std::vector<uint32_t> frames = VideoFrameNumbers(r);
    QVERIFY(r.SkippedBytes() > 0);
    // 30 frames minus the two damaged ones; frame 13, right after a damaged group, is still read.
    QCOMPARE(int(frames.size()), 28);
    QVERIFY(std::find(frames.begin(), frames.end(), 5u) == frames.end());
    QVERIFY(std::find(frames.begin(), frames.end(), 12u) == frames.end());
    QVERIFY(std::find(frames.begin(), frames.end(), 13u) != frames.end());
}

void TestFormats::ownDamagedLength_data()
{
    QTest::addColumn<uint32_t>("frame");
    QTest::newRow("first group") << 0u;
    QTest::newRow("a middle group") << 15u;
    QTest::newRow("last group") << 29u;
}

// A block length under the cap that runs past the end of the file is damage like any other: the
// groups after it are read, only the damaged one is lost.
void TestFormats::ownDamagedLength()
{
    QFETCH(uint32_t, frame);
    QTemporaryDir dir;
    const OwnFixture fx = WriteOwn(dir.path(), "l.own", false, false, false);
    COwnReader clean;
    QVERIFY(clean.Open(fx.path));
    const uint64_t offset = FrameGroupOffset(clean.BuildIndex(), frame);
    QVERIFY(offset > 0);
    // The frame's own block: a length above the 64 KiB cap of private blocks is refused anyway.
    QVERIFY(clean.SeekTo(offset));
    OwnGroup g;
    QCOMPARE(clean.ReadGroup(&g, false), COwnReader::Result::Group);
    uint64_t block = offset + OWN_GROUP_HEADER_SIZE;
    // The media block's offset is found by stepping over each block ahead of it, header plus
    // payload.
    for (const OwnBlock& b : g.blocks) {
        if (&b == g.MediaBlock())
            break;
        block += OWN_BLOCK_HEADER_SIZE + b.payloadSize;
    }
    std::vector<uint8_t> data = ReadAll(fx.path);
    // 8 MiB is larger than the whole test file, so the length runs past its end, as the next check
    // confirms.
    const uint32_t nLength = 8u << 20;
    QVERIFY(block + nLength > data.size());
    std::memcpy(&data[block + 16], &nLength, 4);
    const std::string path = (dir.path() + "/len.own").toStdString();
    QVERIFY(WriteAll(path, data));

    COwnReader r;
    QVERIFY(r.Open(path));
    const std::vector<uint32_t> frames = VideoFrameNumbers(r);
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < 30; ++i)
        if (i != frame)
            expected.push_back(i);
    // Every other frame is read in order, including those after the damage.
    QCOMPARE(frames, expected);
    // Truncated is still reported, since a block claimed more bytes than the file holds.
    QVERIFY(r.Truncated());
}

void TestFormats::ownDamagedTimes_data()
{
    QTest::addColumn<qlonglong>("headerTime");
    QTest::addColumn<bool>("groupTimesDamaged");
    QTest::addColumn<int>("source");
    // Any start below zero is out of range for a recording.
    const qlonglong negative = -9223370322302575808LL;
    const int own = int(RecordingTimeSource::OwnContainer);
    QTest::newRow("negative start in the header") << negative << false << own;
    // One millisecond past kLastRecordingMs is the first start refused.
    QTest::newRow("start after 9999 in the header") << qlonglong(kLastRecordingMs + 1) << false << own;
    QTest::newRow("every time damaged") << negative << true << int(RecordingTimeSource::FileTime);
}

// An absolute time that no recording can have is read as none: the range then comes from what is
// left (the groups, else the file time) instead of overflowing.
void TestFormats::ownDamagedTimes()
{
    QFETCH(qlonglong, headerTime);
    QFETCH(bool, groupTimesDamaged);
    QFETCH(int, source);
    QTemporaryDir dir;
    const OwnFixture fx = WriteOwn(dir.path(), "t.own", false, false, false);
    COwnReader clean;
    QVERIFY(clean.Open(fx.path));
    const std::vector<OwnIndexEntry> index = clean.BuildIndex();
    std::vector<uint8_t> data = ReadAll(fx.path);
    // Bytes 8 to 15 of the file hold the header's start time, little-endian.
    PutLe64(&data[8], uint64_t(headerTime));
    if (groupTimesDamaged)
        for (const OwnIndexEntry& e : index)
            PutLe64(&data[e.offset + 32], uint64_t(-1));
    const std::string path = (dir.path() + "/times.own").toStdString();
    QVERIFY(WriteAll(path, data));

    COwnReader r;
    QVERIFY(r.Open(path));
    // An out-of-range header time clears hasStartTime instead of being kept.
    QVERIFY(!r.FileHeader().hasStartTime);
    // With only the header damaged, the groups still carry kStart; with their times damaged too,
    // the first group reads 0.
    QCOMPARE(qlonglong(ReadGroups(r).front().absTimeMs), groupTimesDamaged ? 0 : qlonglong(kStart));
    RecordingTimeRange range;
    QVERIFY(GetRecordingTimeRange(path, &range));
    QCOMPARE(int(range.source), source);
    // 30 pictures 40 ms apart, the last one lasting its interval too.
    QCOMPARE(qlonglong(range.durationMs), 1200LL);
    if (!groupTimesDamaged)
        QCOMPARE(qlonglong(range.startMs), qlonglong(kStart));
}

// The scanner fed the same file in random pieces of 1 to 700 bytes must give the same groups as
// the file reader.
void TestFormats::ownScannerChunks()
{
    QTemporaryDir dir;
    const OwnFixture fx = WriteOwn(dir.path(), "s.own", false, false, true);
    const std::vector<uint8_t> data = ReadAll(fx.path);
    COwnReader r;
    QVERIFY(r.Open(fx.path));
    const std::vector<OwnGroup> expected = ReadGroups(r);

    std::mt19937 rng(7);
    COwnScanner sc;
    // Starting the scanner at the file header's size makes its group offsets match the reader's.
    sc.Reset(OWN_FILE_HEADER_SIZE);
    std::vector<OwnGroup> got;
    size_t pos = OWN_FILE_HEADER_SIZE;
    while (pos < data.size()) {
        // n is capped at what is left, so the last piece ends exactly at the end of the file.
        const size_t n = std::min<size_t>(data.size() - pos, 1 + rng() % 700);
        sc.Feed(data.data() + pos, n);
        pos += n;
        OwnGroup g;
        // Groups are drained after each piece, as a stream reader would.
        while (sc.Next(&g) == OwnParse::Ok)
            got.push_back(g);
    }
    QCOMPARE(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        QCOMPARE(got[i].sequence, expected[i].sequence);
        QCOMPARE(got[i].offset, expected[i].offset);
        QCOMPARE(got[i].blocks.size(), expected[i].blocks.size());
        QCOMPARE(got[i].blocks[0].payload, expected[i].blocks[0].payload);
    }
    // Once the whole file is fed and drained, nothing may stay buffered.
    QCOMPARE(sc.Buffered(), size_t(0));
}

void TestFormats::ownParserRandomInput()
{
    // Random bytes, and real groups with random bytes flipped: never a crash, never a group
    // that claims more bytes than it had.
    QTemporaryDir dir;
    const OwnFixture fx = WriteOwn(dir.path(), "r.own", false, false, true);
    const std::vector<uint8_t> real = ReadAll(fx.path);
    std::mt19937 rng(11);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> buf;
        // Odd rounds are noise of 0 to 4095 bytes; even rounds are a real file past its header
        // with 20 random bytes overwritten.
        if (round % 2) {
            buf.resize(rng() % 4096);
            for (auto& b : buf)
                b = uint8_t(rng());
            // Odd rounds that are multiples of 3 (3, 9, 15) and longer than 60 bytes get the 1 0 0
            // 0 start.
            if (buf.size() > 60 && round % 3 == 0) {
                // A plausible group header start that promises a huge payload.
                const uint8_t g[] = {1, 0, 0, 0};
                std::memcpy(buf.data(), g, 4);
            }
        } else {
            buf.assign(real.begin() + OWN_FILE_HEADER_SIZE, real.end());
            for (int k = 0; k < 20; ++k)
                buf[rng() % buf.size()] = uint8_t(rng());
        }
        COwnScanner sc;
        sc.Feed(buf.data(), buf.size());
        OwnGroup g;
        int groups = 0;
        uint64_t bytes = 0;
        while (sc.Next(&g) == OwnParse::Ok) {
            ++groups;
            bytes += g.size;
            // Even from damaged input, a group holds between one and six blocks.
            QVERIFY(g.blocks.size() >= 1 && g.blocks.size() <= 6);
        }
        // The sizes of all returned groups add up to no more than the bytes fed.
        QVERIFY(bytes <= buf.size());
        QVERIFY(groups >= 0);
    }
}

// Open refuses a picture below the format's smallest and encryption without a key; a two-byte
// frame and an extra block of an unknown type are refused too, and a valid frame is still taken
// after that.
void TestFormats::ownWriterRefuses()
{
    COwnWriter w;
    COwnWriter::Options o;
    o.width = 64; // below the smallest picture of the format
    o.height = 48;
    std::vector<uint8_t> sink;
    auto s = [&](const uint8_t* p, size_t n) {
        sink.insert(sink.end(), p, p + n);
        return true;
    };
    QVERIFY(!w.Open(s, o));
    o.width = 320;
    o.height = 240;
    o.encrypt = true; // without a key
    QVERIFY(!w.Open(s, o));
    o.encrypt = false;
    QVERIFY(w.Open(s, o));
    const uint8_t tiny[2] = {1, 2};
    QVERIFY(!w.WriteVideoFrame(tiny, 2, 0, true));
    OwnBlock bad;
    bad.type = 0x7777;
    bad.payload.assign(8, 0);
    const std::vector<uint8_t> f = FramePayload(0, 64);
    QVERIFY(!w.WriteVideoFrame(f.data(), f.size(), 0, true, {bad}));
    QVERIFY(w.WriteVideoFrame(f.data(), f.size(), 0, true));
}

void TestFormats::psReadByLibav_data()
{
    QTest::addColumn<QString>("encoder");
    QTest::addColumn<int>("codec");
    QTest::addColumn<int>("audio");
    QTest::addColumn<QString>("expectedCodec");
    QTest::newRow("H.264") << "libx264" << int(MK_VCODEC_H264) << 0 << "h264";
    QTest::newRow("H.264 + AAC") << "libx264" << int(MK_VCODEC_H264) << int(MK_ACODEC_AAC) << "h264";
    QTest::newRow("H.265") << "libx265" << int(MK_VCODEC_H265) << 0 << "hevc";
    QTest::newRow("MPEG-4") << "mpeg4" << int(MK_VCODEC_MPEG4) << 0 << "mpeg4";
}

// Muxes 20 encoded frames, with ADTS-framed AAC when a row asks, into a program stream;
// libavformat must decode all 20 in order, ffprobe must count 20, and the program stream map must
// carry every value given in the options.
void TestFormats::psReadByLibav()
{
    QFETCH(QString, encoder);
    QFETCH(int, codec);
    QFETCH(int, audio);
    QFETCH(QString, expectedCodec);
    TestStream video;
    QVERIFY(EncodeTestVideo(encoder.toStdString(), 176, 144, 20, 10, false, &video));
    QCOMPARE(int(video.packets.size()), 20);
    TestStream aac;
    if (audio)
        QVERIFY(EncodeTestAudio(AV_CODEC_ID_AAC, 16000, 0.8, false, &aac));

    QTemporaryDir dir;
    const std::string path = (dir.path() + "/a.ps").toStdString();
    std::vector<uint8_t> out;
    CPsMuxer::Options o;
    o.videoCodec = uint16_t(codec);
    o.width = 176;
    o.height = 144;
    o.frameInterval90k = 3600;
    o.audioCodec = uint16_t(audio);
    o.audioChannels = 1;
    o.sampleRate = 16000;
    o.bitRate = 32000;
    o.hasStartTime = true;
    o.startTimeMs = kStart + 123;
    CPsMuxer mux(o, [&](const uint8_t* p, size_t n) {
        out.insert(out.end(), p, p + n);
        return true;
    });
    size_t ai = 0;
    for (const TestPacket& p : video.packets) {
        // Frame times move to 90 kHz at 3600 ticks per frame, with 9000 ticks added to both.
        QVERIFY(mux.WriteVideo(p.data.data(), p.data.size(), 3600 * p.pts + 9000, 3600 * p.dts + 9000, p.key));
        // ADTS-framed AAC up to this video time.
        while (ai < aac.packets.size() && aac.packets[ai].pts * 90000 / 16000 <= 3600 * p.pts) {
            const TestPacket& a = aac.packets[ai++];
            const size_t len = a.data.size() + 7;
            // The 13-bit frame length, header included, is spread over three bytes as len >> 11,
            // len >> 3 and (len & 7) << 5.
            std::vector<uint8_t> adts = {0xFF,
                                         0xF1,
                                         uint8_t((1 << 6) | (8 << 2)),
                                         uint8_t((1 << 6) | (len >> 11)),
                                         uint8_t(len >> 3),
                                         uint8_t(((len & 7) << 5) | 0x1F),
                                         0xFC};
            adts.insert(adts.end(), a.data.begin(), a.data.end());
            // Negative AAC times are clamped to 0 before scaling.
            QVERIFY(mux.WriteAudio(adts.data(), adts.size(), std::max<int64_t>(0, a.pts) * 90000 / 16000 + 9000));
        }
    }
    QVERIFY(mux.Finish());
    QVERIFY(WriteAll(path, out));

    const DecodedVideo d = DecodeFile(path);
    QVERIFY(d.opened);
    QCOMPARE(d.videoStreams, 1);
    QCOMPARE(d.audioStreams, audio ? 1 : 0);
    QCOMPARE(QString::fromStdString(d.videoCodec), expectedCodec);
    QCOMPARE(d.width, 176);
    QCOMPARE(int(d.frameCodes.size()), 20);
    // The i-th decoded picture must read back code i, so a lost or reordered frame fails here.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(d.frameCodes[size_t(i)], i);
    QCOMPARE(FfprobeFrameCount(path), 20);

    ZqStreamInfo z;
    QVERIFY(FindProgramStreamMap(out.data(), out.size(), &z));
    QVERIFY(z.hasZq);
    QVERIFY(z.hasStartTime);
    QCOMPARE(z.startTimeMs, kStart + 123);
    // The map's stream type is the one the muxer picks for the codec and maps back to the same
    // codec.
    QCOMPARE(int(z.videoStreamType), int(PsVideoStreamType(uint16_t(codec))));
    QCOMPARE(int(VideoCodecFromStreamType(z.videoStreamType)), codec);
    QCOMPARE(int(z.width), 176);
    QCOMPARE(int(z.height), 144);
    QCOMPARE(z.frameInterval90k, 3600u);
    if (audio) {
        QCOMPARE(int(AudioCodecFromStreamType(z.audioStreamType)), audio);
        QCOMPARE(int(z.audioChannels), 1);
        QCOMPARE(z.sampleRate, 16000u);
        QCOMPARE(z.bitRate, 32000u);
    }
}

void TestFormats::descriptors_data()
{
    QTest::addColumn<std::vector<uint8_t>>("programInfo");
    QTest::addColumn<std::vector<uint8_t>>("videoInfo");
    QTest::addColumn<bool>("hasZq");
    QTest::addColumn<qlonglong>("startTime"); // -1: none
    QTest::addColumn<int>("width");
    QTest::addColumn<uint>("interval");

    const std::vector<uint8_t> zq = BuildZqProgramDescriptor(true, kStart);
    const std::vector<uint8_t> zqNoTime = BuildZqProgramDescriptor(false, 0);
    const std::vector<uint8_t> vid = BuildZqVideoDescriptor(1920, 1080, 3003);
    // Tag 0x41 and length 18 with ZQ at the start, zero-filled to 20 bytes: it marks the stream as
    // ZQ but gives no start time.
    std::vector<uint8_t> zq41 = {0x41, 18, 'Z', 'Q'};
    zq41.resize(20, 0);
    std::vector<uint8_t> notZq = zq;
    // Byte 2 is where ZQ begins, so changing it leaves a descriptor that is not ZQ.
    notZq[2] = 'X';
    std::vector<uint8_t> badLen = vid;
    // Length 13 with one byte fewer: a length other than the fixed one ends the list, so the valid
    // descriptor behind it is not read.
    badLen[1] = 13;
    badLen.pop_back();
    std::vector<uint8_t> overrun = vid;
    // Cut to 8 bytes while its length byte still promises more.
    overrun.resize(8);
    // An unrelated descriptor placed ahead, to show the parser steps over it.
    const std::vector<uint8_t> other = {0x05, 4, 'H', 'E', 'V', 'C'};
    auto cat = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    QTest::newRow("start time and picture") << zq << vid << true << qlonglong(kStart) << 1920 << 3003u;
    QTest::newRow("ZQ without time") << zqNoTime << vid << true << qlonglong(-1) << 1920 << 3003u;
    // A damaged time is no time: read as one, it would overflow the end of every range.
    std::vector<uint8_t> zqNegative = zq;
    // Bytes 6 to 13 of the program descriptor hold the start time big-endian.
    PutBe64(&zqNegative[6], uint64_t(-9223370322302575808LL));
    const std::vector<uint8_t> zqAfter9999 = BuildZqProgramDescriptor(true, kLastRecordingMs + 1);
    QTest::newRow("negative start time") << zqNegative << vid << true << qlonglong(-1) << 1920 << 3003u;
    QTest::newRow("start time after 9999") << zqAfter9999 << vid << true << qlonglong(-1) << 1920 << 3003u;
    QTest::newRow("start time on the last day of 9999") << BuildZqProgramDescriptor(true, kLastRecordingMs) << vid
                                                        << true << qlonglong(kLastRecordingMs) << 1920 << 3003u;
    QTest::newRow("tag 0x41 marks ZQ") << zq41 << vid << true << qlonglong(-1) << 1920 << 3003u;
    QTest::newRow("no ZQ: stream descriptors ignored") << notZq << vid << false << qlonglong(-1) << 0 << 0u;
    QTest::newRow("other descriptor first")
        << cat(other, zq) << cat(other, vid) << true << qlonglong(kStart) << 1920 << 3003u;
    QTest::newRow("wrong fixed length ends the list") << zq << cat(badLen, vid) << true << qlonglong(kStart) << 0 << 0u;
    QTest::newRow("length past the end") << zq << overrun << true << qlonglong(kStart) << 0 << 0u;
    // The largest interval the rows test must read back whole.
    QTest::newRow("largest interval") << zq << BuildZqVideoDescriptor(2560, 1920, 0x7FFFFF) << true << qlonglong(kStart)
                                      << 2560 << 0x7FFFFFu;
}

void TestFormats::descriptors()
{
    QFETCH(std::vector<uint8_t>, programInfo);
    QFETCH(std::vector<uint8_t>, videoInfo);
    QFETCH(bool, hasZq);
    QFETCH(qlonglong, startTime);
    QFETCH(int, width);
    QFETCH(uint, interval);
    // A program stream map around the descriptors, as a pack would carry it.
    std::vector<uint8_t> psm = {0, 0, 1, 0xBC, 0, 0, 0x80, 0xFF};
    psm.push_back(uint8_t(programInfo.size() >> 8));
    psm.push_back(uint8_t(programInfo.size()));
    psm.insert(psm.end(), programInfo.begin(), programInfo.end());
    // The entry's length covers the type, id and two-byte info length (4 bytes) plus the
    // descriptors.
    const size_t esLen = 4 + videoInfo.size();
    psm.push_back(uint8_t(esLen >> 8));
    psm.push_back(uint8_t(esLen));
    // 0x1B is the H.264 stream type and 0xE0 the first video stream id; the checks below expect
    // 0x1B back.
    psm.push_back(0x1B);
    psm.push_back(0xE0);
    psm.push_back(uint8_t(videoInfo.size() >> 8));
    psm.push_back(uint8_t(videoInfo.size()));
    psm.insert(psm.end(), videoInfo.begin(), videoInfo.end());
    // The length counts from after byte 5 to the end, including the 4 CRC bytes appended next:
    // size - 6 + 4.
    const size_t len = psm.size() - 6 + 4;
    psm[4] = uint8_t(len >> 8);
    psm[5] = uint8_t(len);
    // The CRC covers everything before it and goes at the end big-endian.
    const uint32_t crc = Mpeg2Crc32(psm.data(), psm.size());
    for (int i = 3; i >= 0; --i)
        psm.push_back(uint8_t(crc >> (8 * i)));

    ZqStreamInfo z;
    QVERIFY(ParseProgramStreamMap(psm.data(), psm.size(), &z));
    QCOMPARE(z.hasZq, hasZq);
    QCOMPARE(z.hasStartTime, startTime >= 0);
    if (startTime >= 0)
        QCOMPARE(qlonglong(z.startTimeMs), startTime);
    QCOMPARE(int(z.videoStreamType), 0x1B);
    QCOMPARE(int(z.width), width);
    QCOMPARE(z.frameInterval90k, interval);
    // Shortened maps are refused rather than read past their end.
    QVERIFY(!ParseProgramStreamMap(psm.data(), psm.size() - 1, &z));
    QVERIFY(!ParseProgramStreamMap(psm.data(), 10, &z));
}

void TestFormats::tsDescriptors()
{
    // libavformat writes the transport stream; the program map gets our descriptors afterwards
    // and must still be read by libavformat.
    TestStream video;
    QVERIFY(EncodeTestVideo("libx264", 160, 120, 10, 5, false, &video));
    AVFormatContext* oc = nullptr;
    QVERIFY(avformat_alloc_output_context2(&oc, nullptr, "mpegts", nullptr) >= 0);
    AVStream* st = avformat_new_stream(oc, nullptr);
    avcodec_parameters_copy(st->codecpar, video.par);
    st->time_base = video.timeBase;
    // A dynamic buffer keeps the stream in memory instead of a file.
    QVERIFY(avio_open_dyn_buf(&oc->pb) >= 0);
    QVERIFY(avformat_write_header(oc, nullptr) >= 0);
    AVPacket* pkt = av_packet_alloc();
    for (const TestPacket& p : video.packets) {
        av_new_packet(pkt, int(p.data.size()));
        std::memcpy(pkt->data, p.data.data(), p.data.size());
        pkt->pts = p.pts;
        pkt->dts = p.dts;
        pkt->flags = p.key ? AV_PKT_FLAG_KEY : 0;
        av_packet_rescale_ts(pkt, video.timeBase, st->time_base);
        QVERIFY(av_interleaved_write_frame(oc, pkt) >= 0);
    }
    av_packet_free(&pkt);
    av_write_trailer(oc);
    uint8_t* buf = nullptr;
    // avio_close_dyn_buf hands the buffer over; it is copied and then freed with av_free.
    const int size = avio_close_dyn_buf(oc->pb, &buf);
    std::vector<uint8_t> ts(buf, buf + size);
    av_free(buf);
    avformat_free_context(oc);

    ZqStreamInfo before;
    QVERIFY(FindTsProgramMap(ts.data(), ts.size(), &before));
    // libavformat's own map has no ZQ descriptors, so any found afterwards were added by
    // AddZqDescriptorsToTs.
    QVERIFY(!before.hasZq);
    ZqStreamInfo info;
    info.hasStartTime = true;
    info.startTimeMs = kStart;
    info.width = 160;
    info.height = 120;
    info.frameInterval90k = 3600;
    QVERIFY(AddZqDescriptorsToTs(ts, info));
    ZqStreamInfo after;
    QVERIFY(FindTsProgramMap(ts.data(), ts.size(), &after));
    QVERIFY(after.hasZq);
    QCOMPARE(after.startTimeMs, kStart);
    QCOMPARE(int(after.videoStreamType), 0x1B);
    QCOMPARE(int(after.width), 160);
    QCOMPARE(after.frameInterval90k, 3600u);

    QTemporaryDir dir;
    const std::string path = (dir.path() + "/a.ts").toStdString();
    QVERIFY(WriteAll(path, ts));
    const DecodedVideo d = DecodeFile(path);
    QCOMPARE(int(d.frameCodes.size()), 10);
    // The last of the 10 decoded pictures must carry code 9, so the edit lost none at the end.
    QCOMPARE(d.frameCodes.back(), 9);
    QCOMPARE(FfprobeFrameCount(path), 10);
}

// Paths are relative to a folder made for the test (the current folder while it runs); "ABS:"
// makes one absolute. a.mp4 and b.mp4 exist, link.mp4 is a symbolic and hard.mp4 a hard link to
// a.mp4, sub/ is a folder; new.mp4 and other.mp4 do not exist.
void TestFormats::sameFile_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("one spelling") << "a.mp4"
                                  << "a.mp4" << true;
    QTest::newRow("two files") << "a.mp4"
                               << "b.mp4" << false;
    QTest::newRow("through ..") << "a.mp4"
                                << "sub/../a.mp4" << true;
    QTest::newRow("through .") << "./a.mp4"
                               << "a.mp4" << true;
    QTest::newRow("relative and absolute") << "a.mp4"
                                           << "ABS:a.mp4" << true;
    QTest::newRow("symbolic link") << "link.mp4"
                                   << "a.mp4" << true;
    QTest::newRow("hard link") << "hard.mp4"
                               << "a.mp4" << true;
    QTest::newRow("link and another file") << "link.mp4"
                                           << "b.mp4" << false;
    QTest::newRow("not yet written, one place") << "sub/../new.mp4"
                                                << "new.mp4" << true;
    QTest::newRow("not yet written, relative and absolute") << "new.mp4"
                                                            << "ABS:new.mp4" << true;
    QTest::newRow("not yet written, two places") << "new.mp4"
                                                 << "other.mp4" << false;
    QTest::newRow("one written, one not") << "a.mp4"
                                          << "new.mp4" << false;
    QTest::newRow("not yet written in a folder that does not exist") << "no/x.mp4"
                                                                     << "no/./x.mp4" << true;
    // An empty path names no file, so it is never the same as anything, not even another empty
    // path.
    QTest::newRow("empty") << ""
                           << "" << false;
    QTest::newRow("empty and a file") << ""
                                      << "a.mp4" << false;
}

void TestFormats::sameFile()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Relative paths must resolve inside the temporary folder; the scope guard restores the old
    // folder even when a check fails and returns early.
    const QString strOldCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    auto restore = qScopeGuard([&] { QDir::setCurrent(strOldCurrent); });
    QVERIFY(WriteAll("a.mp4", std::vector<uint8_t>(16, 1)));
    QVERIFY(WriteAll("b.mp4", std::vector<uint8_t>(16, 1)));
    QVERIFY(QFile::link("a.mp4", "link.mp4"));
    QCOMPARE(::link("a.mp4", "hard.mp4"), 0);
    QVERIFY(QDir().mkdir("sub"));
    const auto spelt = [&](QString strPath) {
        strPath.replace("ABS:", dir.path() + "/");
        // encodeName gives the path as the bytes the file system uses.
        return QFile::encodeName(strPath).toStdString();
    };
    QCOMPARE(mediakit::IsSameFile(spelt(a), spelt(b)), same);
    // Asked both ways round, since the answer must not depend on the order of the arguments.
    QCOMPARE(mediakit::IsSameFile(spelt(b), spelt(a)), same);
}

QTEST_GUILESS_MAIN(TestFormats)
#include "tst_formats.moc"
