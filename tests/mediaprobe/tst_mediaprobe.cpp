// The media probe on recordings made by mkrecording and ffmpeg and on byte-built containers: system
// format and codec codes, the "ZQ" descriptors, the detailed record, bad arguments and short files.
#include "MediaProbe.h"
#include "ProbeBytes.h"
#include "ProbeFixtures.h"

#include "MediaKit.h"

#include <QDir>
#include <QtTest>

#include <cstring>

using namespace probebytes;

// Lets byte vectors and vectors of transport entries be data-table columns, so that
// QTest::addColumn and QFETCH can hold them. Without these declarations the column templates do
// not compile.
Q_DECLARE_METATYPE(std::vector<uint8_t>)
Q_DECLARE_METATYPE(std::vector<probebytes::TsEntry>)

namespace {

// The default work buffer for file probes is 0x200000 bytes, or 2 MiB. Rows of shortFiles pass
// smaller sizes to see how the probe copes with a buffer shorter than the block it reads.
const int kWork = 0x200000;

// Pairs a probe's return code with its basic record. The record is value-initialised to all zero,
// so any field the probe leaves unwritten reads as zero; the zero placeholders in the tables and
// the reserved-field check in fileProbe rely on this.
struct Probed {
    uint32_t result = 0xFFFFFFFF;
    STPROBEINFO info{};
};

// Allocates a fresh work buffer of workSize bytes for each call and converts the path with
// QFile::encodeName to the local 8-bit file-name encoding. The cast to size_t assumes workSize is
// not negative, which holds for every caller here.
Probed ProbeFile(const QString& path, int workSize = kWork)
{
    std::vector<uint8_t> work(static_cast<size_t>(workSize));
    Probed p;
    p.result = MPROBE_ProbeFile(QFile::encodeName(path).constData(), &p.info, work.data(), workSize);
    return p;
}

// Passes the vector's size as an int, so inputs must stay under INT_MAX bytes. An empty vector
// gives size 0, which badArguments shows is answered with MPROBE_E_ARGS.
Probed ProbeBuffer(const std::vector<uint8_t>& data)
{
    Probed p;
    p.result = MPROBE_ProbeBuffer(data.data(), int(data.size()), &p.info);
    return p;
}

// Uses the detailed file probe with the default kWork buffer. shortFiles calls
// MPROBE_GetFileMediaInfo directly when it needs another buffer size.
uint32_t MediaInfo(const QString& path, STMEDIAINFO* media)
{
    std::vector<uint8_t> work(kWork);
    return MPROBE_GetFileMediaInfo(QFile::encodeName(path).constData(), media, work.data(), kWork);
}

// An own video group whose frame starts with the given four bytes.
Bytes VideoGroup(uint32_t head, uint16_t w = 320, uint16_t h = 240, size_t size = 200)
{
    // The probe judges the video codec from the frame's first four bytes, so the ownBlocks rows
    // vary only head. For example, head 0x00000001 yields 256 and 0x000001B6 yields 3. The
    // defaults give a 320x240 picture with a 200-byte frame, which passes the size checks those
    // rows probe.
    return OwnGroup(0x1000, w, h, {{0x1003, Payload(head, size)}});
}

Bytes AudioGroup(size_t size)
{
    // The group carries no picture size, and its block holds size bytes of 0xD5. The ownBlocks
    // rows show that the block length alone sets the audio result. A 640-byte block gives 0x7110
    // at 8000 and an 80-byte block gives 0x7221 at 16000. A group of 320 bytes is not recognised,
    // and one over 1024 bytes is rejected.
    return OwnGroup(0x1001, 0, 0, {{0x1001, Bytes(size, 0xD5)}});
}

Bytes Garbage(size_t n)
{
    // Fills n bytes that no scan can take for the start of a structure.
    Bytes v(n);
    // Each byte is 0x20 plus a value below 0x20, so every byte lies in 0x20..0x3F. For example, i
    // = 3 gives 39 % 32 = 7, so the byte is 0x27. Because no byte is 0x00, 0x01 or 0x47, the
    // filler can never form a start code or a transport sync byte.
    for (size_t i = 0; i < n; ++i)
        v[i] = uint8_t(0x20 + (i * 13) % 0x20); // never 00, 01 or 0x47
    return v;
}

// A transport stream with PAT and PMT of one program, padded so that a file probe reads it.
Bytes Ts(uint8_t video, uint8_t audio, uint16_t pmtPid = 0x100, bool zq = false)
{
    // The result is one PAT, one PMT and eight null packets, ten 188-byte packets or 1880 bytes in
    // all. zqAudioInBuffer shows what the PMT's trailing arguments become when zq is set. The 640
    // and 480 come back as the picture size, and 3600 comes back as frame rate 25. The 2, 16000
    // and 32000 come back as channels, sample rate and bit rate.
    return Concat({PatPacket({{1, pmtPid}}), PmtPacket(pmtPid, 1, video, audio, zq, 640, 480, 3600, 2, 16000, 32000),
                   NullPackets(8)});
}

// The result and codes against the table's columns "result", "sys", "video" and "audio".
void CheckCodes(const Probed& p)
{
    // The row must supply a "result" column, and the QTEST calls below also need "sys", "video"
    // and "audio" columns. A failing QCOMPARE here returns only from this helper, so callers test
    // QTest::currentTestFailed() before going on.
    QFETCH(uint, result);
    QCOMPARE(p.result, uint32_t(result));
    // Rows that expect any result other than MPROBE_OK stop after the result check. Their code
    // columns are therefore never compared and serve only as placeholders.
    if (result != MPROBE_OK)
        return;
    QTEST(int(p.info.wSystemFormat), "sys");
    QTEST(int(p.info.wVideoCodec), "video");
    QTEST(int(p.info.wAudioCodec), "audio");
}

} // namespace

// Every test function shares one fixture directory through m_fx. Generated recordings stay in it
// between rows and between functions, while byte-built inputs are written under names taken from
// each row's data tag.
class TestMediaProbe : public QObject {
    Q_OBJECT

    CProbeFixtures m_fx;

    // Makes a fixture once: "mk" runs mkrecording, "ff" the ffmpeg CLI.
    QString Fixture(const QString& tool, const QStringList& args, const QString& name)
    {
        // Any file already present under this name is reused without looking at args. Each
        // distinct argument set therefore needs its own name, which is why streamDescriptors
        // builds names such as "zq-ps.ps" and "zq-header+ts.ts".
        if (QFile::exists(m_fx.Path(name)))
            return m_fx.Path(name);
        QString error;
        // Every tool other than "mk" goes to the ffmpeg CLI.
        const bool ok = tool == "mk" ? m_fx.Recording(name, args, &error) : m_fx.Ffmpeg(name, args, &error);
        if (!ok)
            qWarning("%s %s: %s", qPrintable(tool), qPrintable(name), qPrintable(error));
        // On failure the warning above carries the tool's error text, and the empty path makes the
        // caller's QVERIFY fail that row.
        return ok ? m_fx.Path(name) : QString();
    }

private slots:
    // If the fixture directory cannot be set up, the test case fails in initTestCase and Qt runs
    // none of the functions below.
    void initTestCase() { QVERIFY(m_fx.IsValid()); }

