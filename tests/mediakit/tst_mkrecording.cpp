// The recordings mkrecording writes, read back by libavformat, ffprobe and our own readers:
// size, frame count, frame identity, absolute time, media header, and encryption.
#include "MediaKit.h"
#include "TestMedia.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstring>

#include <sys/stat.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/encryption_info.h>
}

using namespace mediakit;

namespace {

// Start time in milliseconds since the Unix epoch. The rows pass it to the tool as text, and the
// readers must give this exact number back. Every expected time below is kStart plus 40 ms per
// frame.
const int64_t kStart = 1714552200000; // 2024-05-01 08:30:00 UTC

// Runs the recording tool with args and waits up to two minutes for it. A timeout or an abnormal
// exit returns -1, so it can never match the codes the tests expect. On success, output receives
// standard output followed by standard error.
int Run(const QStringList& args, QString* output = nullptr)
{
    QProcess p;
    p.start(RecordingToolPath(), args);
    // On a timeout the function returns before reading anything, so *output is left as it was.
    if (!p.waitForFinished(120000))
        return -1;
    if (output)
        *output = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    // The exit code means something only after a normal exit, so a crash maps to -1.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// True only when codes is exactly 0, 1, ..., n-1 in that order. A missing or extra picture fails
// the size check, and a swapped pair fails the loop. For example, {0, 2, 1} with n 3 is false.
bool Sequential(const std::vector<int>& codes, int n)
{
    if (int(codes.size()) != n)
        return false;
    for (int i = 0; i < n; ++i)
        if (codes[size_t(i)] != i)
            return false;
    return true;
}

// Decodes the video of an own recording with libavcodec.
DecodedVideo DecodeOwn(const std::string& path, const MediaKey* key, OwnKeyState* state, std::vector<OwnGroup>* groups)
{
    // If the file does not open, this returns an empty DecodedVideo and leaves *state and *groups
    // untouched.
    COwnReader r;
    if (!r.Open(path))
        return {};
    // With a key, the state is what SetKey reports (KeyOk or WrongKey in the rows). Without one,
    // it is the reader's own state (NoKey or NotEncrypted).
    if (key)
        *state = r.SetKey(*key);
    else
        *state = r.KeyState();
    // The codec comes from the file header, not from the groups, and is read once before the loop.
    const uint16_t codec = r.FileHeader().videoCodec;
    std::vector<std::vector<uint8_t>> packets;
    OwnGroup g;
    // Reads until ReadGroup returns anything but Group. Every group, audio included, goes to the
    // caller. Only video groups with a media block that is not marked encrypted feed the decoder.
    // So an encrypted file read with no key or a wrong key gives no packets and no frames.
    while (r.ReadGroup(&g) == COwnReader::Result::Group) {
        groups->push_back(g);
        const OwnBlock* m = g.MediaBlock();
        if (g.groupType == OWN_GROUP_VIDEO && m && !m->encrypted)
            packets.push_back(m->payload);
    }
    // Any codec other than H.265, MPEG-4 or MJPEG is decoded as H.264.
    const AVCodecID id = codec == MK_VCODEC_H265 ? AV_CODEC_ID_HEVC
        : codec == MK_VCODEC_MPEG4               ? AV_CODEC_ID_MPEG4
        : codec == MK_VCODEC_MJPEG               ? AV_CODEC_ID_MJPEG
                                                 : AV_CODEC_ID_H264;
    return DecodePackets(id, packets);
}

} // namespace

// Each slot runs the tool into m_dir and reads the result back through libavformat, ffprobe or the
// library's own readers. The *_data slots supply one row per case.
class TestMkRecording : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void help();
    void badArguments_data();
    void badArguments();
    void containers_data();
    void containers();
    void ownRecording_data();
    void ownRecording();
    void encryptedMp4();
    void timeRange_data();
    void timeRange();

private:
    // Shared by all slots and rows. Each row writes its own file name, so rows do not overwrite
    // each other's output, except notes.txt, which every timeRange row rewrites.
    QTemporaryDir m_dir;
};

void TestMkRecording::initTestCase()
{
    // Stops the whole run at once if the tool is missing, and prints the path it looked for.
    QVERIFY2(QFileInfo(RecordingToolPath()).isExecutable(), qPrintable(RecordingToolPath()));
    QVERIFY(m_dir.isValid());
}

