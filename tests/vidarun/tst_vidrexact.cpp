// Exactness of the playback library over the recordings users have: frame counts and file times
// right after the open, frame-exact seeks and steps, and the file end, over files written by
// mkrecording and by the ffmpeg command (joined transport streams, AVI with B-frames, MKV/AVI with
// AAC, `-f mpeg`, MKV written to a pipe, raw streams, one-frame files); encrypted recordings
// with keys given at every moment; the tail of stream input; mkrecording's refusals.
// The oracle is ffmpeg's straight decode (framemd5), or the frame code mkrecording draws where
// the picture is not bit-exact after a conversion (MJPEG).
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "MediaKit.h"
#include "TestPort.h"
#include "Vidarun.h"
#include "VidrEngine.h"
#include "VidrFileIndex.h"
#include "VidrSource.h"
#include "VidrTestKit.h"

namespace {

using namespace vidrtest;

const int kFrames = 50; // 2 s at 25 fps

struct Fixture {
    QString path;
    int frames = 0;
    QStringList md5; // per frame in showing order; empty: the drawn frame code is the oracle
};

struct Seen {
    std::mutex mutex;
    QString lastMd5;
    int lastCode = -1;
    std::vector<int> shownNums;
    std::vector<int> decodedCodes;
    std::atomic<int> shown{0};
    std::atomic<int> fileEnd{0};
    std::atomic<int> encState{0};
};

void CB_display(VIDR_DISPLAY_INFO* info)
{
    auto* s = static_cast<Seen*>(info->pUser);
    uint32_t code = 0;
    const bool bCode = mediakit::ReadFrameCode(reinterpret_cast<const uint8_t*>(info->pBuf), info->nWidth, info->nWidth,
                                               info->nHeight, &code);
    {
        std::lock_guard<std::mutex> lk(s->mutex);
        s->lastMd5 = md5OfYv12(info->pBuf, info->nWidth, info->nHeight);
        s->lastCode = bCode ? static_cast<int>(code) : -1;
        s->shownNums.push_back(static_cast<int>(Vidr_GetCurrentFrameNum(info->nPort)));
    }
    ++s->shown;
}

void CB_decode(int, char* buf, int, VIDR_FRAME_INFO* fi, void* user, int)
{
    auto* s = static_cast<Seen*>(user);
    uint32_t code = 0;
    const bool bCode =
        mediakit::ReadFrameCode(reinterpret_cast<const uint8_t*>(buf), fi->nWidth, fi->nWidth, fi->nHeight, &code);
    std::lock_guard<std::mutex> lk(s->mutex);
    s->decodedCodes.push_back(bCode ? static_cast<int>(code) : -1);
}

void CB_fileEnd(int, void* user)
{
    ++static_cast<Seen*>(user)->fileEnd;
}

void CB_encrypt(int, VIDR_ENCRYPT_INFO* info, void* user, int)
{
    if (info->nEncrypted)
        static_cast<Seen*>(user)->encState = static_cast<int>(info->nKeyState);
}

} // namespace