    void fileProbe_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("name");
        // A result of MPROBE_OK makes fileProbe also compare the codes, the frame rate and the
        // reserved fields. Any other result compares the return code alone.
        QTest::addColumn<uint>("result");
        QTest::addColumn<int>("sys");
        QTest::addColumn<int>("video");
        QTest::addColumn<int>("audio");
        // Only the AVI rows set an expected frame rate. Every other container expects 0 in the
        // basic record.
        QTest::addColumn<int>("fps");
        // Two seconds of a 320x240 test pattern at 25 frames per second.
        const QStringList lavfiVideo = {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-t", "2"};
        // Adds an 8 kHz sine as a second input, and sets the video rate to 30000/1001. The AVI
        // rows built from it expect frame rate 29, which is about 29.97 truncated to an integer.
        const QStringList lavfiAv = {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=30000/1001",
                                     "-f", "lavfi", "-i", "sine=sample_rate=8000",
                                     "-t", "2"};
        // Rows made with mkrecording choose container, codec and audio through its options. When
        // no --audio is given, the audio column expects 0.
        QTest::newRow("own H.264") << "mk" << QStringList{"--container", "own"} << "a.own" << 0u << 1 << 256 << 0 << 0;
        QTest::newRow("own H.264 + G.711 u")
            << "mk" << QStringList{"--container", "own", "--audio", "pcmu"} << "b.own" << 0u << 1 << 256 << 0x7110 << 0;
        QTest::newRow("own MPEG-4") << "mk" << QStringList{"--container", "own", "--codec", "mpeg4"} << "c.own" << 0u
                                    << 1 << 3 << 0 << 0;
        QTest::newRow("header + own") << "mk" << QStringList{"--container", "header+own"} << "d.own" << 0u << 1 << 256
                                      << 0 << 0;
        QTest::newRow("header + PS, G.711 A") << "mk" << QStringList{"--container", "header+ps", "--audio", "pcma"}
                                              << "e.ps" << 0u << 2 << 256 << 0x7111 << 0;
        QTest::newRow("header + TS, AAC") << "mk" << QStringList{"--container", "header+ts", "--audio", "aac"} << "f.ts"
                                          << 0u << 3 << 256 << 0x2001 << 0;
        QTest::newRow("PS, G.711 u") << "mk" << QStringList{"--container", "ps", "--audio", "pcmu"} << "g.ps" << 0u << 2
                                     << 256 << 0x7110 << 0;
        QTest::newRow("PS H.265") << "mk" << QStringList{"--container", "ps", "--codec", "h265"} << "h.ps" << 0u << 2
                                  << 5 << 0 << 0;
        QTest::newRow("PS MPEG-4, AAC") << "mk"
                                        << QStringList{"--container", "ps", "--codec", "mpeg4", "--audio", "aac"}
                                        << "i.ps" << 0u << 2 << 3 << 0x2001 << 0;
        // libavformat marks G.711 in a transport stream as private data (0x06), which names no codec.
        QTest::newRow("TS, G.711 A") << "mk" << QStringList{"--container", "ts", "--audio", "pcma"} << "j.ts" << 0u << 3
                                     << 256 << 0 << 0;
        // The transport stream test does not know the H.265 stream type.
        QTest::newRow("TS H.265, AAC") << "mk" << QStringList{"--container", "ts", "--codec", "h265", "--audio", "aac"}
                                       << "k.ts" << 0u << 3 << 0 << 0x2001 << 0;
        QTest::newRow("TS by ffmpeg") << "ff" << (lavfiVideo + QStringList{"-c:v", "libx264", "-f", "mpegts"}) << "l.ts"
                                      << 0u << 3 << 256 << 0 << 0;
        QTest::newRow("MP4, AAC") << "mk" << QStringList{"--container", "mp4", "--audio", "aac"} << "m.mp4" << 0u << 5
                                  << 256 << 0x2001 << 0;
        QTest::newRow("MP4 MPEG-4") << "mk" << QStringList{"--container", "mp4", "--codec", "mpeg4"} << "n.mp4" << 0u
                                    << 5 << 3 << 0 << 0;
        QTest::newRow("AVI, G.711 u") << "mk" << QStringList{"--container", "avi", "--audio", "pcmu"} << "o.avi" << 0u
                                      << 7 << 256 << 0x7110 << 25;
        QTest::newRow("AVI MJPEG") << "mk" << QStringList{"--container", "avi", "--codec", "mjpeg"} << "p.avi" << 0u
                                   << 7 << 4 << 0 << 25;
        QTest::newRow("AVI avc1 + u-law, 30000/1001")
            << "ff" << (lavfiAv + QStringList{"-c:v", "libx264", "-vtag", "avc1", "-c:a", "pcm_mulaw"}) << "q.avi" << 0u
            << 7 << 256 << 0x7110 << 29;
        QTest::newRow("AVI MPEG-4, A-law") << "ff" << (lavfiAv + QStringList{"-c:v", "mpeg4", "-c:a", "pcm_alaw"})
                                           << "r.avi" << 0u << 7 << 3 << 0x7111 << 29;
        // From here on, each container is one the basic file probe does not recognise.
        // detailedFiles covers raw streams, JPEG, MP3 and ASF with the detailed probe instead.
        QTest::newRow("Matroska") << "mk" << QStringList{"--container", "mkv"} << "s.mkv" << 1u << 0 << 0 << 0 << 0;
        QTest::newRow("raw H.264") << "mk" << QStringList{"--container", "h264"} << "t.h264" << 1u << 0 << 0 << 0 << 0;
        QTest::newRow("raw H.265") << "mk" << QStringList{"--container", "h265", "--codec", "h265"} << "u.h265" << 1u
                                   << 0 << 0 << 0 << 0;
        QTest::newRow("raw MJPEG") << "ff" << (lavfiVideo + QStringList{"-c:v", "mjpeg", "-f", "mjpeg"}) << "v.mjpeg"
                                   << 1u << 0 << 0 << 0 << 0;
        QTest::newRow("JPEG picture") << "ff" << (lavfiVideo + QStringList{"-frames:v", "1"}) << "w.jpg" << 1u << 0 << 0
                                      << 0 << 0;
        QTest::newRow("MP3 with ID3v2") << "ff" << QStringList{"-f", "lavfi", "-i",   "sine=sample_rate=44100",
                                                               "-t", "3",     "-c:a", "libmp3lame"}
                                        << "x.mp3" << 1u << 0 << 0 << 0 << 0;
        QTest::newRow("ASF") << "ff" << (lavfiAv + QStringList{"-c:v", "wmv1", "-c:a", "pcm_alaw"}) << "y.asf" << 1u
                             << 0 << 0 << 0 << 0;
    }

    void fileProbe()
    {
        QFETCH(QString, tool);
        QFETCH(QStringList, args);
        QFETCH(QString, name);
        // The first row that asks for a file makes it. Later runs in the same fixture directory
        // reuse it.
        const QString path = Fixture(tool, args, name);
        QVERIFY(!path.isEmpty());
        const Probed p = ProbeFile(path);
        CheckCodes(p);
        // The test failure is checked as well as the result, because a failed comparison inside
        // CheckCodes does not end this function.
        if (QTest::currentTestFailed() || p.result != MPROBE_OK)
            return;
        QTEST(int(p.info.nFrameRate), "fps");
        // The reserved bytes and word must all come back zero. The first cast makes the sum an
        // int, so the two byte fields are added in int as well.
        QCOMPARE(int(p.info.byReserved[0]) + p.info.byReserved[1] + int(p.info.dwReserved), 0);
    }