void TestMkRecording::help()
{
    QString out;
    QCOMPARE(Run({"--help"}, &out), 0);
    QVERIFY(out.contains("--demo"));
    QVERIFY(out.contains("--key"));
}

void TestMkRecording::badArguments_data()
{
    // Each row is a command line the tool must refuse. Where there is one, its last element is the
    // output file name, which badArguments moves into m_dir.
    QTest::addColumn<QStringList>("args");
    // Empty: badArguments skips both the path rewrite and the file check.
    QTest::newRow("no output") << QStringList{};
    QTest::newRow("unknown option") << QStringList{"--colour", "red", "a.mp4"};
    QTest::newRow("bad size") << QStringList{"--size", "12xq", "a.mp4"};
    QTest::newRow("unknown container") << QStringList{"a.xyz"};
    QTest::newRow("bad start") << QStringList{"--start", "yesterday", "a.mp4"};
    // The last three rows are each valid alone but refused in combination: a key with mkv, audio
    // with a raw stream, and a picture too small for the own container.
    QTest::newRow("key for mkv") << QStringList{"--key", "k", "a.mkv"};
    QTest::newRow("raw stream with audio") << QStringList{"--audio", "aac", "a.h264"};
    QTest::newRow("own too small") << QStringList{"--size", "64x48", "a.own"};
}

void TestMkRecording::badArguments()
{
    QFETCH(QStringList, args);
    QStringList a = args;
    // Puts the output file inside the temporary directory, so anything the tool writes lands
    // there.
    if (!a.isEmpty())
        a.last() = m_dir.filePath(a.last());
    const int rc = Run(a);
    // Accepts only 1 or 2. A success (0) or a crash or timeout (-1) fails, and the message shows
    // the code.
    QVERIFY2(rc == 1 || rc == 2, qPrintable(QString::number(rc)));
    // A file may exist, but it must hold under 100 bytes, the same threshold containers() uses for
    // a real recording.
    if (!args.isEmpty())
        QVERIFY(!QFileInfo::exists(a.last()) || QFileInfo(a.last()).size() < 100);
}

void TestMkRecording::containers_data()
{
    // Row layout: output name (its extension picks the container unless --container is given),
    // extra arguments, libavcodec's codec name ("hevc" for H.265), picture size, frame count,
    // audio stream count, the media header's system format, and where the start time is stored.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("audioStreams");
    QTest::addColumn<int>("headerSysFmt");   // 0: no media header
    QTest::addColumn<QString>("timeSource"); // creation_time, date, ps, ts, none
    // The start given as text; containers() compares what comes back against kStart.
    const QString start = "2024-05-01 08:30:00";
    QTest::newRow("mp4 h264 aac") << "a.mp4" << QStringList{"--audio", "aac", "--start", start} << "h264" << 160 << 120
                                  << 24 << 1 << 0 << "creation_time";
    QTest::newRow("mkv h265") << "a.mkv" << QStringList{"--codec", "h265", "--start", start} << "hevc" << 192 << 108
                              << 20 << 0 << 0 << "creation_time";
    QTest::newRow("avi mjpeg pcmu") << "a.avi" << QStringList{"--codec", "mjpeg", "--audio", "pcmu", "--start", start}
                                    << "mjpeg" << 160 << 120 << 15 << 1 << 0 << "date";
    QTest::newRow("ts h264, b-frames") << "a.ts" << QStringList{"--bframes", "2", "--start", start} << "h264" << 176
                                       << 144 << 30 << 0 << 0 << "ts";
    QTest::newRow("ps h264 g711a") << "b.ps" << QStringList{"--audio", "pcma", "--start", start} << "h264" << 160 << 120
                                   << 20 << 1 << 0 << "ps";
    QTest::newRow("ps mpeg4 aac") << "a.ps" << QStringList{"--codec", "mpeg4", "--audio", "aac", "--start", start}
                                  << "mpeg4" << 160 << 120 << 20 << 1 << 0 << "ps";
    QTest::newRow("header+ps h264") << "a.hps" << QStringList{"--container", "header+ps", "--start", start} << "h264"
                                    << 160 << 120 << 20 << 0 << int(SYSFMT_PS) << "ps";
    // No --start here, so timeSource is "none" and both the map and the modification-time checks
    // are skipped.
    QTest::newRow("header+ts h265") << "a.hts" << QStringList{"--container", "header+ts", "--codec", "h265"} << "hevc"
                                    << 160 << 96 << 12 << 0 << int(SYSFMT_TS) << "none";
    // Raw streams carry no time. The 30 fps setting is therefore never checked against the 40
    // ms-per-frame assumptions below.
    QTest::newRow("raw h264, 30 fps") << "a.h264" << QStringList{"--fps", "30", "--gop", "7"} << "h264" << 128 << 96
                                      << 17 << 0 << 0 << "none";
    QTest::newRow("raw h265") << "a.h265" << QStringList{"--codec", "h265"} << "hevc" << 128 << 96 << 10 << 0 << 0
                              << "none";
}