class TestVidrExact : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QMap<QString, Fixture> m_fix;

    QString mkrecording(const QString& name, const QStringList& args)
    {
        const QString path = m_dir.filePath(name);
        return MakeWithTool(path, QStringList{"--size", "160x120"} + args) ? path : QString();
    }

    // The files one after the other in one file, as recorders and copies join recordings.
    static bool joinBytewise(const QStringList& parts, const QString& path)
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            return false;
        for (const QString& part : parts) {
            QFile in(part);
            if (!in.open(QIODevice::ReadOnly) || out.write(in.readAll()) != in.size())
                return false;
        }
        return true;
    }

    // The shown picture is frame nFrame of the fixture.
    static bool shows(const Fixture& f, Seen& s, int nFrame)
    {
        std::lock_guard<std::mutex> lk(s.mutex);
        if (f.md5.isEmpty())
            return s.lastCode == nFrame;
        return nFrame < f.md5.size() && s.lastMd5 == f.md5[nFrame];
    }

    int openPort(const QString& path, Seen* s, const char* key = nullptr)
    {
        int port = -1;
        if (!Vidr_GetPort(&port))
            return -1;
        Vidr_SetDisplayCallBackEx(port, CB_display, s);
        Vidr_SetFileEndCallback(port, CB_fileEnd, s);
        Vidr_SetEncryptTypeCallBack(port, 1, CB_encrypt, s);
        if (key)
            setKey(port, key);
        if (!Vidr_OpenFile(port, QFile::encodeName(path).constData())) {
            Vidr_FreePort(port);
            return -1;
        }
        return port;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QFile::exists(RecordingToolPath()));
    }

    // Frame count and file time right after the open, a frame-exact seek oracle, one step back,
    // and play to the end (twice) on every kind of recording.
    void exact_data()
    {
        QTest::addColumn<QString>("maker"); // mkr: mkrecording; ff: ffmpeg; special: built by the test
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("frames");
        const QString src = "testsrc2=s=160x120:r=25:d=2";
        const QStringList v = {"-f", "lavfi", "-i", src};
        const QStringList av = v + QStringList{"-f", "lavfi", "-i", "sine=f=440:r=44100:d=2"};
        const QStringList x264 = {"-c:v", "libx264", "-g", "12", "-pix_fmt", "yuv420p"};
        const QStringList mkr = {"--frames", QString::number(kFrames), "--gop", "10"};
        QTest::newRow("mkr own h264 b-frames g711a")
            << "mkr" << (mkr + QStringList{"--container", "own", "--bframes", "2", "--audio", "pcma"}) << kFrames;
        QTest::newRow("mkr own without file header") << "special" << QStringList{"headerless-own", "h264"} << kFrames;
        QTest::newRow("mkr own h265 without file header")
            << "special" << QStringList{"headerless-own", "h265"} << kFrames;
        QTest::newRow("mkr mkv h264 aac")
            << "mkr" << (mkr + QStringList{"--container", "mkv", "--audio", "aac"}) << kFrames;
        QTest::newRow("mkr avi mpeg4 aac")
            << "mkr" << (mkr + QStringList{"--container", "avi", "--codec", "mpeg4", "--audio", "aac"}) << kFrames;
        QTest::newRow("mkr avi mjpeg aac")
            << "mkr" << (mkr + QStringList{"--container", "avi", "--codec", "mjpeg", "--audio", "aac"}) << kFrames;
        QTest::newRow("mkr ps h264 b-frames")
            << "mkr" << (mkr + QStringList{"--container", "ps", "--bframes", "2"}) << kFrames;
        QTest::newRow("mkr ts h265 aac") << "mkr"
                                         << (mkr
                                             + QStringList{"--container", "ts", "--codec", "h265", "--audio", "aac"})
                                         << kFrames;
        QTest::newRow("mkr raw h264") << "mkr" << (mkr + QStringList{"--container", "h264"}) << kFrames;
        QTest::newRow("mkr raw h265") << "mkr" << (mkr + QStringList{"--container", "h265", "--codec", "h265"})
                                      << kFrames;
        QTest::newRow("mkr own one frame") << "mkr" << QStringList{"--container", "own", "--frames", "1"} << 1;
        QTest::newRow("ff mkv h264 aac") << "ff"
                                         << (av + x264
                                             + QStringList{"-bf", "2", "-c:a", "aac", "-shortest", "-f", "matroska"})
                                         << kFrames;
        QTest::newRow("ff avi mpeg4 b-frames")
            << "ff" << (v + QStringList{"-c:v", "mpeg4", "-g", "12", "-bf", "2", "-q:v", "4", "-f", "avi"}) << kFrames;
        QTest::newRow("ff avi mpeg4 aac")
            << "ff"
            << (av + QStringList{"-c:v", "mpeg4", "-g", "12", "-q:v", "4", "-c:a", "aac", "-shortest", "-f", "avi"})
            << kFrames;
        QTest::newRow("ff mpeg-ps h264 b-frames")
            << "ff" << (v + x264 + QStringList{"-bf", "2", "-f", "mpeg"}) << kFrames;
        // Open groups, and a frame whose packet carries no presentation stamp: numbered in decode order.
        QTest::newRow("ff mpeg-ps mpeg2 b-frames")
            << "ff" << (v + QStringList{"-c:v", "mpeg2video", "-g", "12", "-bf", "2", "-q:v", "4", "-f", "mpeg"})
            << kFrames;
        // Key frames that are no IDR: the pictures after the last one come out only when decoded from the one before.
        // Frames split over several packets (the smallest size that does it): after a byte seek the
        // parser stamps other pictures than on the way through.
        QTest::newRow("ff vob mpeg2 b-frames mp2")
            << "ff" << QStringList{"-f",   "lavfi",      "-i",        "testsrc2=s=320x240:r=25:d=2",
                                   "-f",   "lavfi",      "-i",        "sine=f=440:r=44100:d=2",
                                   "-c:v", "mpeg2video", "-g",        "12",
                                   "-bf",  "2",          "-q:v",      "4",
                                   "-c:a", "mp2",        "-shortest", "-f",
                                   "vob"}
            << kFrames;
        QTest::newRow("ff ts h264 open groups")
            << "ff"
            << (v
                + QStringList{"-c:v", "libx264", "-x264-params", "open-gop=1:keyint=12", "-pix_fmt", "yuv420p", "-f",
                              "mpegts"})
            << kFrames;
        QTest::newRow("ff mkv to a pipe") << "special" << QStringList{"pipe-mkv"} << kFrames;
        QTest::newRow("ff ts joined byte-wise") << "special" << QStringList{"joined-ts"} << 2 * kFrames;
        // Parts with and without B-frames: decode and presentation stamps restart a reorder delay apart.
        QTest::newRow("mkr ts aac joined, b-frames then none")
            << "special" << QStringList{"joined-mkr", "ts", "2", "0", "aac"} << 2 * kFrames;
        QTest::newRow("mkr ts joined, none then b-frames")
            << "special" << QStringList{"joined-mkr", "ts", "0", "2", "none"} << 2 * kFrames;
        QTest::newRow("mkr ps joined, b-frames then none")
            << "special" << QStringList{"joined-mkr", "ps", "2", "0", "none"} << 2 * kFrames;
        QTest::newRow("ff raw h264 b-frames") << "ff" << (v + x264 + QStringList{"-bf", "2", "-f", "h264"}) << kFrames;
        QTest::newRow("ff raw h265") << "ff"
                                     << (v
                                         + QStringList{"-c:v", "libx265", "-x265-params", "log-level=none:keyint=12",
                                                       "-pix_fmt", "yuv420p", "-f", "hevc"})
                                     << kFrames;
        QTest::newRow("ff mp4 one frame") << "ff" << (v + x264 + QStringList{"-frames:v", "1", "-f", "mp4"}) << 1;
    }

    void exact()
    {
        QFETCH(QString, maker);
        QFETCH(QStringList, args);
        QFETCH(int, frames);
        Fixture f;
        f.frames = frames;
        const QString name = QStringLiteral("exact%1").arg(m_fix.size());
        if (maker == "mkr") {
            f.path = mkrecording(name, args);
            QVERIFY(!f.path.isEmpty());
            if (!args.contains("mjpeg") && !args.contains("own")) {
                f.md5 = frameMd5(f.path);
                QCOMPARE(f.md5.size(), frames);
            }
        } else if (maker == "ff") {
            f.path = m_dir.filePath(name);
            QVERIFY(runFfmpeg(args + QStringList{f.path}));
            f.md5 = frameMd5(f.path);
            QCOMPARE(f.md5.size(), frames);
        } else if (args.first() == "headerless-own") {
            const QString full = mkrecording(
                name + ".full",
                {"--container", "own", "--codec", args[1], "--frames", QString::number(frames), "--gop", "10"});
            QVERIFY(!full.isEmpty());
            QFile in(full);
            QVERIFY(in.open(QIODevice::ReadOnly));
            f.path = m_dir.filePath(name);
            QFile out(f.path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(in.readAll().mid(mediakit::OWN_FILE_HEADER_SIZE));
            out.close();
        } else if (args.first() == "pipe-mkv") {
            // Written to a pipe, the muxer can go back neither for cues nor for the duration.
            f.path = m_dir.filePath(name);
            QVERIFY(runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=2", "-c:v", "libx264", "-g", "12", "-bf",
                               "2", "-pix_fmt", "yuv420p", "-f", "matroska", "pipe:1"},
                              nullptr, f.path));
            f.md5 = frameMd5(f.path);
            QCOMPARE(f.md5.size(), frames);
        } else if (args.first() == "joined-mkr") {
            QStringList parts;
            for (int i : {2, 3}) {
                parts << mkrecording(name + QString::number(i),
                                     {"--container", args[1], "--frames", QString::number(frames / 2), "--gop", "10",
                                      "--bframes", args[i], "--audio", args[4]});
                QVERIFY(!parts.last().isEmpty());
            }
            f.path = m_dir.filePath(name + "." + args[1]);
            QVERIFY(joinBytewise(parts, f.path));
            f.md5 = frameMd5(f.path);
            QCOMPARE(f.md5.size(), frames);
        } else if (args.first() == "joined-ts") {
            // Two recordings of the same length joined byte-wise: the time stamps start again halfway.
            QStringList parts;
            for (const char* s : {"testsrc2=s=160x120:r=25:d=2", "testsrc=s=160x120:r=25:d=2"}) {
                parts << m_dir.filePath(name + (parts.isEmpty() ? ".a.ts" : ".b.ts"));
                QVERIFY(runFfmpeg({"-f", "lavfi", "-i", s, "-c:v", "libx264", "-g", "12", "-bf", "2", "-pix_fmt",
                                   "yuv420p", parts.last()}));
            }
            f.path = m_dir.filePath(name + ".ts");
            QVERIFY(joinBytewise(parts, f.path));
            f.md5 = frameMd5(f.path);
            QCOMPARE(f.md5.size(), frames);
        }
        m_fix[name] = f;

        Seen s;
        const int port = openPort(f.path, &s);
        QVERIFY2(port >= 0, qPrintable(f.path));
        TestPort guard(port);
        // The clip and merge tools read these right after the open.
        QCOMPARE(int(Vidr_GetFileTotalFrames(port)), frames);
        QCOMPARE(int(Vidr_GetFileTime(port)), frames * 40 / 1000);

        QVERIFY(Vidr_Play(port, nullptr));
        QVERIFY(Vidr_Pause(port, 1));
        const int last = frames - 1;
        QList<int> targets = {0, 1, last / 2 + 1, last - 1, 13, last, 3};
        for (int target : targets) {
            if (target < 0 || target > last)
                continue;
            QVERIFY2(Vidr_SetCurrentFrameNum(port, DWORD(target)), qPrintable(QString::number(target)));
            QCOMPARE(int(Vidr_GetCurrentFrameNum(port)), target);
            QVERIFY2(shows(f, s, target), qPrintable(QStringLiteral("seek to %1").arg(target)));
            QCOMPARE(int(Vidr_GetPlayedTimeEx(port)), target == last ? frames * 40 : target * 40);
        }
        if (last > 0) {
            QVERIFY(Vidr_SetCurrentFrameNum(port, DWORD(last / 2 + 2)));
            QVERIFY(Vidr_OneByOneBack(port));
            QCOMPARE(int(Vidr_GetCurrentFrameNum(port)), last / 2 + 1);
            QVERIFY(shows(f, s, last / 2 + 1));
        }
        // Played through (twice: the file end comes on a later Play as well).
        QVERIFY(Vidr_Stop(port));
        for (int round = 1; round <= 2; ++round) {
            const int ends = s.fileEnd.load();
            QVERIFY(Vidr_Play(port, nullptr));
            for (int i = 0; i < 4; ++i)
                QVERIFY(Vidr_Fast(port));
            QVERIFY2(waitFor([&] { return s.fileEnd.load() > ends; }),
                     qPrintable(QStringLiteral("round %1").arg(round)));
            QCOMPARE(int(Vidr_GetCurrentFrameNum(port)), last);
            QVERIFY(shows(f, s, last));
            QCOMPARE(int(Vidr_GetPlayedTimeEx(port)), frames * 40);
            QCOMPARE(int(Vidr_GetFileTotalFrames(port)), frames);
            QVERIFY(Vidr_Stop(port));
        }
    }

    // Encrypted recordings from both writers: without the right key no picture is shown and play
    // keeps its time to the real end; a key given at any moment opens the pictures from the
    // position play has reached; a wrong key is told by what it decrypts, whatever the key id.
    void encrypted_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("when"); // before, after-open, after-play, wrong, none
        for (const char* w : {"mkr own", "mkr mp4", "ff mp4"}) {
            for (const char* k : {"before", "after-open", "after-play", "wrong", "none"})
                QTest::newRow(qPrintable(QStringLiteral("%1 key %2").arg(w, k))) << w << k;
        }
    }

    void encrypted()
    {
        QFETCH(QString, writer);
        QFETCH(QString, when);
        const char* kKey = "Secret-Key-0042";
        static QMap<QString, QString> files;
        if (!files.contains(writer)) {
            const QString name = QStringLiteral("enc-%1").arg(files.size());
            const QStringList common = {"--frames", QString::number(kFrames), "--gop", "10"};
            if (writer == "mkr own") {
                files[writer] = mkrecording(name + ".own", common + QStringList{"--key", kKey});
            } else if (writer == "mkr mp4") {
                files[writer] = mkrecording(name + ".mp4", common + QStringList{"--key", kKey});
            } else {
                // Another writer with a key id of its own choosing.
                const QString plain = mkrecording(name + ".plain.mp4", common);
                QVERIFY(!plain.isEmpty());
                const mediakit::MediaKey key = mediakit::KeyFromText(kKey);
                const QByteArray hex = QByteArray(reinterpret_cast<const char*>(key.data()), int(key.size())).toHex();
                files[writer] = m_dir.filePath(name + ".mp4");
                QVERIFY(runFfmpeg({"-i", plain, "-c", "copy", "-encryption_scheme", "cenc-aes-ctr", "-encryption_key",
                                   QString::fromLatin1(hex), "-encryption_kid", "0123456789abcdef0123456789abcdef",
                                   files[writer]}));
            }
        }
        const QString path = files[writer];
        QVERIFY(!path.isEmpty());
        Seen s;
        int port = -1;
        QVERIFY(Vidr_GetPort(&port));
        TestPort guard(port);
        Vidr_SetDecCallBackExMend(port, CB_decode, nullptr, 0, &s);
        Vidr_SetFileEndCallback(port, CB_fileEnd, &s);
        Vidr_SetEncryptTypeCallBack(port, 1, CB_encrypt, &s);
        if (when == "before")
            setKey(port, kKey);
        else if (when == "wrong")
            setKey(port, "not-the-key");
        QVERIFY(Vidr_OpenFile(port, QFile::encodeName(path).constData()));
        VIDR_ENCRYPT_INFO info = {};
        QVERIFY(Vidr_GetEncryptInfo(port, &info));
        QCOMPARE(int(info.nEncrypted), 1);
        QCOMPARE(int(info.nKeyState),
                 when == "before"      ? VIDR_KEY_OK
                     : when == "wrong" ? VIDR_KEY_WRONG
                                       : VIDR_KEY_MISSING);
        if (when == "after-open")
            setKey(port, kKey);
        QVERIFY(Vidr_Play(port, nullptr));
        int nFrom = 0;
        if (when == "after-play") {
            // Play goes on through the frames it cannot show; the key resumes it where it is.
            QVERIFY(waitFor([&] { return Vidr_GetCurrentFrameNum(port) >= 10; }));
            QCOMPARE(s.fileEnd.load(), 0);
            setKey(port, kKey);
            nFrom = 10;
        }
        for (int i = 0; i < 4; ++i)
            QVERIFY(Vidr_Fast(port));
        QVERIFY(waitFor([&] { return s.fileEnd.load() > 0; }));
        // The file end comes at the real end only.
        QCOMPARE(int(Vidr_GetCurrentFrameNum(port)), kFrames - 1);
        std::lock_guard<std::mutex> lk(s.mutex);
        if (when == "none" || when == "wrong") {
            QCOMPARE(s.encState.load(), when == "none" ? VIDR_KEY_MISSING : VIDR_KEY_WRONG);
            QVERIFY(s.decodedCodes.empty());
        } else {
            QCOMPARE(s.encState.load(), VIDR_KEY_OK);
            QVERIFY(!s.decodedCodes.empty());
            QVERIFY2(s.decodedCodes.front() >= nFrom && s.decodedCodes.front() <= nFrom + 25,
                     qPrintable(QString::number(s.decodedCodes.front())));
            for (size_t i = 1; i < s.decodedCodes.size(); ++i)
                QCOMPARE(s.decodedCodes[i], s.decodedCodes[i - 1] + 1);
            QCOMPARE(s.decodedCodes.back(), kFrames - 1);
        }
    }

    // Absolute time of recordings without a time of their own: raw streams start one length before
    // their modification time; own groups without their file header carry their times.
    void absoluteTime_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<bool>("stripHeader");
        QTest::newRow("raw h264") << "h264"
                                  << "h264" << false;
        QTest::newRow("raw h265") << "h265"
                                  << "h265" << false;
        QTest::newRow("own groups without file header") << "own"
                                                        << "h264" << true;
        QTest::newRow("own h265 groups without file header") << "own"
                                                             << "h265" << true;
    }

    void absoluteTime()
    {
        QFETCH(QString, container);
        QFETCH(QString, codec);
        QFETCH(bool, stripHeader);
        int64_t startMs = 0;
        QVERIFY(mediakit::ParseIsoTime("2024-03-01 10:00:00", &startMs));
        QString path = mkrecording(QStringLiteral("abs-%1").arg(QTest::currentDataTag()),
                                   {"--container", container, "--codec", codec, "--frames", QString::number(kFrames),
                                    "--start", "2024-03-01 10:00:00"});
        QVERIFY(!path.isEmpty());
        if (stripHeader) {
            QFile in(path);
            QVERIFY(in.open(QIODevice::ReadOnly));
            const QByteArray groups = in.readAll().mid(mediakit::OWN_FILE_HEADER_SIZE);
            in.close();
            path += ".groups";
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(groups);
            out.close();
            // Copied a day later: the groups' own times count, not the file's.
            QVERIFY(out.open(QIODevice::ReadWrite));
            QVERIFY(
                out.setFileTime(QDateTime::fromMSecsSinceEpoch(startMs + 86400000), QFileDevice::FileModificationTime));
        }
        Seen s;
        const int port = openPort(path, &s);
        QVERIFY(port >= 0);
        TestPort guard(port);
        VIDR_SYSTEM_TIME t{};
        QVERIFY(Vidr_GetSystemTime(port, &t));
        QCOMPARE(mediakit::CalendarToUnixMs(t), startMs);
        QVERIFY(Vidr_Play(port, nullptr));
        QVERIFY(Vidr_Pause(port, 1));
        QVERIFY(Vidr_SetCurrentFrameNum(port, 25));
        QVERIFY(Vidr_GetSystemTime(port, &t));
        QCOMPARE(mediakit::CalendarToUnixMs(t), startMs + 1000);
    }

    // A camera that stops sending: its last pictures are shown without waiting for more data.
    void streamTailShown_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<int>("bframes"); // a decoder holds pictures back to put B-frames in order
        for (const char* c : {"header+own", "header+ps", "header+ts"}) {
            QTest::newRow(c) << c << 0;
            QTest::newRow(qPrintable(QStringLiteral("%1 b-frames").arg(c))) << c << 2;
        }
    }

    void streamTailShown()
    {
        QFETCH(QString, container);
        QFETCH(int, bframes);
        const QString path = mkrecording(QStringLiteral("tail-%1-%2").arg(container).arg(bframes),
                                         {"--container", container, "--frames", "30", "--gop", "10", "--bframes",
                                          QString::number(bframes), "--start", "2024-03-01 10:00:00"});
        QVERIFY(!path.isEmpty());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray all = f.readAll();
        Seen s;
        int port = -1;
        QVERIFY(Vidr_GetPort(&port));
        TestPort guard(port);
        QVERIFY(Vidr_SetDecCallBackExMend(port, CB_decode, nullptr, 0, &s));
        QVERIFY(Vidr_SetStreamOpenMode(port, STREAME_REALTIME));
        VIDR_STREAM_DESC desc{1, 40, reinterpret_cast<BYTE*>(const_cast<char*>(all.constData()))};
        QCOMPARE(Vidr_OpenStreamAdvanced(port, 1, &desc, 6144000), 1);
        QVERIFY(Vidr_Play(port, nullptr));
        for (int i = 0; i < 4; ++i)
            QVERIFY(Vidr_Fast(port));
        // Twice: a sender that goes on after a pause is shown on from where it goes on.
        size_t nFirstRound = 0;
        for (int round = 1; round <= 2; ++round) {
            for (int pos = 40; pos < all.size();) {
                const int n = std::min(4000, int(all.size()) - pos);
                if (Vidr_InputData(port, reinterpret_cast<BYTE*>(const_cast<char*>(all.constData() + pos)), DWORD(n)))
                    pos += n;
                else
                    QThread::msleep(2);
            }
            // No more data, and the stream stays open.
            QVERIFY2(waitFor([&] {
                         std::lock_guard<std::mutex> lk(s.mutex);
                         return s.decodedCodes.size() > nFirstRound && s.decodedCodes.back() == 29;
                     }),
                     qPrintable(QString::number(s.decodedCodes.empty() ? -1 : s.decodedCodes.back())));
            std::lock_guard<std::mutex> lk(s.mutex);
            QCOMPARE(s.decodedCodes[nFirstRound], 0);
            for (size_t i = nFirstRound + 1; i < s.decodedCodes.size(); ++i)
                QCOMPARE(s.decodedCodes[i], s.decodedCodes[i - 1] + 1);
            nFirstRound = s.decodedCodes.size();
        }
        // The absolute time is the recording's (own groups, or the descriptor of a PS/TS stream
        // map), not the time the data arrived.
        int64_t startMs = 0;
        QVERIFY(mediakit::ParseIsoTime("2024-03-01 10:00:00", &startMs));
        int64_t shownMs = -1;
        QVERIFY2(waitFor([&] {
                     VIDR_SYSTEM_TIME t{};
                     shownMs = Vidr_GetSystemTime(port, &t) ? mediakit::CalendarToUnixMs(t) : -1;
                     return shownMs == startMs + 29 * 40;
                 }),
                 qPrintable(QString::number(shownMs - startMs)));
    }

    // A media header that does not describe the data: the stream says so through Vidr_InputData and
    // the last error instead of staying black.
    void mismatchedHeaderReported_data()
    {
        QTest::addColumn<QStringList>("headerOf");
        QTest::addColumn<QStringList>("dataOf");
        QTest::addColumn<int>("error");
        QTest::newRow("own header, program stream data")
            << QStringList{"--container", "header+own"} << QStringList{"--container", "header+ps"}
            << VIDR_ERR_FILE_HEADER;
        QTest::newRow("program stream header, transport stream data")
            << QStringList{"--container", "header+ps"} << QStringList{"--container", "header+ts"}
            << VIDR_ERR_FILE_HEADER;
        QTest::newRow("H.265 header, H.264 data") << QStringList{"--container", "header+ps", "--codec", "h265"}
                                                  << QStringList{"--container", "header+ps"} << VIDR_ERR_DEC_VIDEO;
    }

    void mismatchedHeaderReported()
    {
        QFETCH(QStringList, headerOf);
        QFETCH(QStringList, dataOf);
        QFETCH(int, error);
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-').remove(',');
        const QString headerFile = mkrecording("hdr-" + tag, headerOf + QStringList{"--frames", "5"});
        const QString dataFile = mkrecording("data-" + tag, dataOf + QStringList{"--frames", "100", "--gop", "10"});
        QVERIFY(!headerFile.isEmpty() && !dataFile.isEmpty());
        QFile hf(headerFile), df(dataFile);
        QVERIFY(hf.open(QIODevice::ReadOnly) && df.open(QIODevice::ReadOnly));
        QByteArray header = hf.read(40);
        const QByteArray data = df.readAll().mid(40);
        int port = -1;
        QVERIFY(Vidr_GetPort(&port));
        TestPort guard(port);
        QVERIFY(Vidr_SetStreamOpenMode(port, STREAME_REALTIME));
        VIDR_STREAM_DESC desc{1, 40, reinterpret_cast<BYTE*>(header.data())};
        QCOMPARE(Vidr_OpenStreamAdvanced(port, 1, &desc, 6144000), 1);
        QVERIFY(Vidr_Play(port, nullptr));
        // Fed until the port refuses the data (the decoder needs a number of pictures to tell).
        int pos = 0;
        QVERIFY(waitFor([&] {
            const int n = std::min(4000, int(data.size()) - pos);
            if (Vidr_InputData(port, reinterpret_cast<BYTE*>(const_cast<char*>(data.constData() + pos)), DWORD(n)))
                pos = (pos + n) % data.size();
            return Vidr_GetLastError(port) != VIDR_ERR_BUF_OVER && Vidr_GetLastError(port) != VIDR_ERR_NOERROR;
        }));
        QCOMPARE(int(Vidr_GetLastError(port)), error);
    }

    // A seek by time before the frames are counted goes by time stamp: the picture at that time at
    // once (the last one past the end), numbered as the index numbers it once that arrives.
    // A seek to a key frame reads on from that key frame: the containers that take the sought time
    // as a presentation time landed a whole group early when given the key's decode time.
    void sourceSeekLandsOnKey_data()
    {
        QTest::addColumn<QString>("container");
        QTest::newRow("mp4") << "mp4";
        QTest::newRow("mkv") << "mkv";
    }

    void sourceSeekLandsOnKey()
    {
        QFETCH(QString, container);
        const QString path = mkrecording(QStringLiteral("keyseek.%1").arg(container),
                                         {"--frames", QString::number(kFrames), "--gop", "10", "--bframes", "2"});
        QVERIFY(!path.isEmpty());
        const std::atomic<bool> bStop{false};
        vidr::InterruptFlags flags{&bStop, &bStop};
        unsigned nErr = 0;
        auto pSrc = vidr::openFileSource(QFile::encodeName(path).constData(), &flags, nullptr, &nErr);
        QVERIFY2(pSrc, qPrintable(QString::number(nErr)));
        // The key frames as the reader gives them; the seek needs nothing else of an index.
        vidr::FileIndex idx;
        mediakit::AvPacketPtr pkt = mediakit::makePacket();
        bool bReordered = false;
        for (int nIdx = 0; pSrc->read(pkt.get()) >= 0; av_packet_unref(pkt.get())) {
            if (pkt->stream_index != 0)
                continue;
            bReordered = bReordered || pkt->pts != pkt->dts;
            if (pkt->flags & AV_PKT_FLAG_KEY)
                idx.keys.push_back({nIdx, nIdx, pkt->pts, pkt->dts, pkt->pos, {0, 0}});
            ++nIdx;
        }
        QVERIFY(bReordered); // else decode and presentation times agree and nothing is shown
        QCOMPARE(int(idx.keys.size()), kFrames / 10);
        for (int k = static_cast<int>(idx.keys.size()) - 1; k >= 1; --k) {
            QCOMPARE(pSrc->seek(&idx, k), k * 10);
            int ret;
            while ((ret = pSrc->read(pkt.get())) >= 0 && pkt->stream_index != 0)
                av_packet_unref(pkt.get());
            QVERIFY(ret >= 0);
            QCOMPARE(pkt->pts, idx.keys[static_cast<size_t>(k)].nPts);
            av_packet_unref(pkt.get());
        }
    }

    void seekByTimeBeforeIndex_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<int>("bframes");
        QTest::newRow("mp4") << "mp4" << 0;
        QTest::newRow("mp4 with B-frames") << "mp4" << 2;
        QTest::newRow("mkv with B-frames") << "mkv" << 2;
    }

    void seekByTimeBeforeIndex()
    {
        QFETCH(QString, container);
        QFETCH(int, bframes);
        const QString path =
            mkrecording(QStringLiteral("bytime-%1.%2").arg(bframes).arg(container),
                        {"--frames", QString::number(kFrames), "--gop", "10", "--bframes", QString::number(bframes)});
        QVERIFY(!path.isEmpty());
        Seen s;
        vidr::Engine e(VIDR_MAX_PORT + 1);
        {
            std::lock_guard<std::recursive_mutex> g(e.callbacks().mutex);
            e.callbacks().pfnDisplay = CB_display;
            e.callbacks().pDisplayUser = &s;
        }
        e.holdIndex(true);
        QVERIFY(e.openFile(QFile::encodeName(path).constData()));
        QVERIFY(e.play(nullptr));
        QVERIFY(e.pause(true));
        const struct {
            int nMs;
            int nFrame;
        } aCases[] = {{1039, 25}, {1040, 26}, {520, 13}, {60000, kFrames - 1}, {40, 1}};
        for (const auto& c : aCases) {
            QVERIFY2(e.seekMs(c.nMs), qPrintable(QString::number(c.nMs)));
            QCOMPARE(int(e.currentFrame()), c.nFrame);
            std::lock_guard<std::mutex> lk(s.mutex);
            QCOMPARE(s.lastCode, c.nFrame);
        }
        QVERIFY(e.seekFraction(0.5)); // by the container's length until the frames are counted
        QCOMPARE(int(e.currentFrame()), kFrames / 2);
        QVERIFY(!e.waitIndex(0)); // all of it before the index
        e.holdIndex(false);
        QVERIFY(e.waitIndex(20000));
        QCOMPARE(int(e.currentFrame()), kFrames / 2);
        QCOMPARE(int(e.totalFrames()), kFrames);
        QVERIFY(e.stepBack());
        QCOMPARE(int(e.currentFrame()), kFrames / 2 - 1);
        std::lock_guard<std::mutex> lk(s.mutex);
        QCOMPARE(s.lastCode, kFrames / 2 - 1);
    }

    // A control call that took the port just before Vidr_FreePort runs once FreePort has returned:
    // it must neither open nor start anything, or callbacks would start on a freed port.
    void noCallsAfterFreePort()
    {
        const QString path = mkrecording("free-race.mp4", {"--frames", "10"});
        QVERIFY(!path.isEmpty());
        vidr::Engine e(VIDR_MAX_PORT + 1);
        QVERIFY(e.openFile(QFile::encodeName(path).constData()));
        e.shutdown(); // what Vidr_FreePort does before it returns
        QVERIFY(!e.openFile(QFile::encodeName(path).constData()));
        QVERIFY(!e.play(nullptr));
        QVERIFY(!e.setSyncGroup(0));
    }

    // Combinations a muxer takes but nothing can read back are refused, with a message.
    void mkrecordingRefusesUnreadable_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("avi h265") << QStringList{"--container", "avi", "--codec", "h265"};
        QTest::newRow("ts mjpeg") << QStringList{"--container", "ts", "--codec", "mjpeg"};
        QTest::newRow("header+ts mjpeg") << QStringList{"--container", "header+ts", "--codec", "mjpeg"};
        QTest::newRow("mp4 g711") << QStringList{"--container", "mp4", "--audio", "pcmu"};
    }

    void mkrecordingRefusesUnreadable()
    {
        QFETCH(QStringList, args);
        const QString path = m_dir.filePath(QStringLiteral("refused-%1").arg(QTest::currentDataTag()));
        QProcess p;
        p.start(RecordingToolPath(),
                QStringList{"--quiet", "--size", "160x120", "--frames", "5"} + args + QStringList{path});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY(p.exitCode() != 0);
        QVERIFY(p.readAllStandardError().contains("mkrecording: "));
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(TestVidrExact)
#include "tst_vidrexact.moc"