    // The maker's descriptors in PS and TS: audio parameters in the basic record, picture size,
    // frame rate and source kind in the detailed one.
    void streamDescriptors_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<QString>("audio");
        QTest::addColumn<int>("sys");
        QTest::addColumn<int>("audioCodec");
        QTest::addColumn<uint>("rate");
        QTest::addColumn<uint>("bitRate");
        QTest::newRow("PS") << "ps"
                            << "pcma" << 2 << 0x7111 << 8000u << 64000u;
        QTest::newRow("header + PS") << "header+ps"
                                     << "pcmu" << 2 << 0x7110 << 8000u << 64000u;
        QTest::newRow("TS") << "ts"
                            << "aac" << 3 << 0x2001 << 16000u << 32000u;
        QTest::newRow("header + TS") << "header+ts"
                                     << "aac" << 3 << 0x2001 << 16000u << 32000u;
    }

    void streamDescriptors()
    {
        QFETCH(QString, container);
        QFETCH(QString, audio);
        QFETCH(int, sys);
        QFETCH(int, audioCodec);
        QFETCH(uint, rate);
        QFETCH(uint, bitRate);
        // All four rows record a 352x288 picture at 30 fps for 30 frames. The extension follows
        // sys: 2 gives ".ps" and any other value gives ".ts".
        const QString path = Fixture(
            "mk", {"--container", container, "--size", "352x288", "--fps", "30", "--audio", audio, "--frames", "30"},
            "zq-" + container + (sys == 2 ? ".ps" : ".ts"));
        QVERIFY(!path.isEmpty());
        const Probed p = ProbeFile(path);
        QCOMPARE(p.result, uint32_t(MPROBE_OK));
        QCOMPARE(int(p.info.wSystemFormat), sys);
        QCOMPARE(int(p.info.wAudioCodec), audioCodec);
        // Every row expects one channel of 16-bit samples, including the AAC rows. Only the sample
        // and bit rates differ between rows.
        QCOMPARE(int(p.info.byAudioChannels), 1);
        QCOMPARE(int(p.info.byBitsPerSample), 16);
        QCOMPARE(p.info.dwSampleRate, rate);
        QCOMPARE(p.info.dwBitRate, bitRate);

        // The record is not initialised here, so each field compared below must have been written
        // by the detailed probe.
        STMEDIAINFO m;
        QCOMPARE(MediaInfo(path, &m), uint32_t(MPROBE_OK));
        QCOMPARE(int(m.wSystemFormat), sys);
        // Both containers carrying the maker's descriptors must report the source kind
        // MPROBE_SOURCE_OWN.
        QCOMPARE(m.nSourceKind, int32_t(MPROBE_SOURCE_OWN));
        QCOMPARE(m.dwVideoCount, 1u);
        QCOMPARE(m.video[0].dwCodec, 256u);
        QCOMPARE(m.video[0].dwWidth, 352u);
        QCOMPARE(m.video[0].dwHeight, 288u);
        QCOMPARE(m.video[0].dwFrameRate, 30u);
        QCOMPARE(m.dwAudioCount, 1u);
        QCOMPARE(int(m.audio[0].wCodec), audioCodec);
        QCOMPARE(m.audio[0].dwSampleRate, rate);
        QCOMPARE(m.audio[0].dwBitRate, bitRate);
    }

    // The own file header as other writers make it, alone before data without groups.
    void ownFileHeader_data()
    {
        QTest::addColumn<QString>("magic");
        QTest::addColumn<int>("standard");
        QTest::addColumn<uint>("size");
        QTest::addColumn<uint>("audioFormat");
        QTest::addColumn<uint>("result");
        QTest::addColumn<int>("video");
        QTest::addColumn<int>("audio");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // The size column holds either a code from 0x1001 to 0x1008 or an explicit width | height
        // << 16. A code is resolved together with the video standard. For example, 0x1001 gives
        // 352x288 under standard 0x1001 but 352x240 under 0x1002. The video code follows the
        // magic: 4VQZ gives 1, 2MSQ gives 2, 4MSQ gives 3 and 4MQZ gives 0.
        QTest::newRow("4VQZ CIF 25 Hz") << "4VQZ" << 0x1001 << 0x1001u << 0u << 0u << 1 << 0 << 352 << 288;
        QTest::newRow("2MSQ CIF 30 Hz") << "2MSQ" << 0x1002 << 0x1001u << 0u << 0u << 2 << 0 << 352 << 240;
        QTest::newRow("4MSQ QCIF") << "4MSQ" << 0x1001 << 0x1002u << 0u << 0u << 3 << 0 << 176 << 144;
        QTest::newRow("4MQZ D1 30 Hz") << "4MQZ" << 0x1002 << 0x1003u << 0u << 0u << 0 << 0 << 704 << 480;
        QTest::newRow("2CIF") << "4VQZ" << 0x1001 << 0x1004u << 0u << 0u << 1 << 0 << 704 << 288;
        QTest::newRow("smallest code") << "4VQZ" << 0x1002 << 0x1005u << 0u << 0u << 1 << 0 << 96 << 64;
        QTest::newRow("QVGA 30 Hz") << "4VQZ" << 0x1002 << 0x1006u << 0u << 0u << 1 << 0 << 320 << 240;
        // Code 0x1006 resolves only under standard 0x1002, so the same code under 0x1001 makes the
        // whole header unrecognised.
        QTest::newRow("QVGA has no 25 Hz height") << "4VQZ" << 0x1001 << 0x1006u << 0u << 1u << 0 << 0 << 0 << 0;
        QTest::newRow("160x128") << "4VQZ" << 0x1002 << 0x1007u << 0u << 0u << 1 << 0 << 160 << 128;
        QTest::newRow("528x384") << "4VQZ" << 0x1001 << 0x1008u << 0u << 0u << 1 << 0 << 528 << 384;
        // The explicit size is 1280 | 720 << 16, which is 0x02D00500. The probe reads it back as
        // width 1280 and height 720.
        QTest::newRow("explicit 1280x720")
            << "4VQZ" << 0x1001 << (1280u | 720u << 16) << 0u << 0u << 1 << 0 << 1280 << 720;
        // A width of 2561 and a height of 47 are each rejected, as is standard 0x1003. Any one of
        // these makes the result not recognised rather than a record with a zero size.
        QTest::newRow("too wide") << "4VQZ" << 0x1001 << (2561u | 720u << 16) << 0u << 1u << 0 << 0 << 0 << 0;
        QTest::newRow("too low") << "4VQZ" << 0x1001 << (640u | 47u << 16) << 0u << 1u << 0 << 0 << 0 << 0;
        QTest::newRow("bad video standard") << "4VQZ" << 0x1003 << 0x1001u << 0u << 1u << 0 << 0 << 0 << 0;
        // The audio format maps to the audio code. 0x1012 gives 0x7221, 0x1014 gives 0x2000 and
        // 0x7111 passes through. An unmapped 0x2001 leaves the code at 0 while the header is still
        // recognised.
        QTest::newRow("G.722 family") << "4VQZ" << 0x1001 << 0x1001u << 0x1012u << 0u << 1 << 0x7221 << 352 << 288;
        QTest::newRow("MPEG audio") << "4VQZ" << 0x1001 << 0x1001u << 0x1014u << 0u << 1 << 0x2000 << 352 << 288;
        QTest::newRow("G.711 A") << "4VQZ" << 0x1001 << 0x1001u << 0x7111u << 0u << 1 << 0x7111 << 352 << 288;
        QTest::newRow("unknown audio") << "4VQZ" << 0x1001 << 0x1001u << 0x2001u << 0u << 1 << 0 << 352 << 288;
    }

    void ownFileHeader()
    {
        QFETCH(QString, magic);
        QFETCH(int, standard);
        QFETCH(uint, size);
        QFETCH(uint, audioFormat);
        QFETCH(uint, result);
        // The header is followed by 4096 zero bytes and no groups, so everything that is checked
        // comes from the header. That includes one channel, 16 bits and 8000 Hz, passed here and
        // compared below.
        const Bytes data =
            Concat({OwnFileHeader(magic.toLatin1().constData(), uint16_t(standard), size, audioFormat, 1, 16, 8000),
                    Bytes(4096, 0)});
        // Each row writes its own file, named from the data tag with spaces turned into
        // underscores. For example, the first row writes "hdr-4VQZ_CIF_25_Hz.own".
        const QString name = QString("hdr-%1.own").arg(QTest::currentDataTag()).replace(' ', '_');
        QVERIFY(m_fx.Write(name, data));
        const Probed p = ProbeFile(m_fx.Path(name));
        QCOMPARE(p.result, uint32_t(result));
        if (result != MPROBE_OK)
            return;
        QCOMPARE(int(p.info.wSystemFormat), 1);
        QTEST(int(p.info.wVideoCodec), "video");
        QTEST(int(p.info.wAudioCodec), "audio");
        QCOMPARE(int(p.info.byAudioChannels), 1);
        QCOMPARE(p.info.dwSampleRate, 8000u);
        STMEDIAINFO m;
        QCOMPARE(MediaInfo(m_fx.Path(name), &m), uint32_t(MPROBE_OK));
        QCOMPARE(m.nSourceKind, int32_t(MPROBE_SOURCE_OWN));
        QTEST(int(m.video[0].dwWidth), "width");
        QTEST(int(m.video[0].dwHeight), "height");
    }

    // The block scan, through the buffer probe.
    void ownBlocks_data()
    {
        QTest::addColumn<std::vector<uint8_t>>("data");
        QTest::addColumn<uint>("result");
        QTest::addColumn<int>("sys");
        QTest::addColumn<int>("video");
        QTest::addColumn<int>("audio");
        QTest::addColumn<int>("rate");
        // A group whose frame opens with the start code 00 00 00 01, which the rows below expect
        // as video code 256.
        const Bytes h264 = VideoGroup(0x00000001);
        // With video groups alone the system format stays 0. The next row adds a 640-byte audio
        // group, and the format becomes 1.
        QTest::newRow("video groups only") << Concat({h264, h264}) << 0u << 0 << 256 << 0 << 0;
        QTest::newRow("video and 640-byte audio")
            << Concat({h264, AudioGroup(640)}) << 0u << 1 << 256 << 0x7110 << 8000;
        QTest::newRow("80-byte audio only") << AudioGroup(80) << 0u << 0 << 0 << 0x7221 << 16000;
        QTest::newRow("audio of unknown size only")
            << Concat({AudioGroup(320), AudioGroup(320)}) << 1u << 0 << 0 << 0 << 0;
        QTest::newRow("garbage around groups")
            << Concat({Garbage(77), h264, Garbage(33), AudioGroup(640)}) << 0u << 1 << 256 << 0x7110 << 8000;
        QTest::newRow("MPEG-2 frame") << VideoGroup(0x000001B8) << 0u << 0 << 2 << 0 << 0;
        QTest::newRow("MPEG-4 frame") << VideoGroup(0x000001B6) << 0u << 0 << 3 << 0 << 0;
        QTest::newRow("JPEG frame") << VideoGroup(0xFFD8FFFE) << 0u << 0 << 4 << 0 << 0;
        QTest::newRow("own-packaged frame") << VideoGroup(0x12345678) << 0u << 0 << 1 << 0 << 0;
        // A 96x48 picture at 1.5 bytes per pixel holds 96 * 48 * 3 / 2 = 6912 bytes. A 6913-byte
        // frame is one byte over, so the group is rejected. A width of 95 is rejected as well.
        QTest::newRow("frame larger than its picture")
            << VideoGroup(1, 96, 48, 96 * 48 * 3 / 2 + 1) << 1u << 0 << 0 << 0 << 0;
        QTest::newRow("picture too small") << VideoGroup(1, 95, 48) << 1u << 0 << 0 << 0 << 0;
        QTest::newRow("audio block over 1024 bytes") << AudioGroup(1025) << 1u << 0 << 0 << 0 << 0;
        // The damaged first group does not end the scan. The valid MPEG-4 group after it still
        // gives code 3.
        QTest::newRow("damaged group skipped")
            << Concat({VideoGroup(1, 96, 48, 96 * 48 * 3 / 2 + 1), VideoGroup(0x1B6)}) << 0u << 0 << 3 << 0 << 0;
        // A copy of the H.264 group without its last 10 bytes.
        const Bytes cut(h264.begin(), h264.end() - 10);
        // The group cut short by the end of the data does not spoil the result. The complete
        // MPEG-4 group before it decides the code.
        QTest::newRow("data ends inside a group") << Concat({VideoGroup(0x1B6), cut}) << 0u << 0 << 3 << 0 << 0;
        QTest::newRow("header + groups") << Concat({MediaHeader(1, 256, 0x7110, 1, 16, 8000), h264, AudioGroup(640)})
                                         << 0u << 1 << 256 << 0x7110 << 8000;
        // A media header alone is enough. It supplies the system format, both codes and the sample
        // rate without any groups after it.
        QTest::newRow("header alone") << MediaHeader(2, 256, 0x7111, 1, 16, 8000) << 0u << 2 << 256 << 0x7111 << 8000;
        // The header decides the system format and codes, and no sample rate results.
        QTest::newRow("header + program stream")
            << Concat({MediaHeader(2, 256, 0x7111), PackHeader(), StreamMap(0x1B, 0x90, false), Bytes(64, 0)}) << 0u
            << 2 << 256 << 0x7111 << 0;
        QTest::newRow("file header + groups")
            << Concat({OwnFileHeader("4MQZ", 0x1001, 0x1001, 0x7110, 1, 16, 8000), VideoGroup(0xFFD8FFFE)}) << 0u << 1
            << 4 << 0x7110 << 8000;
    }

    void ownBlocks()
    {
        QFETCH(std::vector<uint8_t>, data);
        const Probed p = ProbeBuffer(data);
        CheckCodes(p);
        if (QTest::currentTestFailed() || p.result != MPROBE_OK)
            return;
        QTEST(int(p.info.dwSampleRate), "rate");
    }

    void mpeg2Buffers_data()
    {
        QTest::addColumn<std::vector<uint8_t>>("data");
        QTest::addColumn<uint>("result");
        QTest::addColumn<int>("sys");
        QTest::addColumn<int>("video");
        QTest::addColumn<int>("audio");
        QTest::addColumn<int>("kind");
        // 256 zero bytes after the headers.
        const Bytes tail(256, 0);
        QTest::newRow("PS H.264 + G.711 A")
            << Concat({PackHeader(), StreamMap(0x1B, 0x90, false), tail}) << 0u << 2 << 256 << 0x7111 << 0;
        QTest::newRow("PS without system header")
            << Concat({PackHeader(false), StreamMap(0x10, 0x0F, false), tail}) << 0u << 2 << 3 << 0x2001 << 0;
        // A third StreamMap argument of true makes the detailed probe report source kind 1. Rows
        // built with false report kind 0.
        QTest::newRow("PS H.265, MPEG audio")
            << Concat({PackHeader(), StreamMap(0x24, 0x04, true), tail}) << 0u << 2 << 5 << 0x2000 << 1;
        // A map read before any pack header is ignored. The later map after the pack decides, so
        // the result is 256 and 0x7110 and not the first map's types.
        QTest::newRow("PS map before any pack ignored")
            << Concat({StreamMap(0x10, 0, false), PackHeader(), StreamMap(0x1B, 0x91, false), tail}) << 0u << 2 << 256
            << 0x7110 << 0;
        QTest::newRow("PS map before any pack only")
            << Concat({StreamMap(0x1B, 0x90, false), PackHeader(), tail}) << 1u << 0 << 0 << 0 << 0;
        // A pack header without a system header.
        Bytes mpeg1Pack = PackHeader(false);
        // Byte 4 is the first byte after the four-byte pack start code. 0x21 puts the MPEG-1
        // pattern 0010 in its top bits, in place of the 01 of an MPEG-2 pack, and the probe does
        // not count such a pack.
        mpeg1Pack[4] = 0x21;
        QTest::newRow("PS MPEG-1 pack does not count")
            << Concat({mpeg1Pack, StreamMap(0x1B, 0x90, false), tail}) << 1u << 0 << 0 << 0 << 0;
        // Fifty filler bytes, none of them 0x00 or 0x01, so no false start code can appear before
        // the pack.
        QTest::newRow("PS garbage before the pack")
            << Concat({Garbage(50), PackHeader(), StreamMap(0x02, 0x9D, false), tail}) << 0u << 2 << 2 << 0x7000 << 0;
        QTest::newRow("TS H.264 + AAC") << Ts(0x1B, 0x0F) << 0u << 3 << 256 << 0x2001 << 0;
        // Both programs' maps are read. The second map, on PID 0x200, decides the codes.
        QTest::newRow("TS judged by the last program")
            << Concat({PatPacket({{1, 0x100}, {2, 0x200}}), PmtPacket(0x100, 1, 0x10, 0x03, false),
                       PmtPacket(0x200, 2, 0x1B, 0x90, false), NullPackets(2)})
            << 0u << 3 << 256 << 0x7111 << 0;
        QTest::newRow("TS garbage before the first packet")
            << Concat({Garbage(37), Ts(0x1B, 0x91)}) << 0u << 3 << 256 << 0x7110 << 0;
        // In a transport stream, stream type 0x24 yields no video code. In a program stream the
        // same type gives code 5.
        QTest::newRow("TS H.265 counts as no video") << Ts(0x24, 0x90) << 0u << 3 << 0 << 0x7111 << 0;
        // A program map on PID 0x62 or 0xFF without the maker's descriptor gives source kind 3.
        // With the descriptor, on PID 0x62, the next rows give kind 1.
        QTest::newRow("TS program map on PID 0x62") << Ts(0x1B, 0, 0x62) << 0u << 3 << 256 << 0 << 3;
        QTest::newRow("TS program map on PID 0xFF") << Ts(0x1B, 0, 0xFF) << 0u << 3 << 256 << 0 << 3;
        QTest::newRow("TS with ZQ on PID 0x62") << Ts(0x1B, 0x90, 0x62, true) << 0u << 3 << 256 << 0x7111 << 1;
        // A PMT that arrives before the PAT names its PID is not tied to any program, so nothing
        // is recognised.
        QTest::newRow("TS program map before the PAT")
            << Concat({PmtPacket(0x100, 1, 0x1B, 0, false), PatPacket({{1, 0x100}}), NullPackets(4)}) << 1u << 0 << 0
            << 0 << 0;
        QTest::newRow("TS PAT only") << Concat({PatPacket({{1, 0x100}}), NullPackets(4)}) << 1u << 0 << 0 << 0 << 0;
    }

    void mpeg2Buffers()
    {
        QFETCH(std::vector<uint8_t>, data);
        const Probed p = ProbeBuffer(data);
        CheckCodes(p);
        STMEDIAINFO m;
        // The detailed buffer probe must return the same result as the basic one on every row,
        // including the rows that are not recognised.
        QCOMPARE(MPROBE_GetBufferMediaInfo(data.data(), int(data.size()), &m), p.result);
        if (QTest::currentTestFailed() || p.result != MPROBE_OK)
            return;
        QTEST(int(m.nSourceKind), "kind");
        QCOMPARE(int(m.wSystemFormat), int(p.info.wSystemFormat));
    }

    // The publisher's transform reads a transport stream's program map with the same parser: where
    // the map names several streams of a kind, the one the probe judged is the one carried.
    void transportMapAsTheTransformReadsIt_data()
    {
        // Each entry pairs a stream type with the PID that carries it.
        QTest::addColumn<std::vector<TsEntry>>("entries");
        QTest::addColumn<int>("video"); // the probe's codes
        QTest::addColumn<int>("audio");
        // The expected PIDs are full PIDs. Only their low byte is compared below, so 0x102 is
        // checked as 0x02.
        QTest::addColumn<int>("videoPid"); // the entry the map reader takes (-1: none)
        QTest::addColumn<int>("audioPid");
        // The first video entry is taken, since H.265 type 0x24 is not used here. In the next row,
        // H.264 is taken from the second entry at 0x101 and no audio is found.
        QTest::newRow("H.264 then H.265")
            << std::vector<TsEntry>{{0x1B, 0x100}, {0x24, 0x101}, {0x90, 0x102}} << 256 << 0x7111 << 0x100 << 0x102;
        QTest::newRow("H.265 then H.264")
            << std::vector<TsEntry>{{0x24, 0x100}, {0x1B, 0x101}} << 256 << 0 << 0x101 << -1;
        QTest::newRow("SVAC and H.265 (program stream types) only")
            << std::vector<TsEntry>{{0x80, 0x100}, {0xB2, 0x101}, {0x91, 0x102}} << 0 << 0x7110 << -1 << 0x102;
        // Type 0x98 is not taken as audio, so the earlier G.711 entry at 0x101 stays.
        QTest::newRow("G.711 then audio 0x98")
            << std::vector<TsEntry>{{0x1B, 0x100}, {0x90, 0x101}, {0x98, 0x102}} << 256 << 0x7111 << 0x100 << 0x101;
        // When two audio entries are both usable, the later one, at 0x102, replaces the earlier.
        QTest::newRow("later audio wins")
            << std::vector<TsEntry>{{0x02, 0x100}, {0x90, 0x101}, {0x91, 0x102}} << 2 << 0x7110 << 0x100 << 0x102;
        QTest::newRow("MPEG-4 and AAC") << std::vector<TsEntry>{{0x0F, 0x101}, {0x10, 0x100}} << 3 << 0x2001 << 0x100
                                        << 0x101;
    }

    void transportMapAsTheTransformReadsIt()
    {
        QFETCH(std::vector<TsEntry>, entries);
        QFETCH(int, videoPid);
        QFETCH(int, audioPid);
        // The program map sits on PID 0x1000, whose low byte is 0. The pmtPid check below
        // therefore proves that the full PID comes back.
        const Bytes ts = Concat({PatPacket({{1, 0x1000}}), PmtPacketOf(0x1000, 1, entries), NullPackets(2)});
        const Probed p = ProbeBuffer(ts);
        QCOMPARE(p.result, uint32_t(MPROBE_OK));
        QCOMPARE(int(p.info.wSystemFormat), 3);
        QTEST(int(p.info.wVideoCodec), "video");
        QTEST(int(p.info.wAudioCodec), "audio");
        mediakit::ZqStreamInfo z;
        uint16_t pmtPid = 0;
        QVERIFY(mediakit::FindTsProgramMap(ts.data(), ts.size(), &z, &pmtPid));
        QCOMPARE(int(pmtPid), 0x1000);
        // The map reader and the probe must agree. The codes mapped from the stream types the
        // reader kept must equal the codes the probe reported.
        QCOMPARE(int(mediakit::VideoCodecFromStreamType(z.videoStreamType)), int(p.info.wVideoCodec));
        QCOMPARE(int(mediakit::AudioCodecFromStreamType(z.audioStreamType)), int(p.info.wAudioCodec));
        // The transform matches a demuxed stream by the low byte of its PID.
        if (videoPid >= 0)
            QCOMPARE(int(z.videoStreamId), videoPid & 0xFF);
        // A row with -1 expects no stream of that kind, so its identifier is not compared.
        if (audioPid >= 0)
            QCOMPARE(int(z.audioStreamId), audioPid & 0xFF);
    }

    void zqAudioInBuffer()
    {
        // Built with the maker's descriptors, so the audio parameters and picture data from Ts's
        // trailing arguments appear in both records.
        const Bytes ts = Ts(0x1B, 0x90, 0x100, true);
        const Probed p = ProbeBuffer(ts);
        QCOMPARE(p.result, uint32_t(MPROBE_OK));
        QCOMPARE(int(p.info.byAudioChannels), 2);
        QCOMPARE(int(p.info.byBitsPerSample), 16);
        QCOMPARE(p.info.dwSampleRate, 16000u);
        QCOMPARE(p.info.dwBitRate, 32000u);
        STMEDIAINFO m;
        QCOMPARE(MPROBE_GetBufferMediaInfo(ts.data(), int(ts.size()), &m), uint32_t(MPROBE_OK));
        QCOMPARE(m.video[0].dwWidth, 640u);
        QCOMPARE(m.video[0].dwHeight, 480u);
        // The 3600 given to Ts comes back as 25 frames per second.
        QCOMPARE(m.video[0].dwFrameRate, 25u);
    }

    // AVI and MP4 made field by field, probed as files.
    void builtFiles_data()
    {
        QTest::addColumn<std::vector<uint8_t>>("data");
        QTest::addColumn<uint>("result");
        QTest::addColumn<int>("sys");
        QTest::addColumn<int>("video");
        QTest::addColumn<int>("audio");
        QTest::addColumn<int>("fps");
        // The AVI stream fields in order are type, fourcc, scale, rate, format tag, channels, bits
        // and two further values. For avc1, rate 30000 over scale 1001 gives 29 after truncation.
        // The "auds" stream's tag 7 maps to 0x7110.
        AviStream avc1{"vids", "avc1", 1001, 30000, 0, 0, 0, 0, 0};
        AviStream ulaw{"auds", "", 1, 8000, 7, 1, 8, 8000, 8000};
        QTest::newRow("AVI avc1 + tag 7") << Avi({avc1, ulaw}) << 0u << 7 << 256 << 0x7110 << 29;
        // The scale is 0, and the row still expects 25, the rate taken alone, with no division by
        // zero.
        AviStream mjpg{"vids", "MJPG", 0, 25, 0, 0, 0, 0, 0};
        QTest::newRow("AVI MJPG, scale 0") << Avi({mjpg}) << 0u << 7 << 4 << 0 << 25;
        // Tag 0x55 maps to 0x2000. A file with only audio is still recognised, with video code 0.
        AviStream mp3{"auds", "", 1, 44100, 0x55, 2, 16, 44100, 16000};
        QTest::newRow("AVI audio only") << Avi({mp3}) << 0u << 7 << 0 << 0x2000 << 0;
        // Neither WMV3 nor tag 0x11 maps to a code, and a file of only unmapped streams is not
        // recognised at all.
        AviStream other{"vids", "WMV3", 1, 25, 0, 0, 0, 0, 0};
        AviStream adpcm{"auds", "", 1, 8000, 0x11, 1, 4, 8000, 4000};
        QTest::newRow("AVI of unknown codecs") << Avi({other, adpcm}) << 1u << 0 << 0 << 0 << 0;
        QTest::newRow("AVI header cut by the read limit")
            << Avi({avc1, ulaw}, 320, 240, 0x100000) << 1u << 0 << 0 << 0 << 0;
        // Each inner list is one track's sample entries.
        QTest::newRow("MP4 one avc1 entry") << Mp4({{"avc1"}}) << 0u << 5 << 256 << 0 << 0;
        QTest::newRow("MP4 avc1 and mp4a tracks") << Mp4({{"avc1"}, {"mp4a"}}) << 0u << 5 << 256 << 0x2001 << 0;
        QTest::newRow("MP4 mp4v and samr") << Mp4({{"mp4v"}, {"samr"}}) << 0u << 5 << 3 << 0x3000 << 0;
        QTest::newRow("MP4 jpeg and alaw") << Mp4({{"jpeg"}, {"alaw"}}) << 0u << 5 << 4 << 0x7111 << 0;
        QTest::newRow("MP4 ulaw only") << Mp4({{"ulaw"}}) << 0u << 5 << 0 << 0x7110 << 0;
        // A sample description with two entries makes the file unrecognised, even when it is only
        // the second track.
        QTest::newRow("MP4 two sample entries") << Mp4({{"avc1", "avc1"}}) << 1u << 0 << 0 << 0 << 0;
        QTest::newRow("MP4 second track with two entries")
            << Mp4({{"avc1"}, {"mp4a", "mp4a"}}) << 1u << 0 << 0 << 0 << 0;
        // The moov size is zeroed below. The probe rejects the file rather than reading size 0 as
        // "to the end of the file".
        Bytes zeroSize = Mp4({{"avc1"}});
        std::memset(zeroSize.data() + 20, 0, 4); // the moov size, after the 20-byte ftyp
        QTest::newRow("MP4 box of size 0") << zeroSize << 1u << 0 << 0 << 0 << 0;
        // The "free" box has size field 1, so the eight bytes after its type are a 64-bit size,
        // 16. That covers its own 8-byte header and the 8-byte large size with nothing after. The
        // stsd payload holds version and flags 0, an entry count of 1, and one 8-byte avc1 entry
        // header. 2048 zero bytes follow.
        Bytes large =
            Concat({Box("ftyp", Text("isom")), Bytes{0, 0, 0, 1, 'f', 'r', 'e', 'e', 0, 0, 0, 0, 0, 0, 0, 16},
                    Box("moov",
                        Box("trak",
                            Box("mdia",
                                Box("minf",
                                    Box("stbl",
                                        Box("stsd", Bytes{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 8, 'a', 'v', 'c', '1'})))))),
                    Bytes(2048, 0)});
        // The probe must step over the 16-byte free box by its 64-bit size to reach moov and find
        // avc1.
        QTest::newRow("MP4 with a 64-bit box size") << large << 0u << 5 << 256 << 0 << 0;
    }

    void builtFiles()
    {
        QFETCH(std::vector<uint8_t>, data);
        // Each row writes its own file, named from its data tag with spaces replaced by
        // underscores.
        const QString name = QString("built-%1").arg(QTest::currentDataTag()).replace(' ', '_');
        QVERIFY(m_fx.Write(name, data));
        const Probed p = ProbeFile(m_fx.Path(name));
        CheckCodes(p);
        if (QTest::currentTestFailed() || p.result != MPROBE_OK)
            return;
        QTEST(int(p.info.nFrameRate), "fps");
    }

    void builtFileDetails()
    {
        // The default MP4 carries a 320x240 track of 50 samples over 2000 ms. That gives 50 / 2 s
        // = 25 frames per second, and an audio track of 2000 in the same unit.
        QVERIFY(m_fx.Write("details.mp4", Mp4({{"avc1"}, {"mp4a"}})));
        STMEDIAINFO m;
        QCOMPARE(MediaInfo(m_fx.Path("details.mp4"), &m), uint32_t(MPROBE_OK));
        QCOMPARE(int(m.wSystemFormat), 5);
        QCOMPARE(m.dwVideoCount, 1u);
        QCOMPARE(m.video[0].dwWidth, 320u);
        QCOMPARE(m.video[0].dwHeight, 240u);
        QCOMPARE(m.video[0].dwSampleCount, 50u);
        QCOMPARE(m.video[0].dwDurationMs, 2000u);
        QCOMPARE(m.video[0].dwFrameRate, 25u);
        QCOMPARE(m.dwAudioCount, 1u);
        QCOMPARE(int(m.audio[0].byChannels), 2);
        QCOMPARE(int(m.audio[0].byBitsPerSample), 16);
        QCOMPARE(m.audio[0].dwDuration, 2000u);

        // Rate 30 over scale 1 gives 30 frames per second, and tag 6 maps to 0x7111.
        AviStream avc1{"vids", "H264", 1, 30, 0, 0, 0, 0, 0};
        AviStream alaw{"auds", "", 1, 8000, 6, 1, 8, 8000, 8000};
        // The picture size is given as 640x360, in place of Avi's 320x240 default.
        QVERIFY(m_fx.Write("details.avi", Avi({avc1, alaw}, 640, 360)));
        QCOMPARE(MediaInfo(m_fx.Path("details.avi"), &m), uint32_t(MPROBE_OK));
        QCOMPARE(int(m.wSystemFormat), 7);
        QCOMPARE(m.video[0].dwWidth, 640u);
        QCOMPARE(m.video[0].dwHeight, 360u);
        QCOMPARE(m.video[0].dwFrameRate, 30u);
        QCOMPARE(int(m.audio[0].wCodec), 0x7111);
        QCOMPARE(m.audio[0].dwBitRate, 8000u);
    }

    void rtpAndSignature_data()
    {
        QTest::addColumn<std::vector<uint8_t>>("data");
        QTest::addColumn<uint>("result");
        QTest::addColumn<int>("sys");
        QTest::addColumn<int>("video");
        QTest::addColumn<int>("audio");
        // Payload types 96 and 8 are recognised without an extension. Type 100 is not, and type
        // 112 is only with an extension header.
        QTest::newRow("payload type 96") << Rtp(96) << 0u << 4 << 0 << 0;
        QTest::newRow("payload type 8 with padding") << Rtp(8, false, 4) << 0u << 4 << 0 << 0;
        QTest::newRow("payload type 100") << Rtp(100) << 1u << 0 << 0 << 0;
        QTest::newRow("payload type 112 without extension") << Rtp(112) << 1u << 0 << 0 << 0;
        QTest::newRow("payload type 112 with extension") << Rtp(112, true) << 0u << 4 << 0 << 0;
        QTest::newRow("payload type 97 with extension") << Rtp(97, true, 0, 0) << 0u << 4 << 0 << 0;
        Bytes longExt = Rtp(97, true, 0, 0);
        // Byte 15 is the low byte of the extension length, which counts 32-bit words after the
        // 12-byte header and 2-byte profile field. A length of 3 claims 12 bytes, which the packet
        // does not hold.
        longExt[15] = 3;
        QTest::newRow("extension longer than the packet") << longExt << 1u << 0 << 0 << 0;
        Bytes pad = Rtp(96, false, 4, 0);
        // With the padding bit set, the last byte of an RTP packet gives the padding count. 200
        // exceeds the whole packet.
        pad.back() = 200;
        QTest::newRow("padding longer than the packet") << pad << 1u << 0 << 0 << 0;
        Bytes v1 = Rtp(96);
        // The version sits in the top two bits of the first byte. 0x40 is version 1 where 0x80
        // would be version 2, and version 1 is rejected.
        v1[0] = 0x40;
        QTest::newRow("version 1") << v1 << 1u << 0 << 0 << 0;
        // A media header with format 0 does not decide the result on its own. The RTP packet after
        // it gives system format 4.
        QTest::newRow("header without format + packet") << Concat({MediaHeader(0, 0, 0), Rtp(0)}) << 0u << 4 << 0 << 0;
        QTest::newRow("header of an RTP stream")
            << Concat({MediaHeader(4, 256, 0x7111), Garbage(30)}) << 0u << 4 << 256 << 0x7111;
        // The tags "mdat" and "ftyp" found anywhere in the buffer give format 5. "ftyp" alone does
        // not.
        QTest::newRow("ftyp and mdat") << Concat({Garbage(10), Text("mdat"), Garbage(10), Text("ftyp")}) << 0u << 5 << 0
                                       << 0;
        QTest::newRow("ftyp only") << Concat({Garbage(10), Text("ftyp"), Garbage(10)}) << 1u << 0 << 0 << 0;
    }

    void rtpAndSignature()
    {
        QFETCH(std::vector<uint8_t>, data);
        CheckCodes(ProbeBuffer(data));
    }

    // The detailed file probe's own tests: raw streams with their markers and paths, JPEG, MP3, ASF.
    void detailedFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("marker");
        QTest::addColumn<uint>("result");
        QTest::addColumn<int>("sys");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("video");
        QTest::addColumn<int>("audio");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // A marker changes the source kind. HBGK gives 9, but 8 when the file lies in a folder
        // named cam_sdv, and an h3crd folder gives kind 4 without any marker.
        QTest::newRow("raw H.264") << "raw.h264" << QByteArray() << 0u << 0 << 0 << 256 << 0 << 0 << 0;
        QTest::newRow("raw H.264 with DHAV") << "dhav.h264" << QByteArray("DHAV") << 0u << 0 << 2 << 256 << 0 << 0 << 0;
        QTest::newRow("raw H.264 with TDST") << "tdst.h264" << QByteArray("TDST") << 0u << 0 << 8 << 256 << 0 << 0 << 0;
        QTest::newRow("raw H.264 with HBGK") << "hbgk.h264" << QByteArray("HBGK") << 0u << 0 << 9 << 256 << 0 << 0 << 0;
        QTest::newRow("HBGK in an sdv folder")
            << "cam_sdv/hbgk.h264" << QByteArray("HBGK") << 0u << 0 << 8 << 256 << 0 << 0 << 0;
        QTest::newRow("raw H.264 in an h3crd folder")
            << "h3crd/raw.h264" << QByteArray() << 0u << 0 << 4 << 256 << 0 << 0 << 0;
        // Here the marker also changes the video code, to 6.
        QTest::newRow("SVAC marker") << "svac.h264" << QByteArray("\x00\x00\x01\x48", 4) << 0u << 0 << 7 << 6 << 0 << 0
                                     << 0;
        QTest::newRow("raw MPEG-4") << "raw.m4v" << QByteArray() << 0u << 0 << 0 << 3 << 0 << 0 << 0;
        QTest::newRow("JPEG") << "pic.jpg" << QByteArray() << 0u << 8 << 0 << 0 << 0 << 320 << 240;
        // Changing the frame marker to progressive makes the detailed probe reject the JPEG.
        QTest::newRow("progressive JPEG") << "progressive.jpg" << QByteArray() << 1u << 0 << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("MP3 with ID3v2") << "tag.mp3" << QByteArray() << 0u << 9 << 0 << 0 << 0x2000 << 0 << 0;
        QTest::newRow("MP3 without ID3v2") << "plain.mp3" << QByteArray() << 1u << 0 << 0 << 0 << 0 << 0 << 0;
        QTest::newRow("ASF") << "av.asf" << QByteArray() << 0u << 11 << 0 << 512 << 0x7111 << 320 << 240;
    }

    void detailedFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, marker);
        QFETCH(uint, result);
        const QStringList video = {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25", "-t", "2"};
        // The extension tests below use the bare file name, while the fixture path keeps any
        // sub-folder such as "cam_sdv".
        const QString file = QFileInfo(name).fileName();
        // Creates the sub-folder that some row names contain before ffmpeg writes into it.
        QVERIFY(QDir(m_fx.Path("")).mkpath(QFileInfo(m_fx.Path(name)).path()));
        QString error;
        bool made;
        // Files ending in .h264, .m4v, .jpg and .mp3 each get their own encoder, and the last
        // branch makes the ASF file. That file has wmv1 video and A-law audio from the 8 kHz sine.
        if (file.endsWith(".h264"))
            made = m_fx.Ffmpeg(name, video + QStringList{"-c:v", "libx264", "-f", "h264"}, &error);
        else if (file.endsWith(".m4v"))
            made = m_fx.Ffmpeg(name, video + QStringList{"-c:v", "mpeg4", "-f", "m4v"}, &error);
        else if (file.endsWith(".jpg"))
            made = m_fx.Ffmpeg(name, video + QStringList{"-frames:v", "1"}, &error);
        else if (file.endsWith(".mp3"))
            made = m_fx.Ffmpeg(name,
                               {"-f", "lavfi", "-i", "sine=sample_rate=44100", "-t", "3", "-c:a", "libmp3lame",
                                "-write_xing", "0", "-id3v2_version", file == "tag.mp3" ? "4" : "0"},
                               &error);
        else
            made = m_fx.Ffmpeg(name,
                               video
                                   + QStringList{"-f", "lavfi", "-i", "sine=sample_rate=8000", "-t", "2", "-c:v",
                                                 "wmv1", "-c:a", "pcm_alaw"},
                               &error);
        // The ffmpeg error text is shown when a file cannot be made, for example when an encoder
        // is missing.
        QVERIFY2(made, qPrintable(error));
        std::vector<uint8_t> data = m_fx.Read(name);
        if (!marker.isEmpty()) // a marker after the first frame, as recorders put them
            data.insert(data.begin() + 1000, marker.begin(), marker.end());
        // Searching from index 2 skips the FF D8 start marker. The first FF C0 found becomes FF
        // C2, turning the baseline frame marker into a progressive one. The QVERIFY fails the row
        // if no such marker exists.
        if (file == "progressive.jpg") {
            bool found = false;
            for (size_t i = 2; i + 1 < data.size() && !found; ++i)
                if (data[i] == 0xFF && data[i + 1] == 0xC0) {
                    data[i + 1] = 0xC2;
                    found = true;
                }
            QVERIFY(found);
        }
        // The changed bytes replace the file that ffmpeg made, under the same name.
        QVERIFY(m_fx.Write(name, data));

        QCOMPARE(ProbeFile(m_fx.Path(name)).result, uint32_t(MPROBE_NOT_RECOGNISED)); // the basic probe never does
        STMEDIAINFO m;
        QCOMPARE(MediaInfo(m_fx.Path(name), &m), uint32_t(result));
        if (result != MPROBE_OK)
            return;
        QTEST(int(m.wSystemFormat), "sys");
        QTEST(int(m.nSourceKind), "kind");
        // When a kind of stream is missing, the expected code is 0 and no array entry is read.
        QTEST(m.dwVideoCount ? int(m.video[0].dwCodec) : 0, "video");
        QTEST(m.dwAudioCount ? int(m.audio[0].wCodec) : 0, "audio");
        // Rows without a picture expect width and height 0 in the first video entry.
        QTEST(int(m.video[0].dwWidth), "width");
        QTEST(int(m.video[0].dwHeight), "height");
        if (file == "tag.mp3") {
            // The MP3 duration reads 3 for the three-second sine, while the MP4 audio duration in
            // builtFileDetails reads 2000 for two seconds.
            QCOMPARE(m.audio[0].dwDuration, 3u);
            QCOMPARE(m.audio[0].dwSampleRate, 44100u);
            QCOMPARE(int(m.audio[0].byChannels), 1);
        }
        if (file == "av.asf") {
            QCOMPARE(m.dwVideoCount, 1u);
            QCOMPARE(m.dwAudioCount, 1u);
            QCOMPARE(m.audio[0].dwSampleRate, 8000u);
        }
    }

    void badArguments()
    {
        STPROBEINFO info;
        STMEDIAINFO media;
        uint8_t work[64];
        const uint8_t data[64] = {};
        const QByteArray missing = QFile::encodeName(m_fx.Path("no such file.ps"));
        // A null buffer, a size of zero or below, or a null record is rejected before any data is
        // read.
        QCOMPARE(MPROBE_ProbeBuffer(nullptr, 64, &info), uint32_t(MPROBE_E_ARGS));
        QCOMPARE(MPROBE_ProbeBuffer(data, 0, &info), uint32_t(MPROBE_E_ARGS));
        QCOMPARE(MPROBE_ProbeBuffer(data, -1, &info), uint32_t(MPROBE_E_ARGS));
        QCOMPARE(MPROBE_ProbeBuffer(data, 64, nullptr), uint32_t(MPROBE_E_ARGS));
        QCOMPARE(MPROBE_ProbeFile(nullptr, &info, work, 64), uint32_t(MPROBE_E_ARGS));
        // Argument checks come before the file is opened. The missing path gives MPROBE_E_ARGS
        // while any argument is bad, and MPROBE_E_OPEN only once all are valid.
        QCOMPARE(MPROBE_ProbeFile(missing.constData(), nullptr, work, 64), uint32_t(MPROBE_E_ARGS));
        QCOMPARE(MPROBE_ProbeFile(missing.constData(), &info, nullptr, 64), uint32_t(MPROBE_E_ARGS));
        QCOMPARE(MPROBE_ProbeFile(missing.constData(), &info, work, 0), uint32_t(MPROBE_E_ARGS));
        QCOMPARE(MPROBE_ProbeFile(missing.constData(), &info, work, -4), uint32_t(MPROBE_E_ARGS));
        QCOMPARE(MPROBE_ProbeFile(missing.constData(), &info, work, 64), uint32_t(MPROBE_E_OPEN));
        QCOMPARE(MPROBE_GetFileMediaInfo(missing.constData(), &media, work, 64), uint32_t(MPROBE_E_OPEN));
        // The detailed file probe also checks its record pointer before opening the file.
        QCOMPARE(MPROBE_GetFileMediaInfo(missing.constData(), nullptr, work, 64), uint32_t(MPROBE_E_ARGS));
        // The detailed buffer probe answers a null record with MPROBE_NOT_RECOGNISED, where the
        // file probe's null record gives MPROBE_E_ARGS.
        QCOMPARE(MPROBE_GetBufferMediaInfo(data, 64, nullptr), uint32_t(MPROBE_NOT_RECOGNISED));
        QCOMPARE(MPROBE_GetBufferMediaInfo(nullptr, 64, &media), uint32_t(MPROBE_E_ARGS));
        // A folder opens for reading on Linux, but nothing can be read from it.
        QCOMPARE(ProbeFile(m_fx.Path("")).result, uint32_t(MPROBE_NOT_RECOGNISED));
        QCOMPARE(MediaInfo(m_fx.Path(""), &media), uint32_t(MPROBE_NOT_RECOGNISED));
    }

    // Files shorter than a test needs, and work buffers smaller than the block.
    void shortFiles_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<int>("keep");
        QTest::addColumn<int>("workSize");
        QTest::addColumn<uint>("result");
        // A keep of -1 keeps the whole recording. The rows show a PS needs at least 1024 bytes of
        // file but works in a 4 KiB buffer. An own file needs 2048 bytes and fails in a 1 KiB
        // buffer, and MP4 is still recognised with a 12-byte buffer.
        QTest::newRow("PS cut below 1024 bytes") << "ps" << 1023 << kWork << 1u;
        QTest::newRow("PS in a 4 KiB work buffer") << "ps" << -1 << 4096 << 0u;
        QTest::newRow("AVI cut below 1024 bytes") << "avi" << 1000 << kWork << 1u;
        QTest::newRow("own cut below 2048 bytes") << "own" << 2047 << kWork << 1u;
        QTest::newRow("own in a 1 KiB work buffer") << "own" << -1 << 1024 << 1u;
        QTest::newRow("MP4 cut inside its boxes") << "mp4" << 4096 << kWork << 1u;
        QTest::newRow("MP4 in a 12-byte work buffer") << "mp4" << -1 << 12 << 0u;
        QTest::newRow("TS of one packet") << "ts" << 188 << kWork << 1u;
        // Keeping 0 bytes writes an empty file, which is not recognised.
        QTest::newRow("empty file") << "ts" << 0 << kWork << 1u;
    }

    void shortFiles()
    {
        QFETCH(QString, container);
        QFETCH(int, keep);
        QFETCH(int, workSize);
        QFETCH(uint, result);
        // MP4 gets AAC, own gets no audio, and the others get A-law. This keeps each source to an
        // argument set that mkrecording accepts for that container.
        const QString audio = container == "mp4" ? "aac" : container == "own" ? "none" : "pcma";
        // Rows with the same container share one source file, named "short-source.<container>",
        // which is made once.
        const QString source = Fixture("mk", {"--container", container, "--audio", audio}, "short-source." + container);
        QVERIFY(!source.isEmpty());
        std::vector<uint8_t> data = m_fx.Read(QFileInfo(source).fileName());
        // std::min keeps the whole file when keep exceeds its length.
        if (keep >= 0)
            data.resize(std::min(data.size(), size_t(keep)));
        // Every row overwrites the same file "short" before probing it.
        QVERIFY(m_fx.Write("short", data));
        QCOMPARE(ProbeFile(m_fx.Path("short"), workSize).result, uint32_t(result));
        // The detailed tests read further; whatever they decide, they stay inside the file and buffer.
        STMEDIAINFO m;
        // The detailed probe gets a work buffer of the same size as the basic probe above, so
        // small-buffer rows test it under the same limit.
        std::vector<uint8_t> work(static_cast<size_t>(workSize));
        const uint32_t r =
            MPROBE_GetFileMediaInfo(QFile::encodeName(m_fx.Path("short")).constData(), &m, work.data(), workSize);
        QVERIFY(r == MPROBE_OK || r == MPROBE_NOT_RECOGNISED);
    }
};

QTEST_GUILESS_MAIN(TestMediaProbe)
#include "tst_mediaprobe.moc"
