// Clipwright read back: every container we write gets its range, its frames, its absolute time and
// time stamps that never go back; what may not be written is not written.
#include "Clipwright.h"
#include "CwJob.h"

#include "LibavPtr.h"
#include "MediaHeader.h"
#include "OwnContainer.h"
#include "RecordingTime.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

const int kFps = 25;
const int kFrameMs = 1000 / kFps;
const int kGopFrames = 25;              // a key frame every second
const int kFrames = 200;                // 8 s
const int64_t kStartMs = 1772359200000; // 2026-03-01 10:00:00 UTC

// The video frames of a recording as a reader sees them: their time stamps (ms from the first) in
// the order stored.
struct VideoTrack {
    bool bOpened = false;
    std::vector<int64_t> timesMs;
    int nWidth = 0;
};

VideoTrack ReadVideo(const QString& path)
{
    VideoTrack t;
    const std::string p = QFile::encodeName(path).toStdString();
    const std::vector<uint8_t> head = mediakit::ReadFileHead(p, 1 << 16);
    size_t skip = mediakit::HasMediaHeaderMagic(head.data(), head.size()) ? MK_MEDIAHEADER_SIZE : 0;
    mediakit::OwnGroup g;
    size_t used = 0;
    if (mediakit::IsOwnFileHeaderMagic(head.data() + skip, head.size() - skip)
        || mediakit::ParseOwnGroup(head.data() + skip, head.size() - skip, &g, &used, false)
            == mediakit::OwnParse::Ok) {
        mediakit::COwnReader r;
        if (!r.Open(p))
            return t;
        t.bOpened = true;
        while (r.ReadGroup(&g, false) == mediakit::COwnReader::Result::Group)
            if (g.groupType == mediakit::OWN_GROUP_VIDEO && g.MediaBlock()) {
                t.timesMs.push_back(g.relTimeMs);
                t.nWidth = g.width;
            }
        return t;
    }
    AVDictionary* opts = nullptr;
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
            const int64_t ts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
            // A raw stream has no time stamps: its frames follow each other at the frame rate.
            t.timesMs.push_back(ts == AV_NOPTS_VALUE ? int64_t(t.timesMs.size()) * kFrameMs
                                                     : av_rescale_q(ts, tb, AVRational{1, 1000}));
        }
        av_packet_unref(pkt.get());
    }
    return t;
}

std::string Bytes(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

int64_t AbsStart(const QString& path)
{
    mediakit::RecordingTimeRange r;
    return mediakit::GetRecordingTimeRange(Bytes(path), &r) ? r.startMs : -1;
}

// What a failed run must leave behind: nothing but what was there before.
QStringList FilesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

QString ExtensionOf(const QString& container)
{
    if (container == "ffmpeg-mp4")
        return "mp4";
    if (container == "header+ps" || container == "ps")
        return "ps";
    if (container == "header+ts" || container == "ts")
        return "ts";
    if (container == "header+own" || container == "own")
        return "own";
    return container;
}

} // namespace