void TestMkRecording::containers()
{
    QFETCH(QString, file);
    QFETCH(QStringList, args);
    QFETCH(QString, codec);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, frames);
    QFETCH(int, audioStreams);
    QFETCH(int, headerSysFmt);
    QFETCH(QString, timeSource);
    const QString path = m_dir.filePath(file);
    QString out;
    // The size, frame count and output path are appended to the row's arguments, with the path
    // last.
    QCOMPARE(Run(args
                     + QStringList{"--quiet", "--size", QString("%1x%2").arg(width).arg(height), "--frames",
                                   QString::number(frames), path},
                 &out),
             0);
    const std::string p = path.toStdString();
    const std::vector<uint8_t> bytes = ReadAll(p);
    // Anything of 100 bytes or less is treated as no recording.
    QVERIFY(bytes.size() > 100);

    std::vector<std::pair<std::string, std::string>> opts;
    std::string probeArgs;
    // Header rows: a media header precedes the stream. Its system format, codec (hevc maps to
    // H.265, anything else to H.264), and version 0x0101 are checked. Then libavformat and ffprobe
    // are told to skip its 40 bytes.
    if (headerSysFmt) {
        STMEDIAHEADER h;
        QVERIFY(ReadMediaHeader(bytes.data(), bytes.size(), &h));
        QCOMPARE(int(h.wSystemFormat), headerSysFmt);
        QCOMPARE(int(h.wVideoCodec), codec == "hevc" ? int(MK_VCODEC_H265) : int(MK_VCODEC_H264));
        QCOMPARE(h.wVersion, uint16_t(0x0101));
        opts.push_back({"skip_initial_bytes", "40"});
        probeArgs = "-skip_initial_bytes 40";
    }
    // opts is empty unless there was a media header.
    const DecodedVideo d = DecodeFile(p, opts);
    QVERIFY(d.opened);
    QCOMPARE(QString::fromStdString(d.videoCodec), codec);
    QCOMPARE(d.videoStreams, 1);
    QCOMPARE(d.audioStreams, audioStreams);
    if (audioStreams)
        QVERIFY(d.audioPackets > 0);
    QCOMPARE(d.width, width);
    QCOMPARE(d.height, height);
    // On failure the message gives the number of pictures decoded.
    QVERIFY2(Sequential(d.frameCodes, frames), qPrintable(QString("decoded %1 frames").arg(d.frameCodes.size())));
    // ffprobe counts the frames independently, with the same header skip.
    QCOMPARE(FfprobeFrameCount(p, probeArgs), frames);

    // The library's own PS and TS map scanners get the same 40-byte offset.
    const size_t skip = headerSysFmt ? 40 : 0;
    // mp4 and mkv store ISO time with microseconds and a Z. avi stores a date without them. ps and
    // ts carry it in a descriptor of the program map.
    if (timeSource == "creation_time") {
        QCOMPARE(QString::fromStdString(d.creationTime), QString("2024-05-01T08:30:00.000000Z"));
    } else if (timeSource == "date") {
        QCOMPARE(QString::fromStdString(d.date), QString("2024-05-01T08:30:00"));
    } else if (timeSource == "ps" || timeSource == "ts") {
        ZqStreamInfo z;
        QVERIFY(timeSource == "ps" ? FindProgramStreamMap(bytes.data() + skip, bytes.size() - skip, &z)
                                   : FindTsProgramMap(bytes.data() + skip, bytes.size() - skip, &z));
        // The map must hold both the descriptor and a start time. The interval of 3600 ticks at 90
        // kHz is 40 ms, or 25 fps.
        QVERIFY(z.hasZq && z.hasStartTime);
        QCOMPARE(z.startTimeMs, kStart);
        QCOMPARE(int(z.width), width);
        QCOMPARE(int(z.height), height);
        QCOMPARE(z.frameInterval90k, 3600u);
        // The map names the audio codec (libavformat's PS reader takes G.711 for MPEG audio; the
        // player goes by this map).
        const int audioIndex = args.indexOf("--audio");
        if (audioIndex >= 0) {
            const QString a = args.value(audioIndex + 1);
            QCOMPARE(int(AudioCodecFromStreamType(z.audioStreamType)),
                     a == "aac"        ? int(MK_ACODEC_AAC)
                         : a == "pcma" ? int(MK_ACODEC_G711A)
                                       : int(MK_ACODEC_G711U));
            QCOMPARE(int(z.audioChannels), 1);
            // Only mono at 8 or 16 kHz is accepted.
            QVERIFY(z.sampleRate == 8000 || z.sampleRate == 16000);
        }
    }
    // The mtime holds whole seconds, so the end time is truncated. For the mp4 row, 24 frames × 40
    // ms is 960 ms, and (1714552200000 + 960) / 1000 = 1714552200.
    if (timeSource != "none") {
        // The modification time is the end of the recording.
        struct stat st;
        QCOMPARE(stat(p.c_str(), &st), 0);
        QCOMPARE(int64_t(st.st_mtime), (kStart + int64_t(frames) * 40) / 1000);
    }
}

