// CPlayHelper's helpers that read recordings: playability, encryption, container and codecs,
// absolute time ranges and the synchronised period of several recordings.
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "CPlayHelper.h"
#include "LibavLog.h"
#include "MediaKit.h"
#include "TestSupport.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

extern "C" {
#include <libavutil/log.h>
}

namespace {

// The messages of one logging category while one lives.
class CategoryLines {
public:
    // Only the pointer to the category name is kept, so the string must outlive the object.
    // s_pThis is set before the handler is installed, so take finds this object from the first
    // message on.
    explicit CategoryLines(const char* sCategory) : m_sCategory(sCategory)
    {
        s_pThis = this;
        // The handler that was there before is kept so the destructor can put it back; take never
        // forwards to it, so every message is swallowed while this object lives.
        m_prev = qInstallMessageHandler(&CategoryLines::take);
    }
    // The old handler is put back before s_pThis is cleared, so take is no longer installed by the
    // time the pointer becomes null.
    ~CategoryLines()
    {
        qInstallMessageHandler(m_prev);
        s_pThis = nullptr;
    }
    // Returns a copy taken under the lock, because take may append from another thread at the same
    // moment, as the av_log call made on a second thread does.
    QStringList lines() const
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        return m_lines;
    }

private:
    // Keeps a message only when its category name is exactly the watched one (strcmp); messages
    // with no category or another category are dropped. s_pThis is read once into p, so the check
    // and the append use the same object.
    static void take(QtMsgType, const QMessageLogContext& ctx, const QString& msg)
    {
        CategoryLines* p = s_pThis;
        if (!p || !ctx.category || std::strcmp(ctx.category, p->m_sCategory) != 0)
            return;
        std::lock_guard<std::mutex> lk(p->m_mutex);
        p->m_lines << msg;
    }
    // Static because a Qt message handler is a plain function that gets no user pointer, so only
    // one CategoryLines can collect at a time.
    static CategoryLines* s_pThis;
    const char* m_sCategory;
    QtMessageHandler m_prev = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_lines;
};
CategoryLines* CategoryLines::s_pThis = nullptr;

// Turns a calendar time into Unix milliseconds, so ranges can be compared and subtracted as plain
// numbers.
int64_t msOf(const VIDR_SYSTEM_TIME& t)
{
    return mediakit::CalendarToUnixMs(t);
}

// The parse result is ignored, so ms starts at 0 and the function relies on the literals below
// being valid.
int64_t iso(const char* text)
{
    int64_t ms = 0;
    mediakit::ParseIsoTime(text, &ms);
    return ms;
}

} // namespace

class TestPlayHelperMedia : public QObject {
    Q_OBJECT

private:
    // Every recording is written here, and the whole directory is removed when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    int m_nRec = 0;