class TestClipwright : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_strMp4; // the source for the checks that do not depend on the container

    // A generated recording of kFrames frames with its absolute start at kStartMs.
    QString Source(const QString& container, const QString& name = QString(), const QStringList& extra = {})
    {
        const QString path = m_dir.filePath((name.isEmpty() ? "src-" + QString(container).replace('+', '-') : name)
                                            + "." + ExtensionOf(container));
        if (QFileInfo::exists(path))
            return path;
        if (container == "ffmpeg-mp4") {
            // What another program writes: B-frames, sound, and the time only as creation_time.
            const QString seconds = QString::number(kFrames / kFps);
            if (!RunFfmpeg({"-f",
                            "lavfi",
                            "-i",
                            QString("testsrc2=size=320x240:rate=%1").arg(kFps),
                            "-f",
                            "lavfi",
                            "-i",
                            "sine=frequency=440:sample_rate=48000",
                            "-t",
                            seconds,
                            "-c:v",
                            "libx264",
                            "-bf",
                            "2",
                            "-g",
                            QString::number(kGopFrames),
                            "-keyint_min",
                            QString::number(kGopFrames),
                            "-sc_threshold",
                            "0",
                            "-c:a",
                            "aac",
                            "-metadata",
                            "creation_time=2026-03-01T10:00:00Z",
                            path}))
                qWarning() << "ffmpeg failed for" << path;
            return path;
        }
        QStringList opts{"--container", container,
                         "--frames",    QString::number(kFrames),
                         "--gop",       QString::number(kGopFrames),
                         "--start",     QString::number(kStartMs),
                         "--quiet"};
        opts += extra;
        QString err;
        if (!MakeWithTool(path, opts, &err))
            qWarning() << "mkrecording failed:" << err;
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_strMp4 = Source("mp4");
        QVERIFY(QFileInfo::exists(m_strMp4));
    }

    void clipRange_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<int>("beginMs");
        QTest::addColumn<int>("endMs");
        const QStringList containers{"mp4",       "mkv", "avi",        "ts",   "ps",        "header+ps",
                                     "header+ts", "own", "header+own", "h264", "ffmpeg-mp4"};
        for (const QString& c : containers) {
            QTest::newRow(qPrintable(c + " at a key frame")) << c << 2000 << 5000;
            QTest::newRow(qPrintable(c + " between key frames")) << c << 2480 << 5520;
            QTest::newRow(qPrintable(c + " to the end")) << c << 6200 << 60000;
        }
    }

    // The clip starts at the key frame at or before the begin, ends before the end (or with the
    // recording), keeps the container, and its absolute time is the source's plus that offset.
    void clipRange()
    {
        QFETCH(QString, container);
        QFETCH(int, beginMs);
        QFETCH(int, endMs);
        const QString src = Source(container);
        QVERIFY(QFileInfo::exists(src));
        const QByteArray before = QFile::encodeName(src);
        const qint64 srcSize = QFileInfo(src).size();
        const QString dst = m_dir.filePath("clip-" + QString(container).replace('+', '-') + "-"
                                           + QString::number(beginMs) + "." + ExtensionOf(container));
        const CLIPWRIGHT_HANDLE h = CLIPWRIGHT_CreateHandle();
        QVERIFY(h != 0);
        QCOMPARE(CLIPWRIGHT_Clip(h, before.constData(), uint32_t(beginMs), uint32_t(endMs), Bytes(dst).c_str()),
                 int(CLIPWRIGHT_OK));
        int percent = -1;
        QCOMPARE(CLIPWRIGHT_GetPercent(h, &percent), int(CLIPWRIGHT_OK));
        QCOMPARE(percent, 0); // nothing runs any more
        QCOMPARE(CLIPWRIGHT_DestroyHandle(h), int(CLIPWRIGHT_OK));

        const int keyMs = beginMs / (kGopFrames * kFrameMs) * (kGopFrames * kFrameMs);
        const int lastMs = std::min(endMs, kFrames * kFrameMs);
        const VideoTrack out = ReadVideo(dst);
        QVERIFY(out.bOpened);
        // With B-frames the last frames of the range need references shown after it: stream copy
        // keeps those (two at most here).
        const int nExpected = (lastMs - keyMs) / kFrameMs;
        const int nExtra = container == "ffmpeg-mp4" && endMs < kFrames * kFrameMs ? 2 : 0;
        QVERIFY2(int(out.timesMs.size()) >= nExpected && int(out.timesMs.size()) <= nExpected + nExtra,
                 qPrintable(QString("%1 frames, expected %2").arg(out.timesMs.size()).arg(nExpected)));
        for (size_t i = 1; i < out.timesMs.size(); ++i)
            QVERIFY2(out.timesMs[i] > out.timesMs[i - 1], qPrintable(QString("frame %1").arg(i)));
        QCOMPARE(QFileInfo(src).size(), srcSize);

        if (container == "h264") {
            // A raw stream keeps its time only in the file time (when it ended), which a reader
            // maps back through a length libavformat merely estimates from the bit rate; the clip
            // ends where the reader of the source puts the range's end.
            QCOMPARE(QFileInfo(dst).lastModified().toMSecsSinceEpoch(), AbsStart(src) + lastMs);
        } else {
            const int64_t abs = AbsStart(dst);
            QVERIFY2(abs == kStartMs + keyMs,
                     qPrintable(QString("absolute start %1, expected %2").arg(abs).arg(kStartMs + keyMs)));
        }
        // The container is kept: the media header and the own file header come through.
        const std::vector<uint8_t> head = mediakit::ReadFileHead(Bytes(dst), 64);
        QCOMPARE(mediakit::HasMediaHeaderMagic(head.data(), head.size()), container.startsWith("header+"));
        QVERIFY(!FilesIn(m_dir.path()).join(' ').contains(".part"));
    }

    void mergeFiles_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<int>("count");
        QTest::newRow("mp4 x3") << "mp4" << 3;
        QTest::newRow("mkv x2") << "mkv" << 2;
        QTest::newRow("ts x3") << "ts" << 3;
        QTest::newRow("header+ps x2") << "header+ps" << 2;
        QTest::newRow("own x3") << "own" << 3;
    }

    // A merge holds every frame of every input once, in order, on one clock that never goes back,
    // and starts at the first input's absolute time.
    void mergeFiles()
    {
        QFETCH(QString, container);
        QFETCH(int, count);
        const CLIPWRIGHT_HANDLE h = CLIPWRIGHT_CreateHandle();
        size_t nExpected = 0;
        for (int i = 0; i < count; ++i) {
            // Inputs of different lengths, so a seam in the wrong place shows in the count.
            const QString src =
                Source(container, QString("merge-%1-%2").arg(QString(container).replace('+', '-')).arg(i),
                       {"--frames", QString::number(50 + 25 * i)});
            nExpected += ReadVideo(src).timesMs.size();
            QCOMPARE(CLIPWRIGHT_AddToMergeList(h, Bytes(src).c_str(), 0, uint32_t((2 + i) * 1000)), int(CLIPWRIGHT_OK));
        }
        QCOMPARE(int(nExpected), 50 * count + 25 * count * (count - 1) / 2);
        const QString dst =
            m_dir.filePath("merged-" + QString(container).replace('+', '-') + "." + ExtensionOf(container));
        QCOMPARE(CLIPWRIGHT_MergeFileInList(h, Bytes(dst).c_str()), int(CLIPWRIGHT_OK));
        CLIPWRIGHT_DestroyHandle(h);
        const VideoTrack out = ReadVideo(dst);
        QCOMPARE(out.timesMs.size(), nExpected);
        for (size_t i = 1; i < out.timesMs.size(); ++i)
            QVERIFY2(out.timesMs[i] > out.timesMs[i - 1], qPrintable(QString("frame %1").arg(i)));
        // No gap either: the inputs follow each other frame by frame.
        QVERIFY(out.timesMs.back() - out.timesMs.front() <= int64_t(nExpected) * kFrameMs);
        QCOMPARE(AbsStart(dst), kStartMs);
    }

    // Files that cannot be joined are refused when listed, and the list keeps what it had.
    void mergeRefusesMismatch_data()
    {
        QTest::addColumn<QString>("firstContainer");
        QTest::addColumn<QString>("secondContainer");
        QTest::addColumn<QStringList>("secondOptions");
        QTest::newRow("picture size") << "mp4"
                                      << "mp4" << QStringList{"--size", "352x288"};
        QTest::newRow("codec") << "mkv"
                               << "mkv" << QStringList{"--codec", "mpeg4"};
        QTest::newRow("container") << "mp4"
                                   << "mkv" << QStringList{};
        QTest::newRow("with sound") << "ts"
                                    << "ts" << QStringList{"--audio", "aac"};
        QTest::newRow("own picture size") << "own"
                                          << "own" << QStringList{"--size", "352x288"};
    }

    void mergeRefusesMismatch()
    {
        QFETCH(QString, firstContainer);
        QFETCH(QString, secondContainer);
        QFETCH(QStringList, secondOptions);
        const QString a = Source(firstContainer);
        const QString b =
            Source(secondContainer, "odd-" + QString(QTest::currentDataTag()).replace(' ', '-'), secondOptions);
        const CLIPWRIGHT_HANDLE h = CLIPWRIGHT_CreateHandle();
        QCOMPARE(CLIPWRIGHT_AddToMergeList(h, Bytes(a).c_str(), 0, 8000), int(CLIPWRIGHT_OK));
        QCOMPARE(CLIPWRIGHT_AddToMergeList(h, Bytes(b).c_str(), 0, 8000), int(CLIPWRIGHT_E_MISMATCH));
        QCOMPARE(CLIPWRIGHT_AddToMergeList(h, Bytes(a).c_str(), 0, 8000), int(CLIPWRIGHT_OK));
        const QString dst = m_dir.filePath("mismatch." + ExtensionOf(firstContainer));
        QCOMPARE(CLIPWRIGHT_MergeFileInList(h, Bytes(dst).c_str()), int(CLIPWRIGHT_OK));
        QCOMPARE(int(ReadVideo(dst).timesMs.size()), 2 * kFrames);
        // Emptied, the list starts afresh and takes the other kind.
        QCOMPARE(CLIPWRIGHT_ClearMergeList(h), int(CLIPWRIGHT_OK));
        QCOMPARE(CLIPWRIGHT_MergeFileInList(h, Bytes(dst).c_str()), int(CLIPWRIGHT_E_EMPTY));
        QCOMPARE(CLIPWRIGHT_AddToMergeList(h, Bytes(b).c_str(), 0, 8000), int(CLIPWRIGHT_OK));
        CLIPWRIGHT_DestroyHandle(h);
        QFile::remove(dst);
    }

    void badInput_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("beginMs");
        QTest::addColumn<int>("endMs");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<int>("result");
        QTest::newRow("missing source") << "missing.mp4" << 0 << 2000 << "out.mp4" << int(CLIPWRIGHT_E_OPEN);
        QTest::newRow("not a recording") << "text.mp4" << 0 << 2000 << "out.mp4" << int(CLIPWRIGHT_E_OPEN);
        QTest::newRow("encrypted source") << "enc.mp4" << 0 << 2000 << "out.mp4" << int(CLIPWRIGHT_E_ENCRYPTED);
        QTest::newRow("destination is the source") << "SRC" << 0 << 2000 << "SRC" << int(CLIPWRIGHT_E_SAME_FILE);
        QTest::newRow("the source by another name")
            << "SRC" << 0 << 2000 << "sub/../SRC" << int(CLIPWRIGHT_E_SAME_FILE);
        QTest::newRow("the source through a link") << "SRC" << 0 << 2000 << "link.mp4" << int(CLIPWRIGHT_E_SAME_FILE);
        QTest::newRow("destination is a folder") << "SRC" << 0 << 2000 << "sub" << int(CLIPWRIGHT_E_OUTPUT);
        QTest::newRow("folder of the destination missing")
            << "SRC" << 0 << 2000 << "nowhere/out.mp4" << int(CLIPWRIGHT_E_OUTPUT);
        QTest::newRow("destination folder read-only")
            << "SRC" << 0 << 2000 << "locked/out.mp4" << int(CLIPWRIGHT_E_OUTPUT);
        QTest::newRow("zero length") << "SRC" << 3000 << 3000 << "out.mp4" << int(CLIPWRIGHT_E_RANGE);
        QTest::newRow("end before begin") << "SRC" << 3000 << 1000 << "out.mp4" << int(CLIPWRIGHT_E_RANGE);
        QTest::newRow("begin past the end") << "SRC" << 9000 << 12000 << "out.mp4" << int(CLIPWRIGHT_E_RANGE);
    }

    // Refused before anything is written: no destination, no temporary file, the source untouched.
    void badInput()
    {
        QFETCH(QString, source);
        QFETCH(int, beginMs);
        QFETCH(int, endMs);
        QFETCH(QString, destination);
        QFETCH(int, result);
        QTemporaryDir dir;
        const QString src = dir.filePath("SRC");
        QVERIFY(QFile::copy(m_strMp4, src));
        QVERIFY(QDir(dir.path()).mkpath("sub"));
        QVERIFY(QDir(dir.path()).mkpath("locked"));
        QVERIFY(QFile::setPermissions(dir.filePath("locked"), QFile::ReadOwner | QFile::ExeOwner));
        QVERIFY(QFile::link(src, dir.filePath("link.mp4")));
        QVERIFY(MakeWithTool(dir.filePath("enc.mp4"), {"--frames", "50", "--key", "secret", "--quiet"}));
        QFile text(dir.filePath("text.mp4"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a recording at all\n");
        text.close();
        const QStringList before = FilesIn(dir.path());
        const QByteArray srcBytes = QFile::encodeName(dir.filePath(source));
        const CLIPWRIGHT_HANDLE h = CLIPWRIGHT_CreateHandle();
        const int r = CLIPWRIGHT_Clip(h, srcBytes.constData(), uint32_t(beginMs), uint32_t(endMs),
                                      Bytes(dir.filePath(destination)).c_str());
        CLIPWRIGHT_DestroyHandle(h);
        QFile::setPermissions(dir.filePath("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (::geteuid() == 0 && QString(QTest::currentDataTag()).contains("read-only"))
            QSKIP("root writes into read-only folders");
        QCOMPARE(r, result);
        QCOMPARE(FilesIn(dir.path()), before);
        QVERIFY(QDir(dir.filePath("locked")).isEmpty());
        QCOMPARE(QFileInfo(src).size(), QFileInfo(m_strMp4).size());
    }

    // A listed file that is rewritten before the merge is looked at again, both when listed anew
    // and by the merge itself, however often it was probed before.
    void fileChangedAfterListing_data()
    {
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<int>("result");
        QTest::newRow("another picture size") << "ODD" << int(CLIPWRIGHT_E_MISMATCH);
        QTest::newRow("no recording any more") << "TEXT" << int(CLIPWRIGHT_E_OPEN);
    }

    void fileChangedAfterListing()
    {
        QFETCH(QString, replacement);
        QFETCH(int, result);
        QTemporaryDir dir;
        const QString listed = dir.filePath("listed.mp4");
        QVERIFY(QFile::copy(m_strMp4, listed));
        QByteArray bytes = "not a recording at all\n";
        if (replacement == "ODD") {
            QFile odd(Source("mp4", "odd-size", {"--size", "352x288"}));
            QVERIFY(odd.open(QIODevice::ReadOnly));
            bytes = odd.readAll();
        }
        const CLIPWRIGHT_HANDLE h = CLIPWRIGHT_CreateHandle();
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(CLIPWRIGHT_ClearMergeList(h), int(CLIPWRIGHT_OK));
            QCOMPARE(CLIPWRIGHT_AddToMergeList(h, Bytes(m_strMp4).c_str(), 0, 8000), int(CLIPWRIGHT_OK));
            QCOMPARE(CLIPWRIGHT_AddToMergeList(h, Bytes(listed).c_str(), 0, 8000), int(CLIPWRIGHT_OK));
        }
        // Rewritten in place: the same file, other contents.
        QFile f(listed);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), qint64(bytes.size()));
        f.close();
        const QString dst = dir.filePath("merged.mp4");
        QCOMPARE(CLIPWRIGHT_MergeFileInList(h, Bytes(dst).c_str()), result);
        QVERIFY(!QFileInfo::exists(dst));
        QCOMPARE(CLIPWRIGHT_AddToMergeList(h, Bytes(listed).c_str(), 0, 8000), result);
        CLIPWRIGHT_DestroyHandle(h);
    }

    // A destination that exists and is not an input is replaced only by a complete file; a failed
    // run leaves the old one as it was.
    void failedRunKeepsExistingDestination()
    {
        const QString dst = m_dir.filePath("existing.mp4");
        QFile f(dst);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old contents");
        f.close();
        const CLIPWRIGHT_HANDLE h = CLIPWRIGHT_CreateHandle();
        QCOMPARE(CLIPWRIGHT_Clip(h, Bytes(m_strMp4).c_str(), 9000, 12000, Bytes(dst).c_str()), int(CLIPWRIGHT_E_RANGE));
        QCOMPARE(QFileInfo(dst).size(), qint64(12));
        QCOMPARE(CLIPWRIGHT_Clip(h, Bytes(m_strMp4).c_str(), 1000, 3000, Bytes(dst).c_str()), int(CLIPWRIGHT_OK));
        QCOMPARE(int(ReadVideo(dst).timesMs.size()), 50);
        CLIPWRIGHT_DestroyHandle(h);
    }

    // Stopped part way, a run reports it and leaves neither the destination nor a temporary file.
    void stopMidRun_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<bool>("merge");
        QTest::newRow("clip mp4") << "mp4" << false;
        QTest::newRow("clip header+ps") << "header+ps" << false;
        QTest::newRow("clip own") << "own" << false;
        QTest::newRow("merge ts") << "ts" << true;
    }

    void stopMidRun()
    {
        QFETCH(QString, container);
        QFETCH(bool, merge);
        const QString src = Source(container);
        std::vector<clipwright::Segment> segs(merge ? 2 : 1);
        for (auto& s : segs) {
            s.path = Bytes(src);
            s.nBeginMs = merge ? 0 : 1000;
            s.nEndMs = merge ? -1 : 7000;
        }
        const QString dst = m_dir.filePath("stopped." + ExtensionOf(container));
        const QStringList before = FilesIn(m_dir.path());
        clipwright::RunState state;
        int nSeen = 0;
        state.onProgress = [&](int percent) {
            ++nSeen;
            if (percent >= 30)
                state.bStop = true;
        };
        QCOMPARE(clipwright::RunJob(segs, Bytes(dst), state), int(CLIPWRIGHT_E_STOPPED));
        QVERIFY(nSeen > 0);
        QVERIFY(!QFileInfo::exists(dst));
        QCOMPARE(FilesIn(m_dir.path()), before);
    }

    // Stop and the percent come from another thread while the run blocks its own; destroying the
    // handle then waits for the run to end.
    void stopFromAnotherThread()
    {
        const CLIPWRIGHT_HANDLE h = CLIPWRIGHT_CreateHandle();
        const QString src = Source("mkv", "long", {"--frames", "3000", "--size", "640x360"});
        const QString dst = m_dir.filePath("threaded.mkv");
        std::atomic<int> result{-1};
        std::thread run([&] { result = CLIPWRIGHT_Clip(h, Bytes(src).c_str(), 0, 120000, Bytes(dst).c_str()); });
        int percent = 0;
        // Either the run is seen under way and stopped, or it finished first; both must be clean.
        while (result.load() < 0 && CLIPWRIGHT_GetPercent(h, &percent) == CLIPWRIGHT_OK && percent == 0)
            std::this_thread::yield();
        QCOMPARE(CLIPWRIGHT_Stop(h), int(CLIPWRIGHT_OK));
        run.join();
        QVERIFY(result == CLIPWRIGHT_E_STOPPED || result == CLIPWRIGHT_OK);
        QCOMPARE(QFileInfo::exists(dst), result == CLIPWRIGHT_OK);
        QCOMPARE(CLIPWRIGHT_DestroyHandle(h), int(CLIPWRIGHT_OK));
        QFile::remove(dst);
    }

    // A handle that was never made or has been destroyed fails every call cleanly.
    void handleTable()
    {
        int percent = 7;
        const CLIPWRIGHT_HANDLE h = CLIPWRIGHT_CreateHandle();
        QVERIFY(h != 0);
        QCOMPARE(CLIPWRIGHT_GetPercent(h, &percent), int(CLIPWRIGHT_OK));
        QCOMPARE(percent, 0);
        QCOMPARE(CLIPWRIGHT_GetPercent(h, nullptr), int(CLIPWRIGHT_E_PARAM));
        QCOMPARE(CLIPWRIGHT_Stop(h), int(CLIPWRIGHT_OK));
        const CLIPWRIGHT_HANDLE other = CLIPWRIGHT_CreateHandle();
        QVERIFY(other != h);
        QCOMPARE(CLIPWRIGHT_DestroyHandle(h), int(CLIPWRIGHT_OK));
        const QByteArray src = QFile::encodeName(m_strMp4);
        const QByteArray dst = QFile::encodeName(m_dir.filePath("never.mp4"));
        for (CLIPWRIGHT_HANDLE bad : {h, CLIPWRIGHT_HANDLE(0), CLIPWRIGHT_HANDLE(0xdeadbeef)}) {
            QCOMPARE(CLIPWRIGHT_Clip(bad, src.constData(), 0, 1000, dst.constData()), int(CLIPWRIGHT_E_HANDLE));
            QCOMPARE(CLIPWRIGHT_GetPercent(bad, &percent), int(CLIPWRIGHT_E_HANDLE));
            QCOMPARE(CLIPWRIGHT_Stop(bad), int(CLIPWRIGHT_E_HANDLE));
            QCOMPARE(CLIPWRIGHT_AddToMergeList(bad, src.constData(), 0, 1000), int(CLIPWRIGHT_E_HANDLE));
            QCOMPARE(CLIPWRIGHT_ClearMergeList(bad), int(CLIPWRIGHT_E_HANDLE));
            QCOMPARE(CLIPWRIGHT_MergeFileInList(bad, dst.constData()), int(CLIPWRIGHT_E_HANDLE));
            QCOMPARE(CLIPWRIGHT_DestroyHandle(bad), int(CLIPWRIGHT_E_HANDLE));
        }
        QCOMPARE(CLIPWRIGHT_Clip(other, nullptr, 0, 1000, dst.constData()), int(CLIPWRIGHT_E_PARAM));
        QCOMPARE(CLIPWRIGHT_Clip(other, src.constData(), 0, 1000, ""), int(CLIPWRIGHT_E_PARAM));
        QCOMPARE(CLIPWRIGHT_DestroyHandle(other), int(CLIPWRIGHT_OK));
        QVERIFY(!QFileInfo::exists(m_dir.filePath("never.mp4")));
    }
};

QTEST_GUILESS_MAIN(TestClipwright)
#include "tst_clipwright.moc"