void TestMkRecording::ownRecording_data()
{
    // Row layout: tool arguments, the key handed to the reader, the key state expected, and
    // whether the video decodes. The wrong key differs from the right one by a single character.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("key"); // the key given to the reader ("" none)
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("decodes");
    const QStringList enc{"--key", "Pa55word", "--watermark", "--private"};
    QTest::newRow("clear h264 g711") << QStringList{"--audio", "pcma"} << "" << int(OwnKeyState::NotEncrypted) << true;
    QTest::newRow("clear h265") << QStringList{"--codec", "h265"} << "" << int(OwnKeyState::NotEncrypted) << true;
    QTest::newRow("clear mpeg4, media header")
        << QStringList{"--codec", "mpeg4", "--container", "header+own"} << "" << int(OwnKeyState::NotEncrypted) << true;
    QTest::newRow("encrypted, right key") << enc << "Pa55word" << int(OwnKeyState::KeyOk) << true;
    QTest::newRow("encrypted, no key") << enc << "" << int(OwnKeyState::NoKey) << false;
    QTest::newRow("encrypted, wrong key") << enc << "Pa55w0rd" << int(OwnKeyState::WrongKey) << false;
}

void TestMkRecording::ownRecording()
{
    QFETCH(QStringList, args);
    QFETCH(QString, key);
    QFETCH(int, state);
    QFETCH(bool, decodes);
    // Each row gets its own file named after its tag, with spaces replaced by underscores. For
    // example, "clear h265" becomes rec-clear_h265.own.
    const QString path = m_dir.filePath(QString("rec-%1.own").arg(QTest::currentDataTag()).replace(' ', '_'));
    // Twenty frames with a GOP of 5 give key frames at 0, 5, 10 and 15, which the loop below
    // checks.
    QCOMPARE(Run(args
                 + QStringList{"--quiet", "--size", "160x120", "--frames", "20", "--gop", "5", "--start",
                               "2024-05-01T08:30:00Z", path}),
             0);
    // k is built even for an empty key, but it is only passed when a key was given.
    const MediaKey k = KeyFromText(key.toStdString());
    OwnKeyState st;
    std::vector<OwnGroup> groups;
    const DecodedVideo d = DecodeOwn(path.toStdString(), key.isEmpty() ? nullptr : &k, &st, &groups);
    QCOMPARE(int(st), state);
    // Frame numbers and absolute times are readable with or without the key.
    int video = 0, watermarks = 0, pos = 0, audio = 0;
    // Audio groups are only counted. Every other group must carry kStart + 40 ms × its frame
    // number; frame 7, for example, is kStart + 280.
    for (const OwnGroup& g : groups) {
        if (g.groupType == OWN_GROUP_AUDIO) {
            ++audio;
            continue;
        }
        QCOMPARE(g.absTimeMs, kStart + g.frameNumber * 40);
        // Groups with a media block must be numbered 0, 1, 2, ... in file order. Every fifth one,
        // starting at 0, must be a key frame. A group without one only has its time checked.
        if (g.MediaBlock()) {
            QCOMPARE(g.frameNumber, uint32_t(video));
            QCOMPARE(g.keyFrame, video % 5 == 0);
            ++video;
        }
        // Blocks still marked encrypted are skipped. So with no key or a wrong key, no watermark
        // or POS block is counted, which the else branch below requires.
        for (const OwnBlock& b : g.blocks) {
            if (b.encrypted)
                continue;
            if (b.type == OWN_BLOCK_WATERMARK) {
                OwnWatermark w;
                QVERIFY(ParseWatermark(b.payload, &w));
                // Seconds come from frameNumber × 40 / 1000. Even frame 19 gives 760 / 1000 = 0,
                // so every watermark of these rows packs 08:30:00.
                QCOMPARE(w.gTime, PackWatermarkTime(2024, 5, 1, 8, 30, int(g.frameNumber * 40 / 1000)));
                ++watermarks;
            } else if (b.type == OWN_BLOCK_POS_TEXT) {
                OwnPosText t;
                QVERIFY(ParsePosText(b.payload, &t));
                // The text must begin with the frame number in four zero-padded digits; frame 7
                // gives "POS 0007".
                QVERIFY(
                    QString::fromStdString(t.text).startsWith(QString("POS %1").arg(g.frameNumber, 4, 10, QChar('0'))));
                ++pos;
            }
        }
    }
    QCOMPARE(video, 20);
    if (args.contains("--audio"))
        QVERIFY(audio > 0);
    if (decodes) {
        QCOMPARE(d.width, 160);
        QVERIFY(Sequential(d.frameCodes, 20));
        if (args.contains("--private")) {
            // Four watermarks, as many as the key frames at 0, 5, 10 and 15, and one POS text per
            // video frame.
            QCOMPARE(watermarks, 4);
            QCOMPARE(pos, 20);
        }
    } else {
        // Nothing decodes and no private block is readable.
        QCOMPARE(int(d.frameCodes.size()), 0);
        QCOMPARE(watermarks + pos, 0);
    }
}