    // Empty args: a text file; "missing": a path that does not exist.
    QString make(const QStringList& args)
    {
        // The counter gives each call a new name (file1, file2, ...), so rows never overwrite one
        // another's files.
        const QString path = m_dir.filePath(QStringLiteral("file%1").arg(++m_nRec));
        // "missing" returns a fresh path without creating anything.
        if (args == QStringList{"missing"})
            return path;
        // "empty" creates a zero-byte file; empty args create the same file plus one line of plain
        // text.
        if (args.isEmpty() || args == QStringList{"empty"}) {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            if (args.isEmpty())
                f.write("just some words in a text file, nothing to play here\n");
            return path;
        }
        // The 30 frames make the 1200 ms that the rows expect, 40 ms a frame, which is also the
        // tolerance timeRange allows. An empty return marks a tool failure, which callers catch
        // with QVERIFY(!path.isEmpty()).
        const QStringList options = QStringList{"--size", "160x120", "--frames", "30", "--gop", "10"} + args;
        return MakeWithTool(path, options) ? path : QString();
    }

private slots:
    // Every make call writes under m_dir, so an unusable directory stops the run here and not as
    // confusing failures later.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Every readable local recording has a range, from the first source it carries; a file with no
    // time of its own gets one from its modification time.
    void timeRange_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<qint64>("mtime"); // set after writing (0: leave)
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<int>("slack"); // ms the start may lie after the expected one
        // s is the start the tool is given; m is the modification time set on files that carry no
        // time of their own.
        const qint64 s = iso("2024-03-01 10:00:00");
        const qint64 m = iso("2023-07-15 18:30:00");
        QTest::newRow("own container") << QStringList{"--container", "own", "--start", "2024-03-01 10:00:00"}
                                       << qint64(0) << true << s << s + 1200 << 0;
        QTest::newRow("header+own, encrypted")
            << QStringList{"--container", "header+own", "--key", "k", "--start", "2024-03-01 10:00:00"} << qint64(0)
            << true << s << s + 1200 << 0;
        QTest::newRow("header+ps descriptor")
            << QStringList{"--container", "header+ps", "--start", "2024-03-01 10:00:00", "--no-mtime"} << qint64(0)
            << true << s << s + 1200 << 0;
        QTest::newRow("ts descriptor") << QStringList{"--container", "ts", "--start", "2024-03-01 10:00:00",
                                                      "--no-mtime"}
                                       << qint64(0) << true << s << s + 1200 << 0;
        QTest::newRow("mp4 creation time")
            << QStringList{"--container", "mp4", "--start", "2024-03-01 10:00:00", "--no-mtime"} << qint64(0) << true
            << s << s + 1200 << 0;
        // With no time of its own, the range is expected to end at the modification time and start
        // one duration (1200 ms) earlier.
        QTest::newRow("mkv, no time of its own")
            << QStringList{"--container", "mkv", "--no-mtime"} << m << true << m - 1200 << m << 0;
        // A slack of 1200 lets the start lie anywhere from m - 1240 to m + 40, so a range shrunk
        // to nothing still passes.
        QTest::newRow("raw h264, no time of its own")
            << QStringList{"--container", "h264", "--no-mtime"} << m << true << m - 1200 << m << 1200;
        // Rows with ok false return right after the call, so their start, end and slack are never
        // read.
        QTest::newRow("text file") << QStringList{} << qint64(0) << false << qint64(0) << qint64(0) << 0;
        QTest::newRow("empty file") << QStringList{"empty"} << qint64(0) << false << qint64(0) << qint64(0) << 0;
        QTest::newRow("missing") << QStringList{"missing"} << qint64(0) << false << qint64(0) << qint64(0) << 0;
    }

    void timeRange()
    {
        QFETCH(QStringList, args);
        QFETCH(qint64, mtime);
        QFETCH(bool, ok);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(int, slack);
        const QString path = make(args);
        QVERIFY(!path.isEmpty());
        // The time is set after make has written the file, since writing would move it again; 0
        // leaves whatever time writing gave.
        if (mtime) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::fromMSecsSinceEpoch(mtime, Qt::UTC), QFileDevice::FileModificationTime));
        }
        // Zero-initialised so the test reads only what the call writes.
        FILE_INFO_SYNC r{};
        QCOMPARE(CPlayHelper::GetFileGlobalTimeRange(path, &r), ok);
        if (!ok)
            return;
        // A raw stream has no duration libavformat knows without reading it all: its range may be
        // shorter, but it ends at the file's modification time.
        const int64_t d = msOf(r.stStartTime) - start;
        QVERIFY2(d >= -40 && d <= 40 + slack, qPrintable(QString::number(d)));
        QVERIFY(msOf(r.stStartTime) <= msOf(r.stEndTime));
        // The end must be within one 40 ms frame of the expected end in either direction.
        QVERIFY2(std::llabs(msOf(r.stEndTime) - end) <= 40, qPrintable(QString::number(msOf(r.stEndTime) - end)));
    }

    // The synchronised period spans every recording: it begins with the earliest start and ends
    // with the latest end, also for recordings of different days.
    void synchronizeFiles()
    {
        // Three containers over two days, handed over out of order (c, b, a) to show that the
        // result does not depend on order.
        const QString a = make({"--container", "own", "--start", "2024-03-01 10:00:00"});
        const QString b = make({"--container", "mp4", "--start", "2024-03-02 09:00:00", "--no-mtime"});
        const QString c = make({"--container", "header+ps", "--start", "2024-03-01 10:00:30", "--no-mtime"});
        const QString text = make({});
        QVERIFY(!a.isEmpty() && !b.isEmpty() && !c.isEmpty());
        FILE_INFO_SYNC rangeA{}, rangeB{};
        std::vector<FILE_INFO_SYNC> ranges;
        // ranges follows the input order: index 0 is c, 1 is b and 2 is a. rangeA takes the
        // earliest start (a, 10:00:00) and rangeB the latest end (b).
        QVERIFY(CPlayHelper::IsSynchronizeFiles({c, b, a}, &rangeA, &rangeB, ranges));
        QCOMPARE(int(ranges.size()), 3);
        QCOMPARE(msOf(ranges[0].stStartTime), iso("2024-03-01 10:00:30"));
        QCOMPARE(msOf(ranges[1].stStartTime), iso("2024-03-02 09:00:00"));
        QCOMPARE(msOf(ranges[2].stStartTime), iso("2024-03-01 10:00:00"));
        QCOMPARE(msOf(rangeA.stStartTime), iso("2024-03-01 10:00:00"));
        // b starts at 09:00:00 and lasts 30 frames of 40 ms each, so the period ends at
        // 09:00:01.200.
        QCOMPARE(msOf(rangeB.stEndTime), iso("2024-03-02 09:00:01.200"));

        // One path without a range: false, and nothing is changed.
        FILE_INFO_SYNC keepA = rangeA, keepB = rangeB;
        // The text file has no range, so the call fails; ranges still holding 3 entries shows that
        // a failed call does not touch the vector.
        QVERIFY(!CPlayHelper::IsSynchronizeFiles({a, text}, &rangeA, &rangeB, ranges));
        QCOMPARE(int(ranges.size()), 3);
        QCOMPARE(msOf(rangeA.stStartTime), msOf(keepA.stStartTime));
        QCOMPARE(msOf(rangeB.stEndTime), msOf(keepB.stEndTime));
        QVERIFY(!CPlayHelper::IsSynchronizeFiles({}, &rangeA, &rangeB, ranges));

        // With a single recording, the period is exactly that recording's own range.
        std::vector<FILE_INFO_SYNC> one;
        QVERIFY(CPlayHelper::IsSynchronizeFiles({b}, &rangeA, &rangeB, one));
        QCOMPARE(msOf(rangeA.stStartTime), msOf(one[0].stStartTime));
        QCOMPARE(msOf(rangeB.stEndTime), msOf(one[0].stEndTime));
    }

    void fileChecks_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("playable");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<int>("sysfmt");
        QTest::addColumn<int>("video");
        QTest::addColumn<int>("audio");
        QTest::newRow("own h265") << QStringList{"--container", "own", "--codec", "h265"} << true << true << false << 1
                                  << 5 << 0;
        QTest::newRow("own encrypted g711a") << QStringList{"--container", "own", "--key", "abc", "--audio", "pcma"}
                                             << true << true << true << 1 << 256 << 0x7111;
        QTest::newRow("header+ps h264 g711u") << QStringList{"--container", "header+ps", "--audio", "pcmu"} << true
                                              << true << false << 2 << 256 << 0x7110;
        QTest::newRow("ps mjpeg") << QStringList{"--container", "ps", "--codec", "mjpeg"} << true << true << false << 2
                                  << 4 << 0;
        QTest::newRow("ts h264 aac") << QStringList{"--container", "ts", "--audio", "aac"} << true << true << false << 3
                                     << 256 << 0x2001;
        QTest::newRow("mp4 mpeg4") << QStringList{"--container", "mp4", "--codec", "mpeg4"} << true << true << false
                                   << 5 << 3 << 0;
        QTest::newRow("mp4 encrypted") << QStringList{"--container", "mp4", "--key", "abc"} << true << true << true << 5
                                       << 256 << 0;
        QTest::newRow("text file") << QStringList{} << false << false << false << 0 << 0 << 0;
        QTest::newRow("missing") << QStringList{"missing"} << false << false << false << 0 << 0 << 0;
    }

    void fileChecks()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, playable);
        QFETCH(bool, readable);
        QFETCH(bool, encrypted);
        QFETCH(int, sysfmt);
        QFETCH(int, video);
        QFETCH(int, audio);
        const QString path = make(args);
        QVERIFY(!path.isEmpty());
        QCOMPARE(CPlayHelper::CheckFile(path), playable);
        // bEnc starts as the opposite of the expected answer, so the comparison passes only if
        // IsEncryption really writes it.
        bool bEnc = !encrypted;
        QCOMPARE(CPlayHelper::IsEncryption(path, &bEnc), readable);
        if (readable)
            QCOMPARE(bEnc, encrypted);
        _FA_FILE_INFO_ info;
        // A value no real format uses, to show that a failed AnalyzeFileInfo leaves the struct
        // alone.
        info.nSystemFormat = -7;
        QCOMPARE(CPlayHelper::AnalyzeFileInfo(path, &info), readable);
        if (!readable) {
            QCOMPARE(info.nSystemFormat, -7); // unchanged on failure
            return;
        }
        QCOMPARE(info.nSystemFormat, sysfmt);
        QCOMPARE(info.nVideoCodec, video);
        QCOMPARE(info.nAudioCodec, audio);
    }

    // FFmpeg's level is the program's alone: the helpers that open recordings, busy on two threads at
    // once (the playlist worker reads codecs while a window asks for a time range), never change it,
    // not even for a moment, and so never leave it changed.
    void probesKeepTheLibavLevel()
    {
        const QString mp4 = make({"--container", "mp4", "--start", "2024-03-01 10:00:00", "--no-mtime"});
        const QString mkv = make({"--container", "mkv"});
        const QString text = make({});
        QVERIFY(!mp4.isEmpty() && !mkv.isEmpty());
        const int nLevel = av_log_get_level();
        // One step above WARNING, so any change made by the helpers, even a brief one, shows up as
        // a different value.
        const int nSet = AV_LOG_WARNING + 1; // a level nothing else would set
        av_log_set_level(nSet);
        // Counts the workers still running; the main thread watches the level only while this is
        // above zero.
        std::atomic<int> nRunning{2};
        // Alternates a readable mp4 with the text file, so both the success path and the failure
        // path run alongside the other thread.
        auto codecs = std::thread([&] {
            for (int i = 0; i < 30; ++i) {
                _FA_FILE_INFO_ info;
                CPlayHelper::AnalyzeFileInfo(i % 2 ? mp4 : text, &info);
                bool bEnc = false;
                CPlayHelper::IsEncryption(mkv, &bEnc);
            }
            --nRunning;
        });
        auto ranges = std::thread([&] {
            for (int i = 0; i < 30; ++i) {
                FILE_INFO_SYNC r{};
                CPlayHelper::GetFileGlobalTimeRange(i % 2 ? mp4 : mkv, &r);
            }
            --nRunning;
        });
        // Polls the global level as fast as it can while either worker runs, and stops at the
        // first value that differs, keeping it in nOther.
        int nOther = nSet;
        while (nRunning.load() > 0 && nOther == nSet)
            nOther = av_log_get_level();
        codecs.join();
        ranges.join();
        const int nAfter = av_log_get_level();
        // The saved level is restored before the QCOMPAREs, because a failing QCOMPARE returns at
        // once and would otherwise leave the level changed for later tests.
        av_log_set_level(nLevel);
        QCOMPARE(nOther, nSet);
        QCOMPARE(nAfter, nSet);
    }

    // A program's FFmpeg lines are debug lines of ostrana.ffmpeg: none at all, and FFmpeg not even
    // asked to make them, unless that category's debug lines are asked for; then each line whole
    // (FFmpeg may write one in parts), with its level, down to FFmpeg's information lines.
    void libavLinesGoToTheirCategory()
    {
        // The guard resets the filter rules, the callback and the level even when a QCOMPARE
        // returns early, so later tests see FFmpeg's defaults.
        const auto restore = qScopeGuard([] {
            QLoggingCategory::setFilterRules(QString());
            av_log_set_callback(av_log_default_callback);
            av_log_set_level(AV_LOG_INFO);
        });
        const QString text = make({});
        {
            // This collector is destroyed at the end of the block, before the second one is built,
            // since only one can be active at a time.
            CategoryLines seen("ostrana.ffmpeg");
            InstallLibavLog();
            // With the category's debug lines off, InstallLibavLog is expected to silence FFmpeg
            // entirely, so it never even produces messages.
            QCOMPARE(av_log_get_level(), AV_LOG_QUIET);
            av_log(nullptr, AV_LOG_ERROR, "an error nobody asked for\n");
            _FA_FILE_INFO_ info;
            // A failing probe would normally give FFmpeg something to say; with the level at
            // QUIET, nothing may reach the category.
            QVERIFY(!CPlayHelper::AnalyzeFileInfo(text, &info));
            QVERIFY2(seen.lines().isEmpty(), qPrintable(seen.lines().join('\n')));
        }
        // InstallLibavLog is called again after the rule is set, and the level it picks then is
        // expected to be INFO.
        QLoggingCategory::setFilterRules(QStringLiteral("ostrana.ffmpeg.debug=true"));
        CategoryLines seen("ostrana.ffmpeg");
        InstallLibavLog();
        QCOMPARE(av_log_get_level(), AV_LOG_INFO);
        // These two calls must come out as one line, "warning: written in two parts", with the
        // line joined only once the newline arrives.
        av_log(nullptr, AV_LOG_WARNING, "written in ");
        av_log(nullptr, AV_LOG_WARNING, "two parts\n");
        // The thread is joined before the lines are read; its line reaches take from another
        // thread, which the collector's lock covers.
        std::thread([] { av_log(nullptr, AV_LOG_ERROR, "from another thread\n"); }).join();
        av_log(nullptr, AV_LOG_INFO, "for information\n");
        // VERBOSE is below INFO, so this line must not appear in the list below.
        av_log(nullptr, AV_LOG_VERBOSE, "too detailed\n");
        // Each line is expected as "level: text" without the trailing newline, in the order it was
        // logged.
        QCOMPARE(seen.lines(),
                 (QStringList{"warning: written in two parts", "error: from another thread", "info: for information"}));
    }
};

// A GUI-less application suffices because nothing here paints; the .moc include that follows
// supplies the Q_OBJECT code for the class declared in this .cpp.
QTEST_GUILESS_MAIN(TestPlayHelperMedia)
#include "tst_playhelpermedia.moc"