void TestMkRecording::encryptedMp4()
{
    const QString path = m_dir.filePath("enc.mp4");
    // 15 frames with AAC audio, encrypted with the key text.
    QCOMPARE(Run({"--quiet", "--key", "Pa55word", "--size", "160x120", "--frames", "15", "--audio", "aac", path}), 0);
    const std::string p = path.toStdString();
    const MediaKey key = KeyFromText("Pa55word");

    // The key reaches libavformat as hex through its decryption_key option. With the right key,
    // every picture decodes in order.
    const DecodedVideo right = DecodeFile(p, {{"decryption_key", ToHex(key.data(), key.size())}});
    QVERIFY(Sequential(right.frameCodes, 15));

    // Without the key, or with a wrong one, no picture can be identified.
    auto readable = [](const DecodedVideo& d) {
        // Codes of 0 or more count as identified pictures; negative ones do not.
        return std::count_if(d.frameCodes.begin(), d.frameCodes.end(), [](int c) { return c >= 0; });
    };
    const DecodedVideo none = DecodeFile(p);
    QCOMPARE(readable(none), 0);
    const MediaKey wrong = KeyFromText("Pa55w0rd");
    const DecodedVideo bad = DecodeFile(p, {{"decryption_key", ToHex(wrong.data(), wrong.size())}});
    QCOMPARE(readable(bad), 0);

    // The key id in the file is the one derived from the key: a reader tells a wrong key from
    // a missing one by comparing it.
    AVFormatContext* fc = nullptr;
    // Opened without a key: the packets stay encrypted, but their side data still carries the
    // encryption info.
    QVERIFY(avformat_open_input(&fc, p.c_str(), nullptr, nullptr) >= 0);
    QVERIFY(avformat_find_stream_info(fc, nullptr) >= 0);
    AVPacket* pkt = av_packet_alloc();
    bool found = false;
    // Stops at the first packet with encryption-info side data. Each packet is unreferenced after
    // its turn, so the same AVPacket can be reused.
    while (!found && av_read_frame(fc, pkt) >= 0) {
        size_t size = 0;
        const uint8_t* sd = av_packet_get_side_data(pkt, AV_PKT_DATA_ENCRYPTION_INFO, &size);
        if (sd) {
            AVEncryptionInfo* info = av_encryption_info_get_side_data(sd, size);
            QVERIFY(info);
            const KeyId kid = KeyIdForKey(key);
            // The key id must be 16 bytes and equal KeyIdForKey of the right key. The wrong key's
            // id must differ from it, or the two cases could not be told apart.
            QCOMPARE(int(info->key_id_size), 16);
            QVERIFY(std::equal(kid.begin(), kid.end(), info->key_id));
            QVERIFY(!std::equal(kid.begin(), kid.end(), KeyIdForKey(wrong).begin()));
            av_encryption_info_free(info);
            found = true;
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fc);
    // Fails if no packet carried encryption info at all.
    QVERIFY(found);
}

void TestMkRecording::timeRange_data()
{
    // Row layout: output name, arguments, the time source GetRecordingTimeRange must report, and
    // the tolerance on the end time.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("toleranceMs"); // on the end; the start is exact unless FileTime
    const QStringList start{"--start", "2024-05-01 08:30:00"};
    QTest::newRow("mp4: creation_time") << "t.mp4" << start << int(RecordingTimeSource::CreationTime) << 50;
    // avi stores a date rather than a creation_time, yet the reader reports the same source.
    QTest::newRow("avi: date") << "t.avi" << start << int(RecordingTimeSource::CreationTime) << 50;
    QTest::newRow("ps: descriptor") << "t.ps" << start << int(RecordingTimeSource::ZqDescriptor) << 100;
    QTest::newRow("header+ts: descriptor")
        << "t.hts" << start + QStringList{"--container", "header+ts"} << int(RecordingTimeSource::ZqDescriptor) << 100;
    // Encrypted with a key the reader is never given, yet the range must still come out exactly.
    QTest::newRow("own, encrypted, no key needed")
        << "t.own" << start + QStringList{"--key", "k"} << int(RecordingTimeSource::OwnContainer) << 0;
    QTest::newRow("header+own") << "t2.own" << start + QStringList{"--container", "header+own", "--audio", "pcmu"}
                                << int(RecordingTimeSource::OwnContainer) << 0;
    // Without --start, the range falls back to the file's modification time.
    QTest::newRow("mkv without time: file time")
        << "n.mkv" << QStringList{} << int(RecordingTimeSource::FileTime) << 50;
    QTest::newRow("own without time: file time") << "n.own" << QStringList{} << int(RecordingTimeSource::FileTime) << 0;
    QTest::newRow("header+own without time: file time")
        << "n2.own" << QStringList{"--container", "header+own"} << int(RecordingTimeSource::FileTime) << 0;
}

void TestMkRecording::timeRange()
{
    QFETCH(QString, file);
    QFETCH(QStringList, args);
    QFETCH(int, source);
    QFETCH(int, toleranceMs);
    const QString path = m_dir.filePath(file);
    // 50 frames × 40 ms gives the 2000 ms the checks below expect.
    QCOMPARE(Run(args + QStringList{"--quiet", "--size", "160x120", "--frames", "50", path}), 0);
    RecordingTimeRange r;
    QVERIFY(GetRecordingTimeRange(path.toStdString(), &r));
    QCOMPARE(int(r.source), source);
    if (source == int(RecordingTimeSource::FileTime)) {
        struct stat st;
        QCOMPARE(stat(path.toUtf8().constData(), &st), 0);
        // Millisecond mtime from seconds and nanoseconds; for example, tv_sec 100 and tv_nsec
        // 250000000 give 100250.
        const int64_t mtimeMs = int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
        // In this case the file time is the end, and only the duration is checked against 2000 ms.
        QCOMPARE(r.endMs, mtimeMs);
        QVERIFY(qAbs(r.durationMs - 2000) <= toleranceMs);
    } else {
        QCOMPARE(r.startMs, kStart);
        // The message shows the end's offset from the start, in milliseconds.
        QVERIFY2(qAbs(r.endMs - (kStart + 2000)) <= toleranceMs, qPrintable(QString::number(r.endMs - kStart)));
    }
    // What is no recording has no range.
    const QString text = m_dir.filePath("notes.txt");
    QFile f(text);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a recording\n");
    f.close();
    QVERIFY(!GetRecordingTimeRange(text.toStdString(), &r));
    QVERIFY(!GetRecordingTimeRange(m_dir.filePath("missing.mp4").toStdString(), &r));
}

QTEST_GUILESS_MAIN(TestMkRecording)
#include "tst_mkrecording.moc"
