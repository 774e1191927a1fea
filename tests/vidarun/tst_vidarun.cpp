// Playback engine tests over recordings generated at test time with the ffmpeg command.
// The oracle for pictures is ffmpeg's own straight decode (framemd5 of each frame).
#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>
#include <QWidget>
#include <QtEndian>
#include <QtTest>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "TestPort.h"
#include "TestSupport.h"
#include "Vidarun.h"
#include "VidrClock.h"
#include "VidrEngine.h"
#include "VidrFrameStore.h"
#include "VidrSound.h"
#include "VidrTestKit.h"
#include "WinGdi.h"

namespace {

using namespace vidrtest;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kSweepStride = 21;
#else
constexpr int kSweepStride = 7;
#endif

struct Fixture {
    QString path;
    QStringList md5; // per frame, presentation order
};

// What the callbacks of a port saw; guarded by mutex.
struct Seen {
    std::mutex mutex;
    std::vector<int> decoded;
    QMap<int, QString> decodedMd5;
    std::vector<int> displayed;
    QStringList displayedMd5;
    QString lastDisplayMd5;
    QByteArray lastYv12;
    int width = 0, height = 0;
    std::atomic<int> fileEnd{0};
    std::atomic<int> fileRef{0};
    std::atomic<int> inside{0};
    std::atomic<int> calls{0};
    std::atomic<int> draws{0};
};

void CALLBACK_display(VIDR_DISPLAY_INFO* info)
{
    auto* s = static_cast<Seen*>(info->pUser);
    s->inside++;
    s->calls++;
    {
        std::lock_guard<std::mutex> lk(s->mutex);
        s->lastDisplayMd5 = md5OfYv12(info->pBuf, info->nWidth, info->nHeight);
        s->displayedMd5.append(s->lastDisplayMd5);
        s->lastYv12 = QByteArray(info->pBuf, info->nBufLen);
        s->width = info->nWidth;
        s->height = info->nHeight;
        s->displayed.push_back(static_cast<int>(Vidr_GetCurrentFrameNum(info->nPort)));
    }
    s->inside--;
}

void CALLBACK_decode(int, char* buf, int size, VIDR_FRAME_INFO* fi, void* user, int)
{
    auto* s = static_cast<Seen*>(user);
    s->inside++;
    s->calls++;
    {
        std::lock_guard<std::mutex> lk(s->mutex);
        s->decoded.push_back(static_cast<int>(fi->dwFrameNum));
        if (fi->nType == VIDR_T_YV12 && size == fi->nWidth * fi->nHeight * 3 / 2) {
            s->lastYv12 = QByteArray(buf, size);
            s->decodedMd5[static_cast<int>(fi->dwFrameNum)] = md5OfYv12(buf, fi->nWidth, fi->nHeight);
        }
        s->width = fi->nWidth;
        s->height = fi->nHeight;
    }
    s->inside--;
}

void CALLBACK_fileEnd(int, void* user)
{
    auto* s = static_cast<Seen*>(user);
    s->inside++;
    s->calls++;
    s->fileEnd++;
    s->inside--;
}

// Loops the recording from inside the file-end callback, as a looping preview does.
void CALLBACK_fileEndRewind(int port, void* user)
{
    auto* s = static_cast<Seen*>(user);
    s->inside++;
    s->calls++;
    s->fileEnd++;
    QThread::msleep(10); // some work first, so a Stop can arrive meanwhile
    Vidr_SetPlayPos(port, 0.0f);
    s->inside--;
}

void CALLBACK_fileRef(int, void* user)
{
    static_cast<Seen*>(user)->fileRef++;
}

// Draws a small white box (GDI's default brush) in the top-left corner through the device context.
void CALLBACK_draw(int, HDC dc, void* user)
{
    if (dc && Rectangle(dc, 0, 0, 12, 12))
        static_cast<Seen*>(user)->draws++;
}

// What libav says at error level (and any warning of damaged data, or every warning with
// bEveryWarning: what a terminal would show) from any thread, while one lives.
class AvErrorLog {
public:
    explicit AvErrorLog(bool bEveryWarning = false) : m_bEveryWarning(bEveryWarning)
    {
        std::lock_guard<std::mutex> lk(s_mutex);
        s_pLog = this;
        av_log_set_callback(&AvErrorLog::take);
    }
    ~AvErrorLog()
    {
        av_log_set_callback(av_log_default_callback);
        std::lock_guard<std::mutex> lk(s_mutex);
        s_pLog = nullptr;
    }
    QStringList lines() const
    {
        std::lock_guard<std::mutex> lk(s_mutex);
        return m_lines;
    }

private:
    static void take(void* pAvcl, int nLevel, const char* pszFmt, va_list vl)
    {
        if (nLevel > AV_LOG_WARNING)
            return;
        char szLine[1024];
        int nPrefix = 1;
        va_list vlCopy;
        va_copy(vlCopy, vl);
        av_log_format_line(pAvcl, nLevel, pszFmt, vlCopy, szLine, sizeof(szLine), &nPrefix);
        va_end(vlCopy);
        const QString strLine = QString::fromUtf8(szLine).trimmed();
        const bool bDamage = nLevel <= AV_LOG_ERROR || strLine.contains(QLatin1String("corrupt"), Qt::CaseInsensitive);
        std::lock_guard<std::mutex> lk(s_mutex);
        if (s_pLog && (bDamage || s_pLog->m_bEveryWarning))
            s_pLog->m_lines << strLine;
    }

    static std::mutex s_mutex;
    static AvErrorLog* s_pLog; // guarded by s_mutex
    const bool m_bEveryWarning;
    QStringList m_lines; // guarded by s_mutex
};

std::mutex AvErrorLog::s_mutex;
AvErrorLog* AvErrorLog::s_pLog = nullptr;

// A camera whose clock is set back mid-group, as a transport stream: the stamps (PTS and DTS) of the
// video PES packets from the nFromPes'th on, in the order they are stored, go back by nTicks (90 kHz).
bool setTsClockBack(const QString& path, int nFromPes, qint64 nTicks)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray b = f.readAll();
    auto* d = reinterpret_cast<uchar*>(b.data());
    int nPes = 0;
    for (int o = 0; o + 188 <= b.size(); o += 188) {
        if (d[o] != 0x47 || !(d[o + 1] & 0x40))
            continue;
        const int afc = (d[o + 3] >> 4) & 3;
        int p = o + 4 + ((afc & 2) ? 1 + d[o + 4] : 0);
        if (!(afc & 1) || p + 19 > o + 188 || d[p] || d[p + 1] || d[p + 2] != 1 || (d[p + 3] & 0xF0) != 0xE0)
            continue;
        const int flags = d[p + 7] >> 6;
        for (int k : {9, 14}) {
            if (nPes < nFromPes || (k == 9 && !(flags & 2)) || (k == 14 && flags != 3))
                continue;
            uchar* q = d + p + k;
            qint64 v = (qint64((q[0] >> 1) & 7) << 30) | (qint64(q[1]) << 22) | (qint64(q[2] >> 1) << 15)
                | (qint64(q[3]) << 7) | (q[4] >> 1);
            v = (v - nTicks) & ((qint64(1) << 33) - 1);
            q[0] = uchar((q[0] & 0xF0) | (((v >> 30) & 7) << 1) | 1);
            q[1] = uchar(v >> 22);
            q[2] = uchar((((v >> 15) & 0x7F) << 1) | 1);
            q[3] = uchar(v >> 7);
            q[4] = uchar(((v & 0x7F) << 1) | 1);
        }
        ++nPes;
    }
    return nPes > nFromPes && f.seek(0) && f.write(b) == b.size();
}

// An EBML element's ID (marker bits kept) or size (marker bits dropped) at p; its length in *pLen.
quint64 ebmlNumber(const uchar* p, bool bId, int* pLen)
{
    int n = 1;
    while (n < 8 && !(p[0] & (0x80 >> (n - 1))))
        ++n;
    quint64 v = bId ? p[0] : (p[0] & (0xFF >> n));
    for (int i = 1; i < n; ++i)
        v = (v << 8) | p[i];
    *pLen = n;
    return v;
}

// The same in Matroska (written without cues and CRC elements): the clusters from the first whose time
// is at least nFromMs on are moved back by nMs, so the pictures in them go back with their cluster.
bool setMkvClockBack(const QString& path, qint64 nFromMs, qint64 nMs)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray b = f.readAll();
    auto* d = reinterpret_cast<uchar*>(b.data());
    int n = 0, m = 0;
    ebmlNumber(d, true, &n);
    int p = n + int(ebmlNumber(d + n, false, &m)) + m; // past the EBML header
    ebmlNumber(d + p, true, &n);
    ebmlNumber(d + p + n, false, &m);
    p += n + m; // into the segment
    bool bBack = false;
    int nMoved = 0;
    while (p + 16 < b.size()) {
        const quint64 id = ebmlNumber(d + p, true, &n);
        const qint64 size = qint64(ebmlNumber(d + p + n, false, &m));
        const int body = p + n + m;
        if (id == 0x1F43B675 && d[body] == 0xE7) { // a cluster, its time first
            int tn = 0;
            const int len = int(ebmlNumber(d + body + 1, false, &tn));
            uchar* q = d + body + 1 + tn;
            qint64 v = 0;
            for (int i = 0; i < len; ++i)
                v = (v << 8) | q[i];
            bBack = bBack || v >= nFromMs;
            if (bBack) {
                v -= nMs;
                for (int i = len - 1; i >= 0; --i, v >>= 8)
                    q[i] = uchar(v);
                ++nMoved;
            }
        }
        p = body + int(size);
    }
    return nMoved > 0 && f.seek(0) && f.write(b) == b.size();
}

QColor centreOf(const QImage& img, int x, int y)
{
    return img.pixelColor(x, y);
}

bool near(const QColor& c, int r, int g, int b, int tol = 40)
{
    return std::abs(c.red() - r) <= tol && std::abs(c.green() - g) <= tol && std::abs(c.blue() - b) <= tol;
}

} // namespace

class TestVidarun : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QMap<QString, Fixture> m_fix;

    const Fixture& fixture(const QString& name) { return m_fix[name]; }

    // A data table of the five containers of the fixtures, one row each.
    static void addEveryContainer()
    {
        QTest::addColumn<QString>("container");
        for (const char* c : {"mp4", "mkv", "ts", "avi", "h264"})
            QTest::newRow(c) << QString::fromLatin1(c);
    }

    // The containers, groups that refer across their key picture (open groups) in H.264 and H.265,
    // and pictures that share a time stamp: with B-frames, without, and where the rate changes.
    static void addEveryKindOfRecording()
    {
        addEveryContainer();
        for (const char* c : {"open264.ts", "open265.mkv", "open265.mp4", "stamps.mp4", "stamps.ts", "stamps.mkv",
                              "stall.mp4", "stall.ts", "stall.mkv", "rate.mp4"})
            QTest::newRow(c) << QString::fromLatin1(c);
        addStampsOutOfOrder();
        addProgramStreams(false);
    }

    // Program streams as ffmpeg writes them (-f vob and -f mpeg): its demuxer gives few pictures a
    // byte position or a stamp, may hand the same ones to a key picture and the picture before it, and a
    // byte seek starts with the tail of a picture. MPEG-2 and MPEG-1 with B-frames in open and closed
    // groups. Only in the sweep (bSweep): H.264 with B-frames (200 pictures at 1280x720, whose key
    // picture 192 shares its position with the picture before; one encoder thread, so the bytes are the
    // same on any machine), and MPEG-2 copied from an MP4 whose stamps were bumped by a tick (few of its
    // pictures keep a stamp, so its times are the rate's, not those ffmpeg's decoder makes up).
    static void addProgramStreams(bool bSweep)
    {
        for (const char* c : {"m2v.vob", "m2v.mpg", "m2vclosed.vob", "m1v.mpg", "m1vclosed.mpg"})
            QTest::newRow(c) << QString::fromLatin1(c);
        if (bSweep) {
            QTest::newRow("h264.vob") << QStringLiteral("h264.vob");
            QTest::newRow("bumpm2v.vob") << QStringLiteral("bumpm2v.vob");
        }
    }

    // Recordings whose stamps do not follow the pictures' order: runs of shared stamps bumped by a tick,
    // a key picture sharing its stamp with the picture before, a clock set back mid-group.
    static void addStampsOutOfOrder()
    {
        for (const char* c : {"bump264.mp4", "bump264.ts", "bump265.mp4", "bump265.ts", "bumpm4v.mp4", "bumpm2v.ts",
                              "drops.mkv", "reset.ts", "reset.mkv"})
            QTest::newRow(c) << QString::fromLatin1(c);
    }

    int openPort(const QString& path, Seen* seen)
    {
        int port = -1;
        if (!Vidr_GetPort(&port))
            return -1;
        if (seen) {
            Vidr_SetDisplayCallBackEx(port, CALLBACK_display, seen);
            Vidr_SetFileEndCallback(port, CALLBACK_fileEnd, seen);
            Vidr_SetFileRefCallBack(port, CALLBACK_fileRef, seen);
        }
        if (!Vidr_OpenFile(port, QFile::encodeName(path).constData())) {
            Vidr_FreePort(port);
            return -1;
        }
        return port;
    }

    // The end of a clean-decoding test: stop and free the port, so that all it had libav decode is
    // over, then require that libav complained of nothing since avLog began.
    static void stopFreeAndExpectNoComplaints(int port, const AvErrorLog& avLog)
    {
        QVERIFY(Vidr_Stop(port));
        QVERIFY(Vidr_FreePort(port));
        const QStringList lstComplaints = avLog.lines();
        QVERIFY2(lstComplaints.isEmpty(), qPrintable(lstComplaints.join(QLatin1Char('\n'))));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString src = "testsrc2=s=160x120:r=25:d=3";
        struct Recipe {
            const char* name;
            QStringList args;
            bool bSourceOnly = false; // only the source of other recordings
        };
        const QList<Recipe> recipes = {
            {"mp4", {"-f", "lavfi", "-i", src, "-c:v", "libx264", "-g", "12", "-bf", "2", "-pix_fmt", "yuv420p"}},
            {"mkv", {"-f", "lavfi", "-i", src, "-c:v", "libx264", "-g", "10", "-bf", "3", "-pix_fmt", "yuv420p"}},
            {"ts", {"-f", "lavfi", "-i", src, "-c:v", "libx264", "-g", "15", "-bf", "2", "-pix_fmt", "yuv420p"}},
            {"avi", {"-f", "lavfi", "-i", src, "-c:v", "mpeg4", "-g", "10", "-bf", "0", "-q:v", "4"}},
            {"h264", {"-f", "lavfi", "-i", src, "-c:v", "libx264", "-g", "12", "-bf", "0", "-pix_fmt", "yuv420p"}},
        };
        for (const Recipe& s : recipes) {
            Fixture f;
            f.path = m_dir.filePath(QStringLiteral("clip.%1").arg(s.name));
            QVERIFY(RunFfmpeg(s.args + QStringList{f.path}));
            m_fix[s.name] = f;
        }
        // Open groups: the pictures shown before a group's key picture refer to the group before.
        const QList<Recipe> openGroups = {
            {"open264.ts",
             {"-f", "lavfi", "-i", src, "-c:v", "libx264", "-g", "15", "-bf", "2", "-x264-params",
              "open_gop=1:scenecut=0", "-pix_fmt", "yuv420p"}},
            {"open265.mkv",
             {"-f", "lavfi", "-i", src, "-c:v", "libx265", "-x265-params",
              "open-gop=1:keyint=12:min-keyint=12:bframes=3:scenecut=0:log-level=error", "-pix_fmt", "yuv420p"}},
            {"open265.mp4",
             {"-f", "lavfi", "-i", src, "-c:v", "libx265", "-x265-params",
              "open-gop=1:keyint=15:min-keyint=15:bframes=2:scenecut=0:log-level=error", "-pix_fmt", "yuv420p",
              "-tag:v", "hvc1"}},
        };
        for (const Recipe& s : openGroups) {
            Fixture f;
            f.path = m_dir.filePath(QString::fromLatin1(s.name));
            QVERIFY(RunFfmpeg(s.args + QStringList{f.path}));
            m_fix[s.name] = f;
        }
        // Pictures that share a time stamp, as cheap cameras and recorders write them. Between gaps
        // the decode stamps of B-frames push two pictures onto one presentation stamp (a B picture
        // and the P picture it refers to, too, when the rate halves); a camera's clock that stalls
        // gives every sixth picture the stamp of the one before it. Each copied into TS and MKV.
        const QStringList x264 = {"-c:v", "libx264", "-g", "12", "-pix_fmt", "yuv420p", "-fps_mode", "passthrough"};
        const QString even = m_dir.filePath("even.mp4");
        const QList<Recipe> sharedStamps = {
            {"stamps.mp4", QStringList{"-f", "lavfi", "-i", src + ",setpts='(N+floor(N/6))/25/TB'", "-bf", "2"} + x264},
            {"rate.mp4",
             QStringList{"-f", "lavfi", "-i", src + ",setpts='if(lt(N,37),N,37+2*(N-37))/25/TB'", "-bf", "2"} + x264},
            {"even.mp4", QStringList{"-f", "lavfi", "-i", src, "-bf", "0"} + x264},
            {"stall.mp4",
             {"-i", even, "-c", "copy", "-bsf:v",
              "setts=pts=if(eq(mod(N\\,6)\\,5)\\,PTS-0.04/TB\\,PTS):dts=DTS-0.08/TB"}},
            {"stamps.ts", {"-i", m_dir.filePath("stamps.mp4"), "-c", "copy"}},
            {"stamps.mkv", {"-i", m_dir.filePath("stamps.mp4"), "-c", "copy"}},
            {"stall.ts", {"-i", m_dir.filePath("stall.mp4"), "-c", "copy"}},
            {"stall.mkv", {"-i", m_dir.filePath("stall.mp4"), "-c", "copy"}},
        };
        for (const Recipe& s : sharedStamps) {
            Fixture f;
            f.path = m_dir.filePath(QString::fromLatin1(s.name));
            QVERIFY(RunFfmpeg(s.args + QStringList{f.path}));
            m_fix[s.name] = f;
        }
        // Stamps that do not follow the pictures' order, as cameras and their recorders write them. Each
        // picture carries its number as a barcode (bit k white in the k-th column of 20 pixels). Runs of
        // four pictures that share a stamp, bumped by a tick where the muxer needs rising decode stamps
        // (MP4 of millisecond ticks, and the TS copied from it), H.264 and H.265 with B-frames; a key
        // picture that shares its stamp with the last picture of the group before, in Matroska; a clock
        // set back a second mid-group (B pictures on both sides of it), in TS and in Matroska without cues.
        const QString bar = "color=c=black:s=160x120:r=25:d=%1,format=yuv420p,"
                            "geq=lum='if(bitand(N\\,pow(2\\,floor(X/20)))\\,235\\,16)':cb=128:cr=128";
        const QString bump =
            "setts=pts='if(between(mod(round(PTS/40),10),6,9),(round(PTS/40)-mod(round(PTS/40),10)+6)*40,"
            "PTS)':dts='if(between(mod(round(DTS/40),10),6,9),(round(DTS/40)-mod(round(DTS/40),10)+6)*40,"
            "DTS)'";
        const QList<Recipe> outOfOrder = {
            {"base264.mp4", {"-f", "lavfi", "-i", bar.arg(3), "-c:v", "libx264", "-g", "25", "-bf", "3"}, true},
            {"base265.mp4",
             {"-f", "lavfi", "-i", bar.arg(3), "-c:v", "libx265", "-x265-params", "keyint=25:bframes=3:log-level=error",
              "-tag:v", "hvc1"},
             true},
            {"bump264.mp4",
             {"-i", m_dir.filePath("base264.mp4"), "-c", "copy", "-bsf:v", bump, "-video_track_timescale", "1000"}},
            {"bump265.mp4",
             {"-i", m_dir.filePath("base265.mp4"), "-c", "copy", "-bsf:v", bump, "-video_track_timescale", "1000"}},
            // MPEG-4 part 2 and MPEG-2, whose order is read from the picture types.
            {"basem4v.mp4",
             {"-f", "lavfi", "-i", bar.arg(3), "-c:v", "mpeg4", "-g", "25", "-bf", "2", "-q:v", "4"},
             true},
            {"basem2v.mp4",
             {"-f", "lavfi", "-i", bar.arg(3), "-c:v", "mpeg2video", "-g", "25", "-bf", "2", "-q:v", "4"},
             true},
            {"bumpm4v.mp4",
             {"-i", m_dir.filePath("basem4v.mp4"), "-c", "copy", "-bsf:v", bump, "-video_track_timescale", "1000"}},
            {"bumpm2v.mp4",
             {"-i", m_dir.filePath("basem2v.mp4"), "-c", "copy", "-bsf:v", bump, "-video_track_timescale", "1000"},
             true},
            {"bumpm2v.ts", {"-i", m_dir.filePath("bumpm2v.mp4"), "-c", "copy"}},
            {"bump264.ts", {"-i", m_dir.filePath("bump264.mp4"), "-c", "copy"}},
            {"bump265.ts", {"-i", m_dir.filePath("bump265.mp4"), "-c", "copy"}},
            {"drops.mp4",
             {"-f", "lavfi", "-i", bar.arg(20) + ",setpts='(N+floor(N/6))/25/TB'", "-fps_mode", "passthrough", "-c:v",
              "libx264", "-g", "50", "-bf", "2"},
             true},
            {"drops.mkv", {"-ss", "15.68", "-i", m_dir.filePath("drops.mp4"), "-c", "copy", "-frames:v", "100"}},
            {"reset.ts", {"-f", "lavfi", "-i", bar.arg(4), "-c:v", "libx264", "-g", "50", "-bf", "2"}},
            {"reset.mkv",
             {"-f", "lavfi", "-i", bar.arg(4), "-c:v", "libx264", "-g", "50", "-bf", "2", "-cluster_time_limit", "100",
              "-write_crc32", "0", "-f", "matroska"}},
            {"m2v.vob",
             {"-f", "lavfi", "-i", bar.arg(3), "-c:v", "mpeg2video", "-g", "15", "-bf", "2", "-q:v", "2", "-f", "vob"}},
            {"m2v.mpg",
             {"-f", "lavfi", "-i", bar.arg(3), "-c:v", "mpeg2video", "-g", "15", "-bf", "2", "-q:v", "2", "-f",
              "mpeg"}},
            {"m2vclosed.vob",
             {"-f", "lavfi", "-i", bar.arg(3), "-c:v", "mpeg2video", "-g", "15", "-bf", "2", "-q:v", "2", "-flags",
              "+cgop", "-sc_threshold", "1000000000", "-f", "vob"}},
            {"m1v.mpg",
             {"-f", "lavfi", "-i", bar.arg(3), "-c:v", "mpeg1video", "-g", "15", "-bf", "2", "-q:v", "2", "-f",
              "mpeg"}},
            {"m1vclosed.mpg",
             {"-f", "lavfi", "-i", bar.arg(3), "-c:v", "mpeg1video", "-g", "15", "-bf", "2", "-q:v", "2", "-flags",
              "+cgop", "-sc_threshold", "1000000000", "-f", "mpeg"}},
            {"h264.mp4",
             {"-f", "lavfi", "-i",
              "color=c=black:s=1280x720:r=25:d=8,format=yuv420p,"
              "geq=lum='if(bitand(N\\,pow(2\\,floor(X/128)))\\,235\\,16)':cb=128:cr=128",
              "-c:v", "libx264", "-threads", "1", "-preset", "veryfast", "-g", "50", "-bf", "3", "-x264-params",
              "b-pyramid=normal"},
             true},
            {"h264.ts", {"-i", m_dir.filePath("h264.mp4"), "-c", "copy", "-f", "mpegts"}, true},
            {"h264.vob", {"-i", m_dir.filePath("h264.ts"), "-c", "copy", "-f", "vob"}},
            {"bumpm2v.vob", {"-i", m_dir.filePath("bumpm2v.mp4"), "-c", "copy", "-f", "vob"}},
            // Open groups whose key pictures (after the first) carry a recovery point instead of being
            // IDR pictures, each followed in decode order by a P picture and the B picture before it.
            {"recovery.mp4",
             {"-f", "lavfi", "-i", bar.arg(3), "-c:v", "libx264", "-g", "25", "-bf", "3", "-x264-params",
              "b-pyramid=normal:open-gop=1"}},
        };
        for (const Recipe& s : outOfOrder) {
            Fixture f;
            f.path = m_dir.filePath(QString::fromLatin1(s.name));
            // Written to a pipe, the Matroska muxer can go back for no cues.
            if (f.path.endsWith(".mkv") && s.args.contains("matroska"))
                QVERIFY(RunFfmpeg(s.args + QStringList{"pipe:1"}, nullptr, f.path));
            else
                QVERIFY(RunFfmpeg(s.args + QStringList{f.path}));
            if (!s.bSourceOnly)
                m_fix[s.name] = f;
        }
        QVERIFY(setTsClockBack(m_fix["reset.ts"].path, 55, 90000));
        QVERIFY(setMkvClockBack(m_fix["reset.mkv"].path, 2200, 1280));
        for (const char* name :
             {"stamps.mp4", "stamps.ts", "stamps.mkv", "stall.mp4", "stall.ts", "stall.mkv", "rate.mp4"}) {
            const QList<qint64> ms = frameTimesMs(m_fix[name].path);
            QVERIFY2(std::adjacent_find(ms.begin(), ms.end()) != ms.end(), name); // two pictures at one time
        }
        // One group of 100 pictures: stepping back in it under a small budget needs slices.
        Fixture longGroup;
        longGroup.path = m_dir.filePath("long.mp4");
        QVERIFY(RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=4", "-c:v", "libx264", "-g", "100",
                           "-sc_threshold", "0", "-bf", "2", "-pix_fmt", "yuv420p", longGroup.path}));
        m_fix["long"] = longGroup;
        // ffmpeg's decode of each recording above, the oracle of its pictures: 3 s at 25 fps, 4 s where
        // pictures are left out of 5 s.
        const QStringList names = m_fix.keys();
        QStringList paths;
        for (const QString& name : names)
            paths << m_fix[name].path;
        const QList<QStringList> md5s = frameMd5s(paths);
        for (int i = 0; i < names.size(); ++i) {
            m_fix[names[i]].md5 = md5s[i];
            const bool bLonger = names[i] == "long" || names[i].startsWith("drops") || names[i].startsWith("reset");
            QVERIFY2(md5s[i].size() == (names[i] == "h264.vob" ? 200 : bLonger ? 100 : 75), qPrintable(names[i]));
        }
        Fixture red;
        red.path = m_dir.filePath("red.mp4");
        QVERIFY(RunFfmpeg({"-f", "lavfi", "-i", "color=c=red:s=160x120:r=25:d=1", "-c:v", "libx264", "-pix_fmt",
                           "yuv420p", red.path}));
        m_fix["red"] = red;
        Fixture quad;
        quad.path = m_dir.filePath("quad.mp4");
        QVERIFY(RunFfmpeg({"-f", "lavfi", "-i",
                           "color=c=red:s=160x120:r=25:d=1,drawbox=x=80:y=0:w=80:h=60:color=blue:t=fill,"
                           "drawbox=x=0:y=60:w=80:h=60:color=lime:t=fill",
                           "-c:v", "libx264", "-pix_fmt", "yuv420p", quad.path}));
        m_fix["quad"] = quad;
        // One second with sound, in three containers and three audio codecs.
        const QStringList av = {"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=1",
                                "-f", "lavfi", "-i", "sine=f=440:r=44100:d=1"};
        const QList<Recipe> withSound = {
            {"snd.mp4", av + QStringList{"-c:v", "libx264", "-g", "12", "-pix_fmt", "yuv420p", "-c:a", "aac"}},
            {"snd.ts", av + QStringList{"-c:v", "libx264", "-g", "12", "-pix_fmt", "yuv420p", "-c:a", "mp2"}},
            {"snd.avi", av + QStringList{"-c:v", "mpeg4", "-g", "10", "-c:a", "pcm_alaw", "-ar", "8000", "-ac", "1"}},
        };
        for (const Recipe& s : withSound) {
            Fixture f;
            f.path = m_dir.filePath(QString::fromLatin1(s.name));
            QVERIFY(RunFfmpeg(s.args + QStringList{"-shortest", f.path}));
            m_fix[s.name] = f;
        }
    }

    void badInput_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("zero-byte") << "zero";
        QTest::newRow("truncated mp4") << "truncated";
        QTest::newRow("pictures no decoder opens") << "undecodable";
        QTest::newRow("garbage") << "garbage";
        QTest::newRow("text file") << "text";
        QTest::newRow("directory") << "dir";
        QTest::newRow("missing path") << "missing";
        QTest::newRow("missing non-ASCII path with blanks") << "missing-utf8";
        QTest::newRow("null path") << "null";
    }

    void badInput()
    {
        QFETCH(QString, kind);
        QString path = m_dir.filePath("bad-" + kind);
        if (kind == "zero") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (kind == "truncated") {
            QFile in(fixture("mp4").path);
            QVERIFY(in.open(QIODevice::ReadOnly));
            QFile f(path + ".mp4");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(in.read(3000));
            path += ".mp4";
        } else if (kind == "undecodable") {
            // Raw pictures in a pixel format the container cannot describe: the file opens, its
            // decoder does not.
            path += ".mov";
            QVERIFY(RunFfmpeg(
                {"-f", "lavfi", "-i", "testsrc2=s=64x48:r=25:d=1", "-c:v", "rawvideo", "-pix_fmt", "yuv420p", path}));
        } else if (kind == "garbage") {
            QFile f(path + ".mp4");
            QVERIFY(f.open(QIODevice::WriteOnly));
            QByteArray junk(64 * 1024, 0);
            quint32 x = 12345;
            for (char& c : junk) {
                x = x * 1103515245u + 12345u;
                c = static_cast<char>(x >> 24);
            }
            f.write(junk);
            path += ".mp4";
        } else if (kind == "text") {
            QFile f(path + ".txt");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("just some words, not a recording\n");
            path += ".txt";
        } else if (kind == "dir") {
            QVERIFY(QDir(m_dir.path()).mkpath("bad-dir.mp4"));
            path += ".mp4";
        } else if (kind == "missing") {
            path += "/nothing.mp4";
        } else if (kind == "missing-utf8") {
            path = m_dir.filePath(QStringLiteral("录像 文件 %1.mp4").arg(kind));
        }
        int port = -1;
        QVERIFY(Vidr_GetPort(&port));
        const QByteArray enc = QFile::encodeName(path);
        QCOMPARE(Vidr_OpenFile(port, kind == "null" ? nullptr : enc.constData()), 0);
        QVERIFY(Vidr_GetLastError(port) != VIDR_ERR_NOERROR);
        QCOMPARE(Vidr_GetFileTime(port), DWORD(0));
        QCOMPARE(Vidr_Play(port, nullptr), 0);
        QCOMPARE(Vidr_CloseFile(port), 1); // harmless on an empty port
        QVERIFY(Vidr_FreePort(port));
    }

    void unicodePathOpens()
    {
        const QString path = m_dir.filePath(QStringLiteral("录像 带空格 é.mp4"));
        QVERIFY(QFile::copy(fixture("mp4").path, path));
        int port = openPort(path, nullptr);
        QVERIFY(port >= 0);
        QCOMPARE(Vidr_GetFileTime(port), DWORD(3));
        int w = 0, h = 0;
        QVERIFY(Vidr_GetPictureSize(port, &w, &h));
        QCOMPARE(w, 160);
        QCOMPARE(h, 120);
        QVERIFY(Vidr_FreePort(port));
    }

    void invalidPorts_data()
    {
        QTest::addColumn<int>("port");
        QTest::newRow("negative") << -1;
        QTest::newRow("beyond the table") << VIDR_MAX_PORT;
        QTest::newRow("free") << VIDR_MAX_PORT - 1;
    }

    void invalidPorts()
    {
        QFETCH(int, port);
        QCOMPARE(Vidr_Play(port, nullptr), 0);
        QCOMPARE(Vidr_GetLastError(port), DWORD(VIDR_ERR_INVALID_PORT));
        QCOMPARE(Vidr_OpenFile(port, "x"), 0);
        QCOMPARE(Vidr_Stop(port), 0);
        QCOMPARE(Vidr_FreePort(port), 0);
        QCOMPARE(Vidr_GetFileTotalFrames(port), DWORD(0));
        int w = 0, h = 0;
        QCOMPARE(Vidr_GetPictureSize(port, &w, &h), 0);
    }

    void portsAreReused()
    {
        int a = -1, b = -1;
        QVERIFY(Vidr_GetPort(&a));
        QVERIFY(Vidr_FreePort(a));
        QVERIFY(Vidr_GetPort(&b));
        QCOMPARE(a, b);
        QCOMPARE(Vidr_FreePort(b), 1);
        QCOMPARE(Vidr_FreePort(b), 0);
    }

    // Every target is shown exactly (by checksum) while paused, in every kind of recording, and libav
    // never complains on the way.
    void seekOracle_data() { addEveryKindOfRecording(); }

    void seekOracle()
    {
        QFETCH(QString, container);
        const Fixture& f = fixture(container);
        AvErrorLog avLog;
        Seen seen;
        const int port = openPort(f.path, &seen);
        QVERIFY(port >= 0);
        QVERIFY(Vidr_Play(port, nullptr));
        QVERIFY(Vidr_Pause(port, 1));
        QVERIFY(waitFor([&] { return seen.fileRef.load() == 1; }));
        QCOMPARE(int(Vidr_GetFileTotalFrames(port)), f.md5.size());
        const int last = f.md5.size() - 1;
        // 24 and 25, 40 and 41, 48 and 49 share a time stamp in "stamps", every sixth picture its
        // predecessor's in "stall".
        for (int target : {0, 12, 13, 37, 10, 1, 60, 45, 25, 24, 41, 48, 11, last, 5, 0, last - 1}) {
            QVERIFY2(Vidr_SetCurrentFrameNum(port, DWORD(target)), qPrintable(QString::number(target)));
            QCOMPARE(int(Vidr_GetCurrentFrameNum(port)), target);
            std::lock_guard<std::mutex> lk(seen.mutex);
            QVERIFY2(seen.lastDisplayMd5 == f.md5[target], qPrintable(QStringLiteral("frame %1").arg(target)));
        }
        // Time seeks, by the pictures' own times (1.5 s is frame 37 at 25 fps; two pictures share
        // 1.12 s where stamps are shared): a time shows the last picture at or before it, the later
        // of two that share it. Where stamps fall, any frame the file's stamps allow.
        const QList<qint64> ms = frameTimesMs(f.path);
        QCOMPARE(ms.size(), f.md5.size());
        for (int t : {1500, 1120}) {
            const QPair<int, int> at = framesAtMs(ms, t);
            QVERIFY(Vidr_SetPlayedTimeEx(port, DWORD(t)));
            const int shown = int(Vidr_GetCurrentFrameNum(port));
            QVERIFY2(shown >= at.first && shown <= at.second,
                     qPrintable(
                         QStringLiteral("%1 ms: frame %2, not %3-%4").arg(t).arg(shown).arg(at.first).arg(at.second)));
            // Its time is its stamp, unless an earlier picture's stamp is later.
            if (at.first == at.second && *std::max_element(ms.begin(), ms.begin() + shown + 1) == ms[shown])
                QCOMPARE(qint64(Vidr_GetPlayedTimeEx(port)), ms[shown]);
            std::lock_guard<std::mutex> lk(seen.mutex);
            QVERIFY2(seen.lastDisplayMd5 == f.md5[shown], qPrintable(QStringLiteral("%1 ms").arg(t)));
        }
        // From a time: the first frame at or after it, the last one past the end.
        for (int t : {1500, 1480, 1481, 1120, 0, 3600000}) {
            const QPair<int, int> from = framesFromMs(ms, t);
            QVERIFY(Vidr_SetPlayedTimeFrom(port, DWORD(t)));
            const int shown = int(Vidr_GetCurrentFrameNum(port));
            QVERIFY2(shown >= from.first && shown <= from.second,
                     qPrintable(QStringLiteral("from %1 ms: frame %2, not %3-%4")
                                    .arg(t)
                                    .arg(shown)
                                    .arg(from.first)
                                    .arg(from.second)));
        }
        stopFreeAndExpectNoComplaints(port, avLog);
    }

    // Seeks made while paused, each after the decoder ran ahead and the reader filled the packet queue
    // and waits to add one more: the packet it holds was read before the seek and must not reach the
    // decoder after the ones the seek threw away. Every target exact, and not one complaint from libav.
    void seeksFromAFullQueueDecodeClean_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("codec");
        QTest::newRow("h264 b-frames ts")
            << "full264.ts" << QStringList{"-c:v", "libx264", "-g", "15", "-bf", "2", "-pix_fmt", "yuv420p"};
        QTest::newRow("h265 open groups mp4")
            << "full265.mp4"
            << QStringList{"-c:v",         "libx265",
                           "-x265-params", "open-gop=1:keyint=15:min-keyint=15:bframes=2:scenecut=0:log-level=error",
                           "-pix_fmt",     "yuv420p",
                           "-tag:v",       "hvc1"};
    }

    void seeksFromAFullQueueDecodeClean()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, codec);
        // Long enough that the pictures after every target fill the packet queue many times over.
        Fixture f;
        f.path = m_dir.filePath(file);
        QVERIFY(
            RunFfmpeg(QStringList{"-f", "lavfi", "-i", "testsrc2=s=160x120:r=25:d=12"} + codec + QStringList{f.path}));
        f.md5 = frameMd5(f.path);
        QCOMPARE(f.md5.size(), 300);
        AvErrorLog avLog;
        Seen seen;
        const int port = openPort(f.path, &seen);
        QVERIFY(port >= 0);
        Vidr_SetDecCallBackExMend(port, CALLBACK_decode, nullptr, 0, &seen);
        QVERIFY(Vidr_Play(port, nullptr));
        QVERIFY(Vidr_Pause(port, 1));
        QVERIFY(waitFor([&] { return seen.fileRef.load() == 1; }));
        for (int target : {10, 150, 20, 140, 5, 120, 37, 160, 0, 90, 11}) {
            size_t nDecodedBefore = 0;
            {
                std::lock_guard<std::mutex> lk(seen.mutex);
                nDecodedBefore = seen.decoded.size();
            }
            QVERIFY2(Vidr_SetCurrentFrameNum(port, DWORD(target)), qPrintable(QString::number(target)));
            QCOMPARE(int(Vidr_GetCurrentFrameNum(port)), target);
            {
                std::lock_guard<std::mutex> lk(seen.mutex);
                QVERIFY2(seen.lastDisplayMd5 == f.md5[target], qPrintable(QStringLiteral("frame %1").arg(target)));
            }
            // Paused, the decoder fills the picture queue and stops; the reader then fills the packet
            // queue behind it.
            QVERIFY(waitFor([&] {
                std::lock_guard<std::mutex> lk(seen.mutex);
                return std::any_of(seen.decoded.begin() + static_cast<std::ptrdiff_t>(nDecodedBefore),
                                   seen.decoded.end(), [&](int n) { return n >= target + 4; });
            }));
        }
        stopFreeAndExpectNoComplaints(port, avLog);
    }

    // Steps back across group borders, then reverse play to the start and play on: the exact pictures,
    // and not one complaint from libav.
    void stepsAndReverseDecodeClean_data() { addEveryKindOfRecording(); }

    void stepsAndReverseDecodeClean()
    {
        QFETCH(QString, container);
        const Fixture& f = fixture(container);
        AvErrorLog avLog;
        Seen seen;
        const int port = openPort(f.path, &seen);
        QVERIFY(port >= 0);
        QVERIFY(Vidr_Play(port, nullptr));
        QVERIFY(Vidr_Pause(port, 1));
        QVERIFY(waitFor([&] { return seen.fileRef.load() == 1; }));
        // The last start's slice reaches the end of the file.
        for (int start : {40, 61, f.md5.size() - 1}) {
            QVERIFY(Vidr_SetCurrentFrameNum(port, DWORD(start)));
            for (int n = start - 1; n >= start - 20; --n) {
                QVERIFY(Vidr_OneByOneBack(port));
                QCOMPARE(int(Vidr_GetCurrentFrameNum(port)), n);
                std::lock_guard<std::mutex> lk(seen.mutex);
                QVERIFY2(seen.lastDisplayMd5 == f.md5[n], qPrintable(QStringLiteral("frame %1").arg(n)));
            }
        }
        QVERIFY(Vidr_SetCurrentFrameNum(port, 50));
        {
            std::lock_guard<std::mutex> lk(seen.mutex);
            seen.displayedMd5.clear();
        }
        const int endsBefore = seen.fileEnd.load();
        QVERIFY(Vidr_ReversePlay(port));
        for (int i = 0; i < 4; ++i)
            QVERIFY(Vidr_Fast(port));
        QVERIFY(waitFor([&] { return seen.fileEnd.load() > endsBefore; }));
        {
            std::lock_guard<std::mutex> lk(seen.mutex);
            QStringList expected;
            for (int n = 49; n >= 0; --n)
                expected << f.md5[n];
            QCOMPARE(seen.displayedMd5, expected);
        }
        // Forward again from the start, to the end.
        const int endsAfterReverse = seen.fileEnd.load();
        QVERIFY(Vidr_Play(port, nullptr));
        for (int i = 0; i < 4; ++i)
            QVERIFY(Vidr_Fast(port)); // every picture is decoded all the same
        QVERIFY(waitFor([&] { return seen.fileEnd.load() > endsAfterReverse; }));
        stopFreeAndExpectNoComplaints(port, avLog);
    }

    // Play from the open shows the file's first picture first (the open has decoded it already) and
    // then every picture once, in order, each announced by the decode callback once; so does Play
    // after Stop, which decodes the first picture again.
    void playShowsEveryPictureFromTheFirst_data() { addEveryContainer(); }

    void playShowsEveryPictureFromTheFirst()
    {
        QFETCH(QString, container);
        const Fixture& f = fixture(container);
        Seen seen;
        const TestPort port(openPort(f.path, &seen));
        QVERIFY(port >= 0);
        Vidr_SetDecCallBackExMend(port, CALLBACK_decode, nullptr, 0, &seen);
        for (int nStart = 0; nStart < 2; ++nStart) {
            {
                std::lock_guard<std::mutex> lk(seen.mutex);
                seen.displayed.clear();
                seen.displayedMd5.clear();
                seen.decoded.clear();
            }
            QVERIFY(Vidr_Play(port, nullptr));
            QVERIFY(waitFor([&] {
                std::lock_guard<std::mutex> lk(seen.mutex);
                return seen.displayed.size() >= 6;
            }));
            QVERIFY(Vidr_Pause(port, 1));
            QVERIFY(Vidr_Stop(port));
            std::lock_guard<std::mutex> lk(seen.mutex);
            for (int i = 0; i < int(seen.displayed.size()); ++i) {
                const QString at = QStringLiteral("start %1, picture %2").arg(nStart).arg(i);
                QVERIFY2(seen.displayed[size_t(i)] == i, qPrintable(at));
                QVERIFY2(seen.displayedMd5[i] == f.md5[i], qPrintable(at));
            }
            QVERIFY(seen.decoded.size() >= seen.displayed.size());
            for (int i = 0; i < int(seen.decoded.size()); ++i)
                QCOMPARE(seen.decoded[size_t(i)], i);
        }
    }

    // Headless play: frames 0..N-1 in order, one file end, played time reaches file time.
    void playToEnd_data()
    {
        QTest::addColumn<QString>("container");
        QTest::newRow("mp4") << "mp4";
        QTest::newRow("ts") << "ts";
        QTest::newRow("h264") << "h264";
    }

    void playToEnd()
    {
        QFETCH(QString, container);
        const Fixture& f = fixture(container);
        Seen seen;
        int port = -1;
        QVERIFY(Vidr_GetPort(&port));
        Vidr_SetDecCallBackExMend(port, CALLBACK_decode, nullptr, 0, &seen);
        Vidr_SetFileEndCallback(port, CALLBACK_fileEnd, &seen);
        Vidr_SetFileRefCallBack(port, CALLBACK_fileRef, &seen);
        QVERIFY(Vidr_OpenFile(port, QFile::encodeName(f.path).constData()));
        QVERIFY(Vidr_Play(port, nullptr));
        for (int i = 0; i < 4; ++i)
            QVERIFY(Vidr_Fast(port)); // x16 keeps the test short
        QVERIFY(waitFor([&] { return seen.fileEnd.load() > 0; }));
        QThread::msleep(100);
        QCOMPARE(seen.fileEnd.load(), 1);
        {
            std::lock_guard<std::mutex> lk(seen.mutex);
            QCOMPARE(int(seen.decoded.size()), f.md5.size());
            for (int i = 0; i < int(seen.decoded.size()); ++i)
                QCOMPARE(seen.decoded[size_t(i)], i);
            QCOMPARE(md5OfYv12(seen.lastYv12.constData(), 160, 120), f.md5.last());
        }
        QVERIFY(waitFor([&] { return seen.fileRef.load() == 1; })); // a raw stream's index may end after its play
        QCOMPARE(int(Vidr_GetFileTotalFrames(port)), f.md5.size());
        QCOMPARE(int(Vidr_GetCurrentFrameNum(port)), f.md5.size() - 1);
        QCOMPARE(Vidr_GetPlayedTime(port), Vidr_GetFileTime(port));
        QCOMPARE(Vidr_GetFileTime(port), DWORD(3));
        QCOMPARE(Vidr_GetPlayedTimeEx(port), DWORD(3000));
        // Play at the end does not report the end again; a seek back and play arrives once more.
        QVERIFY(Vidr_Play(port, nullptr));
        QThread::msleep(100);
        QCOMPARE(seen.fileEnd.load(), 1);
        QVERIFY(Vidr_SetCurrentFrameNum(port, DWORD(f.md5.size() - 5)));
        QVERIFY(waitFor([&] { return seen.fileEnd.load() == 2; }));
        QVERIFY(Vidr_Stop(port));
        QCOMPARE(Vidr_GetCurrentFrameNum(port), DWORD(0));
        QVERIFY(Vidr_FreePort(port));
    }

    void stepBackAndForward()
    {
        const Fixture& f = fixture("mp4");
        Seen seen;
        const int port = openPort(f.path, &seen);
        QVERIFY(port >= 0);
        QCOMPARE(Vidr_OneByOne(port), 0); // never played
        QVERIFY(Vidr_Play(port, nullptr));
        QVERIFY(Vidr_Pause(port, 1));
        QVERIFY(waitFor([&] { return seen.fileRef.load() == 1; }));
        QVERIFY(Vidr_SetCurrentFrameNum(port, 30));
        for (int n = 29; n >= 20; --n) {
            QVERIFY(Vidr_OneByOneBack(port));
            QCOMPARE(int(Vidr_GetCurrentFrameNum(port)), n);
            std::lock_guard<std::mutex> lk(seen.mutex);
            QCOMPARE(seen.lastDisplayMd5, f.md5[n]);
        }
        for (int n = 21; n <= 40; ++n) {
            QVERIFY(Vidr_OneByOne(port));
            QCOMPARE(int(Vidr_GetCurrentFrameNum(port)), n);
            std::lock_guard<std::mutex> lk(seen.mutex);
            QCOMPARE(seen.lastDisplayMd5, f.md5[n]);
        }
        QVERIFY(Vidr_SetCurrentFrameNum(port, 0));
        QCOMPARE(Vidr_OneByOneBack(port), 0);
        QCOMPARE(Vidr_GetLastError(port), DWORD(VIDR_ERR_AT_END));
        QVERIFY(Vidr_FreePort(port));
    }

    // A seek while paused leaves the pictures its decode went through before the target with the
    // group cache, so that a step back from the sought picture needs no new decode; a seek while
    // playing leaves none. Every picture stepped back to is the file's, whether it came from the
    // seek's decode, from the cache's own, or from both on either side of where one ends.
    void stepBackAfterPausedSeek_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("target");
        QTest::addColumn<bool>("allReferences"); // every picture before the target is decoded on the way
        QTest::newRow("MPEG-4 in AVI, no B-frames") << "avi" << 59 << true;
        QTest::newRow("B-frames, 12 a group") << "mp4" << 58 << false;
        QTest::newRow("B-frames, one group of 100") << "long" << 90 << false;
        QTest::newRow("H.265 open groups") << "open265.mkv" << 40 << false;
        QTest::newRow("B-frames, shared time stamps") << "stamps.ts" << 55 << false;
        QTest::newRow("no B-frames, a stalled clock") << "stall.mkv" << 47 << true;
    }

    void stepBackAfterPausedSeek()
    {
        QFETCH(QString, name);
        QFETCH(int, target);
        QFETCH(bool, allReferences);
        vidr::FrameStore& store = vidr::FrameStore::instance();
        store.setBudget(0);
        QCOMPARE(store.usedBytes(), size_t(0));
        const Fixture& f = fixture(name);
        Seen seen;
        const int port = openPort(f.path, &seen);
        QVERIFY(port >= 0);
        TestPort guard(port);
        QVERIFY(Vidr_Play(port, nullptr));
        QVERIFY(Vidr_SetCurrentFrameNum(port, DWORD(target - 20)));
        QVERIFY(store.usedBytes() <= store.budget() / 8); // what play keeps, not the seek's way
        QVERIFY(Vidr_Pause(port, 1));
        QVERIFY(Vidr_SetCurrentFrameNum(port, DWORD(target)));
        QCOMPARE(int(Vidr_GetCurrentFrameNum(port)), target);
        if (allReferences)
            QVERIFY(store.usedBytes() > 0);
        for (int n = target - 1; n >= target - 24; --n) {
            QVERIFY(Vidr_OneByOneBack(port));
            QCOMPARE(int(Vidr_GetCurrentFrameNum(port)), n);
            std::lock_guard<std::mutex> lk(seen.mutex);
            QVERIFY2(seen.lastDisplayMd5 == f.md5[n], qPrintable(QStringLiteral("picture %1").arg(n)));
        }
    }

    // A paused seek's kept pictures go at the next paused seek when no step used them, or when they
    // lie away from the new target (neither its group nor the group before): the new position's
    // pictures take their memory instead of more. Stepped into and near the new target, they stay.
    void heldPicturesFollowPausedSeeks()
    {
        vidr::FrameStore& store = vidr::FrameStore::instance();
        store.setBudget(0);
        const Fixture& f = fixture("avi"); // a key picture every 10, no B-frames: a seek keeps from its key
        Seen seen;
        const TestPort port(openPort(f.path, &seen));
        QVERIFY(port >= 0);
        QVERIFY(Vidr_Play(port, nullptr));
        QVERIFY(Vidr_Pause(port, 1));
        QVERIFY(Vidr_SetCurrentFrameNum(port, 27)); // keeps 20..26
        const size_t nAt27 = store.usedBytes();
        QVERIFY(nAt27 > 0);
        QVERIFY(Vidr_SetCurrentFrameNum(port, 7)); // keeps 0..6; the run of 27 goes, unused
        QCOMPARE(store.usedBytes(), nAt27);
        QVERIFY(Vidr_OneByOneBack(port)); // from the run, and nothing before the first group to prefetch
        QCOMPARE(int(Vidr_GetCurrentFrameNum(port)), 6);
        QVERIFY(Vidr_SetCurrentFrameNum(port, 15)); // keeps 10..14; the run of 7 is in the group before
        QVERIFY(store.usedBytes() > nAt27);
        QVERIFY(Vidr_SetCurrentFrameNum(port, 47)); // keeps 40..46; the others lie away from it
        QCOMPARE(store.usedBytes(), nAt27);
        QVERIFY(Vidr_OneByOneBack(port));
        QCOMPARE(int(Vidr_GetCurrentFrameNum(port)), 46);
        std::lock_guard<std::mutex> lk(seen.mutex);
        QCOMPARE(seen.lastDisplayMd5, f.md5[46]);
    }

    // Paused in the middle of play, every picture shown is the frame the port reports: the last one
    // played, each one stepped back to, and each one stepped forward to again.
    void stepsAfterPausingPlay_data() { addEveryKindOfRecording(); }

    void stepsAfterPausingPlay()
    {
        QFETCH(QString, container);
        const Fixture& f = fixture(container);
        Seen seen;
        const TestPort port(openPort(f.path, &seen));
        QVERIFY(port >= 0);
        QVERIFY(Vidr_Play(port, nullptr));
        QVERIFY(waitFor([&] {
            std::lock_guard<std::mutex> lk(seen.mutex);
            return !seen.displayed.empty() && seen.displayed.back() >= 30;
        }));
        QVERIFY(Vidr_Pause(port, 1));
        // A picture on its way when the pause came may still be shown: the steps count from the first.
        QVERIFY(Vidr_OneByOneBack(port));
        const int from = int(Vidr_GetCurrentFrameNum(port));
        for (int n = from - 1; n >= from - 12; --n) {
            QVERIFY(Vidr_OneByOneBack(port));
            QCOMPARE(int(Vidr_GetCurrentFrameNum(port)), n);
        }
        for (int n = from - 11; n <= from + 4; ++n) {
            QVERIFY(Vidr_OneByOne(port));
            QCOMPARE(int(Vidr_GetCurrentFrameNum(port)), n);
        }
        std::lock_guard<std::mutex> lk(seen.mutex);
        QCOMPARE(int(seen.displayed.size()), seen.displayedMd5.size());
        for (int i = 0; i < seen.displayedMd5.size(); ++i) {
            const int n = seen.displayed[size_t(i)];
            QVERIFY2(n < f.md5.size() && seen.displayedMd5[i] == f.md5[n],
                     qPrintable(QStringLiteral("picture %1 of those shown, reported as %2").arg(i).arg(n)));
        }
    }

    // Play keeps the last pictures it showed: right after a pause, steps back and reverse play show
    // them without decoding the group again. The recording is emptied once play has paused, so any
    // picture the group cache would have to decode cannot come; each one stepped to must still be the
    // file's, and the pictures held count in the budget.
    void stepsBackAfterPausingPlayShowPlayedPictures_data() { addEveryKindOfRecording(); }

    void stepsBackAfterPausingPlayShowPlayedPictures()
    {
        QFETCH(QString, container);
        vidr::FrameStore& store = vidr::FrameStore::instance();
        store.setBudget(0);
        const Fixture& f = fixture(container);
        const QString path = m_dir.filePath(QStringLiteral("emptied-") + QFileInfo(f.path).fileName());
        QFile::remove(path);
        QVERIFY(QFile::copy(f.path, path));
        Seen seen;
        const TestPort port(openPort(path, &seen));
        QVERIFY(port >= 0);
        QVERIFY(Vidr_GetFileTotalFrames(port) > 0); // the index is read before the file goes
        QVERIFY(Vidr_Play(port, nullptr));
        QVERIFY(waitFor([&] {
            std::lock_guard<std::mutex> lk(seen.mutex);
            return !seen.displayed.empty() && seen.displayed.back() >= 30;
        }));
        QVERIFY(Vidr_Pause(port, 1));
        QVERIFY(store.usedBytes() > 0);
        QVERIFY2(store.usedBytes() <= store.budget() / 8, qPrintable(QString::number(store.usedBytes())));
        QVERIFY(QFile::resize(path, 0));
        const int last = int(Vidr_GetCurrentFrameNum(port));
        for (int n = last - 1; n >= last - 12; --n) {
            QVERIFY2(Vidr_OneByOneBack(port), qPrintable(QStringLiteral("to picture %1").arg(n)));
            // A picture on its way when the pause came may have been shown after it: the steps count on.
            const int shown = int(Vidr_GetCurrentFrameNum(port));
            QVERIFY(shown == n || (n == last - 1 && shown == last));
            n = shown;
            std::lock_guard<std::mutex> lk(seen.mutex);
            QVERIFY2(seen.lastDisplayMd5 == f.md5[n], qPrintable(QStringLiteral("picture %1").arg(n)));
        }
    }

    // Over the recordings whose stamps do not follow the pictures' order: every 7th frame located while
    // paused, and located while playing and paused a few pictures on; from each, 12 steps back and 16
    // forward. Every step moves by one frame, and every picture shown is the one the port reports.
    // (Every 21st in the sanitizer builds, which look for memory faults and races, not wrong pictures.)
    // VIDR_SWEEP_FILES adds recordings of one's own, by their paths (separated by ':'), to check by hand.
    void sweepLocatesAndSteps_data()
    {
        QTest::addColumn<QString>("container");
        addStampsOutOfOrder();
        addProgramStreams(true);
        for (const QString& path : qEnvironmentVariable("VIDR_SWEEP_FILES").split(':', Qt::SkipEmptyParts))
            QTest::newRow(qPrintable(path)) << path;
    }

    void sweepLocatesAndSteps()
    {
        QFETCH(QString, container);
        Fixture f = m_fix.value(container);
        if (f.path.isEmpty()) {
            f.path = container;
            f.md5 = frameMd5(container);
            QVERIFY2(!f.md5.isEmpty(), qPrintable(container));
        }
        Seen seen;
        const TestPort port(openPort(f.path, &seen));
        QVERIFY(port >= 0);
        QVERIFY(Vidr_Play(port, nullptr));
        QVERIFY(Vidr_Pause(port, 1));
        QVERIFY(waitFor([&] { return seen.fileRef.load() == 1; }));
        const int total = f.md5.size();
        QCOMPARE(int(Vidr_GetFileTotalFrames(port)), total);
        QStringList wrong;
        int checks = 0;
        // The picture shown is frame n of ffmpeg's decode, and the port reports it.
        auto check = [&](int n, const QString& what) {
            ++checks;
            const int reported = int(Vidr_GetCurrentFrameNum(port));
            std::lock_guard<std::mutex> lk(seen.mutex);
            if (reported != n || seen.lastDisplayMd5 != f.md5[n])
                wrong << QStringLiteral("%1: frame %2, reported %3, shown %4")
                             .arg(what)
                             .arg(n)
                             .arg(reported)
                             .arg(f.md5.indexOf(seen.lastDisplayMd5));
        };
        for (const bool bPlaying : {false, true}) {
            for (int start = 0; start < total; start += kSweepStride) {
                const QString from = QStringLiteral("%1 %2").arg(bPlaying ? "played from" : "located").arg(start);
                int n = start;
                if (!bPlaying) {
                    QVERIFY(Vidr_SetCurrentFrameNum(port, DWORD(start)));
                    check(n, from);
                } else {
                    const int ends = seen.fileEnd.load();
                    QVERIFY(Vidr_Play(port, nullptr));
                    QVERIFY(Vidr_SetCurrentFrameNum(port, DWORD(start)));
                    QVERIFY(waitFor([&] {
                        return int(Vidr_GetCurrentFrameNum(port)) >= std::min(start + 3, total - 1)
                            || seen.fileEnd.load() > ends;
                    }));
                    QVERIFY(Vidr_Pause(port, 1));
                    // A picture on its way when the pause came may still be shown: the steps count from
                    // the first step back.
                    if (!Vidr_OneByOneBack(port)) {
                        wrong << from + QStringLiteral(", paused: a step back refused");
                        continue;
                    }
                    n = int(Vidr_GetCurrentFrameNum(port));
                    std::lock_guard<std::mutex> lk(seen.mutex);
                    if (seen.lastDisplayMd5 != f.md5.value(n))
                        wrong << QStringLiteral("%1, paused and stepped back: reported %2").arg(from).arg(n);
                }
                for (int i = 0; i < 12 && n > 0; ++i) {
                    const QString what = from + QStringLiteral(", back %1").arg(i + 1);
                    if (!Vidr_OneByOneBack(port)) {
                        wrong << what + QStringLiteral(": refused");
                        break;
                    }
                    check(--n, what);
                }
                for (int i = 0; i < 16 && n < total - 1; ++i) {
                    const QString what = from + QStringLiteral(", forward %1").arg(i + 1);
                    if (!Vidr_OneByOne(port)) {
                        wrong << what + QStringLiteral(": refused");
                        break;
                    }
                    check(++n, what);
                }
            }
        }
        QVERIFY2(wrong.isEmpty(),
                 qPrintable(QStringLiteral("%1 of %2 wrong:\n").arg(wrong.size()).arg(checks)
                            + wrong.mid(0, 20).join('\n')));
    }

    // Two ports step back and play backwards through one long group under a shared budget for
    // decoded pictures: every picture is right, and what all ports keep never exceeds the budget.
    void stepBackUnderFrameBudget_data()
    {
        QTest::addColumn<qint64>("budget");
        QTest::newRow("less than one picture") << qint64(1000);
        QTest::newRow("slices of a group") << qint64(400'000);
        QTest::newRow("whole groups") << qint64(64) * 1024 * 1024;
    }

    void stepBackUnderFrameBudget()
    {
        QFETCH(qint64, budget);
        vidr::FrameStore& store = vidr::FrameStore::instance();
        store.setBudget(size_t(budget));
        const Fixture& f = fixture("long");
        Seen seen[2];
        int ports[2] = {-1, -1};
        for (int i = 0; i < 2; ++i) {
            ports[i] = openPort(f.path, &seen[i]);
            QVERIFY(ports[i] >= 0);
            QVERIFY(Vidr_Play(ports[i], nullptr));
            QVERIFY(Vidr_Pause(ports[i], 1));
        }
        const int start[2] = {90, 60};
        for (int i = 0; i < 2; ++i)
            QVERIFY(Vidr_SetCurrentFrameNum(ports[i], DWORD(start[i])));
        for (int step = 1; step <= 12; ++step) {
            for (int i = 0; i < 2; ++i) {
                const int n = start[i] - step;
                QVERIFY(Vidr_OneByOneBack(ports[i]));
                QCOMPARE(int(Vidr_GetCurrentFrameNum(ports[i])), n);
                {
                    std::lock_guard<std::mutex> lk(seen[i].mutex);
                    QCOMPARE(seen[i].lastDisplayMd5, f.md5[n]);
                }
                QVERIFY2(store.usedBytes() <= size_t(budget), qPrintable(QString::number(store.usedBytes())));
            }
        }
        if (budget > 100'000)
            QVERIFY(store.usedBytes() > 0); // the budget holds because pictures are kept within it, not none
        // Backwards to the start of the file through every slice of the group.
        {
            std::lock_guard<std::mutex> lk(seen[0].mutex);
            seen[0].displayed.clear();
        }
        const int ends = seen[0].fileEnd.load();
        QVERIFY(Vidr_ReversePlay(ports[0]));
        for (int i = 0; i < 4; ++i)
            QVERIFY(Vidr_Fast(ports[0]));
        QVERIFY(waitFor([&] { return seen[0].fileEnd.load() > ends; }));
        {
            std::lock_guard<std::mutex> lk(seen[0].mutex);
            const int from = start[0] - 12 - 1;
            QCOMPARE(int(seen[0].displayed.size()), from + 1);
            for (int k = 0; k <= from; ++k)
                QCOMPARE(seen[0].displayed[size_t(k)], from - k);
            QCOMPARE(seen[0].lastDisplayMd5, f.md5[0]);
        }
        QVERIFY(store.usedBytes() <= size_t(budget));
        for (int port : ports)
            QVERIFY(Vidr_FreePort(port));
        QCOMPARE(store.usedBytes(), size_t(0)); // a port's pictures go with it
        QVERIFY(Vidr_SetDecodedFrameBudget(0));
        QCOMPARE(store.budget(), vidr::kDefaultFrameBudget);
    }

    // A step back to the pictures just after a key picture with a recovery point: H.264's decoder, drained
    // right after them, drops those it decoded before the key picture came out. Paused on every frame, a
    // step back shows the one before it, with the pictures a paused seek keeps and with a budget too
    // small to keep any (the group cache decodes each one).
    void stepBackAfterRecoveryPoint_data()
    {
        QTest::addColumn<qint64>("budget");
        QTest::newRow("the seek's pictures kept") << qint64(64) * 1024 * 1024;
        QTest::newRow("less than one picture") << qint64(1000);
    }

    void stepBackAfterRecoveryPoint()
    {
        QFETCH(qint64, budget);
        vidr::FrameStore::instance().setBudget(size_t(budget));
        const Fixture& f = fixture("recovery.mp4");
        Seen seen;
        const TestPort port(openPort(f.path, &seen));
        QVERIFY(port >= 0);
        QVERIFY(Vidr_Play(port, nullptr));
        QVERIFY(Vidr_Pause(port, 1));
        QStringList wrong;
        for (int n = 1; n < f.md5.size(); ++n) {
            QVERIFY(Vidr_SetCurrentFrameNum(port, DWORD(n)));
            const bool bOk = Vidr_OneByOneBack(port);
            const int shown = int(Vidr_GetCurrentFrameNum(port));
            std::lock_guard<std::mutex> lk(seen.mutex);
            if (!bOk || shown != n - 1 || seen.lastDisplayMd5 != f.md5[n - 1])
                wrong << QStringLiteral("from %1: %2, frame %3 reported, %4 shown")
                             .arg(n)
                             .arg(bOk ? "stepped" : "refused")
                             .arg(shown)
                             .arg(f.md5.indexOf(seen.lastDisplayMd5));
        }
        QVERIFY(Vidr_SetDecodedFrameBudget(0));
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join('\n')));
    }

    // Pooled picture buffers stay while any port is open and go with the last one; pictures decoded
    // afterwards come from new pools and are right.
    void pictureBuffersGoWithLastPort()
    {
        const Fixture& f = fixture("mp4");
        Seen seen[2];
        TestPort first(openPort(f.path, &seen[0]));
        TestPort second(openPort(f.path, &seen[1]));
        for (int port : {int(first), int(second)}) {
            QVERIFY(port >= 0);
            QVERIFY(Vidr_Play(port, nullptr));
            QVERIFY(Vidr_Pause(port, 1));
            QVERIFY(Vidr_SetCurrentFrameNum(port, 10));
        }
        QVERIFY(vidr::pictureBufferLayouts() > 0);
        QVERIFY(second.Free());
        QVERIFY(vidr::pictureBufferLayouts() > 0);
        QVERIFY(Vidr_CloseFile(first));
        QCOMPARE(vidr::pictureBufferLayouts(), 0);

        QVERIFY(Vidr_OpenFile(first, QFile::encodeName(f.path).constData()));
        QVERIFY(Vidr_Play(first, nullptr));
        QVERIFY(Vidr_Pause(first, 1));
        QVERIFY(Vidr_SetCurrentFrameNum(first, 20));
        QVERIFY(vidr::pictureBufferLayouts() > 0);
        std::lock_guard<std::mutex> lk(seen[0].mutex);
        QCOMPARE(seen[0].lastDisplayMd5, f.md5[20]);
    }

    // A process kept to some of the cores (taskset, a container's CPU set) gives its decoders threads
    // for the cores it may use, not for the cores the machine has: one on one core, and one more than
    // the cores where there are several (the thread feeding a decoder mostly waits for it).
    void decoderThreadsFollowTheCoresAllowed_data()
    {
        QTest::addColumn<int>("cores");
        QTest::addColumn<int>("threads");
        QTest::newRow("one core") << 1 << 1;
        QTest::newRow("two cores") << 2 << 3;
    }

    void decoderThreadsFollowTheCoresAllowed()
    {
        QFETCH(int, cores);
        QFETCH(int, threads);
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        QCOMPARE(sched_getaffinity(0, sizeof allowed, &allowed), 0);
        if (CPU_COUNT(&allowed) <= cores)
            QSKIP("the test needs more cores allowed than it keeps");
        cpu_set_t kept;
        CPU_ZERO(&kept);
        for (int i = 0, n = 0; i < CPU_SETSIZE && n < cores; ++i) {
            if (CPU_ISSET(i, &allowed)) {
                CPU_SET(i, &kept);
                ++n;
            }
        }
        QCOMPARE(sched_setaffinity(0, sizeof kept, &kept), 0);
        const int nThreads = vidr::decoderThreads();
        QCOMPARE(sched_setaffinity(0, sizeof allowed, &allowed), 0);
        QCOMPARE(nThreads, threads);
    }

    // Steps asked from two threads at once, in a long group decoded in slices: every step that
    // succeeds moves one picture, none is taken over by another made while it was being served.
    void concurrentStepsAllCount()
    {
        vidr::FrameStore& store = vidr::FrameStore::instance();
        store.setBudget(400'000);
        const Fixture& f = fixture("long");
        Seen seen;
        const int port = openPort(f.path, &seen);
        QVERIFY(port >= 0);
        TestPort guard(port);
        QVERIFY(Vidr_Play(port, nullptr));
        QVERIFY(Vidr_Pause(port, 1));
        const int start = 95, steps = 10;
        QVERIFY(Vidr_SetCurrentFrameNum(port, DWORD(start)));
        std::atomic<int> failed{0};
        auto stepper = [&] {
            for (int i = 0; i < steps; ++i) {
                if (!Vidr_OneByOneBack(port))
                    ++failed;
            }
        };
        std::thread a(stepper), b(stepper);
        a.join();
        b.join();
        QCOMPARE(failed.load(), 0);
        QCOMPARE(int(Vidr_GetCurrentFrameNum(port)), start - 2 * steps);
        {
            std::lock_guard<std::mutex> lk(seen.mutex);
            QCOMPARE(seen.lastDisplayMd5, f.md5[start - 2 * steps]);
        }
        // Forward and back at once: each step still counts.
        std::thread fwd([&] {
            for (int i = 0; i < steps; ++i) {
                if (!Vidr_OneByOne(port))
                    ++failed;
            }
        });
        stepper();
        fwd.join();
        QCOMPARE(failed.load(), 0);
        QCOMPARE(int(Vidr_GetCurrentFrameNum(port)), start - 2 * steps);
        {
            std::lock_guard<std::mutex> lk(seen.mutex);
            QCOMPARE(seen.lastDisplayMd5, f.md5[start - 2 * steps]);
        }
        QVERIFY(Vidr_SetDecodedFrameBudget(0));
    }

    void reversePlayShowsFramesBackwards()
    {
        const Fixture& f = fixture("mkv");
        Seen seen;
        const int port = openPort(f.path, &seen);
        QVERIFY(port >= 0);
        QVERIFY(Vidr_Play(port, nullptr));
        QVERIFY(Vidr_Pause(port, 1));
        QVERIFY(waitFor([&] { return seen.fileRef.load() == 1; }));
        QVERIFY(Vidr_SetCurrentFrameNum(port, 50));
        {
            std::lock_guard<std::mutex> lk(seen.mutex);
            seen.displayed.clear();
        }
        const int endsBefore = seen.fileEnd.load();
        QVERIFY(Vidr_ReversePlay(port));
        for (int i = 0; i < 4; ++i)
            QVERIFY(Vidr_Fast(port));
        QVERIFY(waitFor([&] { return seen.fileEnd.load() > endsBefore; }));
        QThread::msleep(100);
        QCOMPARE(seen.fileEnd.load(), endsBefore + 1);
        {
            std::lock_guard<std::mutex> lk(seen.mutex);
            QCOMPARE(int(seen.displayed.size()), 50);
            for (int i = 0; i < 50; ++i)
                QCOMPARE(seen.displayed[size_t(i)], 49 - i);
            QCOMPARE(seen.lastDisplayMd5, f.md5[0]);
        }
        // Play turns forward again at the shown picture.
        QVERIFY(Vidr_Play(port, nullptr));
        QVERIFY(Vidr_Pause(port, 1));
        QVERIFY(Vidr_OneByOne(port));
        QVERIFY(int(Vidr_GetCurrentFrameNum(port)) > 0);
        QVERIFY(Vidr_FreePort(port));
    }

    // Speed levels against a clock driven by the test.
    void clockLevels_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("direction");
        QTest::addColumn<qint64>("mediaMsAfterOneSecond");
        QTest::newRow("normal") << 0 << 1 << qint64(1000);
        QTest::newRow("x2") << 1 << 1 << qint64(2000);
        QTest::newRow("x16") << 4 << 1 << qint64(16000);
        QTest::newRow("x16 clamped") << 7 << 1 << qint64(16000);
        QTest::newRow("1/2") << -1 << 1 << qint64(500);
        QTest::newRow("1/16") << -4 << 1 << qint64(62);
        QTest::newRow("1/16 clamped") << -9 << 1 << qint64(62);
        QTest::newRow("reverse x4") << 2 << -1 << qint64(-4000);
    }

    void clockLevels()
    {
        QFETCH(int, level);
        QFETCH(int, direction);
        QFETCH(qint64, mediaMsAfterOneSecond);
        vidr::PlayClock c;
        c.setLevel(level, 0);
        c.rebase(5'000'000, 10'000, direction);
        QCOMPARE((c.mediaUsAt(6'000'000) - 10'000'000) / 1000, mediaMsAfterOneSecond);
        // A picture due one media second later (earlier in reverse) is due 1/speed wall seconds later.
        const qint64 due = c.dueUs(10'000 + direction * 1000);
        QCOMPARE(due - 5'000'000, qint64(std::llround(1e6 / vidr::PlayClock::speedOf(level))));
    }

    void clockLevelChangeKeepsPosition()
    {
        vidr::PlayClock c;
        c.rebase(0, 0, 1);
        c.setLevel(2, 1'000'000); // 1 s at x1, then x4
        QCOMPARE(c.mediaUsAt(1'000'000), qint64(1'000'000));
        QCOMPARE(c.mediaUsAt(2'000'000), qint64(5'000'000));
        c.setLevel(-1, 2'000'000);
        QCOMPARE(c.mediaUsAt(4'000'000), qint64(6'000'000));
    }

    void speedLevelsOfAPort()
    {
        vidr::Engine e(999);
        QVERIFY(e.openFile(QFile::encodeName(fixture("mp4").path).constData()));
        QVERIFY(e.play(nullptr));
        for (int i = 0; i < 6; ++i)
            QVERIFY(e.fast()); // clamps, keeps answering success
        QCOMPARE(e.speedLevel(), 4);
        QVERIFY(e.slow());
        QCOMPARE(e.speedLevel(), 3);
        QVERIFY(e.pause(true));
        QVERIFY(e.pause(false));
        QCOMPARE(e.speedLevel(), 3); // resume keeps the level
        QVERIFY(e.play(nullptr));
        QCOMPARE(e.speedLevel(), 0); // play resets it
        for (int i = 0; i < 9; ++i)
            QVERIFY(e.slow());
        QCOMPARE(e.speedLevel(), -4);
        QVERIFY(e.stop());
    }

    // After Stop returns no callback of the port runs, however the stop meets the threads.
    void noCallbackAfterStop()
    {
        const Fixture& f = fixture("mp4");
        Seen seen;
        int port = -1;
        QVERIFY(Vidr_GetPort(&port));
        Vidr_SetDecCallBackExMend(port, CALLBACK_decode, nullptr, 0, &seen);
        Vidr_SetDisplayCallBackEx(port, CALLBACK_display, &seen);
        Vidr_SetFileEndCallback(port, CALLBACK_fileEnd, &seen);
        QVERIFY(Vidr_OpenFile(port, QFile::encodeName(f.path).constData()));
        for (int i = 0; i < 25; ++i) {
            QVERIFY(Vidr_Play(port, nullptr));
            for (int k = 0; k < (i % 5); ++k)
                Vidr_Fast(port);
            QThread::msleep(static_cast<unsigned long>((i * 7) % 23));
            QVERIFY(Vidr_Stop(port));
            QCOMPARE(seen.inside.load(), 0);
            const int calls = seen.calls.load();
            QThread::msleep(3);
            QCOMPARE(seen.calls.load(), calls);
        }
        // Clearing a registration also ends its calls.
        QVERIFY(Vidr_Play(port, nullptr));
        QThread::msleep(20);
        QVERIFY(Vidr_SetDecCallBackExMend(port, nullptr, nullptr, 0, nullptr));
        QVERIFY(Vidr_SetDisplayCallBackEx(port, nullptr, nullptr));
        QVERIFY(Vidr_SetFileEndCallback(port, nullptr, nullptr));
        const int calls = seen.calls.load();
        QThread::msleep(60);
        QCOMPARE(seen.calls.load(), calls);
        QVERIFY(Vidr_FreePort(port));
    }

    // Close or FreePort while another thread keeps starting, speeding and seeking the port: once the
    // call has returned no callback runs, whatever the other thread's calls were doing.
    void noCallbackAfterCloseOrFree_data()
    {
        QTest::addColumn<bool>("free");
        QTest::newRow("close file") << false;
        QTest::newRow("free port") << true;
    }

    void noCallbackAfterCloseOrFree()
    {
        QFETCH(bool, free);
        const QByteArray path = QFile::encodeName(fixture("mp4").path);
        for (int i = 0; i < 12; ++i) {
            Seen seen;
            TestPort port;
            QVERIFY(port.Get());
            Vidr_SetDecCallBackExMend(port, CALLBACK_decode, nullptr, 0, &seen);
            Vidr_SetDisplayCallBackEx(port, CALLBACK_display, &seen);
            Vidr_SetFileEndCallback(port, CALLBACK_fileEnd, &seen);
            QVERIFY(Vidr_OpenFile(port, path.constData()));
            QVERIFY(Vidr_Play(port, nullptr));
            const int nPort = port;
            std::atomic<bool> bDone{false};
            std::thread other([&] {
                while (!bDone) {
                    Vidr_Play(nPort, nullptr);
                    Vidr_Fast(nPort);
                    Vidr_SetCurrentFrameNum(nPort, 40);
                }
            });
            QThread::msleep(static_cast<unsigned long>((i * 7) % 23));
            const BOOL bOk = free ? port.Free() : Vidr_CloseFile(port);
            const int inside = seen.inside.load();
            const int calls = seen.calls.load();
            bDone = true;
            other.join();
            QVERIFY(bOk);
            QCOMPARE(inside, 0);
            QThread::msleep(20);
            QCOMPARE(seen.calls.load(), calls);
        }
    }

    // A stop raised while a local file is being read (a port stopped, closed or freed): the read in
    // progress still gives the whole picture, an open in progress still reads the file's header, and
    // libav says nothing. libav looks at the stop between two fills of its read buffer; the pictures
    // here are many times its size, so a read the stop cut would hand on part of one.
    void stopMidReadKeepsPicturesWhole_data()
    {
        QTest::addColumn<int>("before");
        QTest::newRow("second picture") << 1;
        QTest::newRow("in the second group") << 30;
        QTest::newRow("last picture") << 49;
    }

    void stopMidReadKeepsPicturesWhole()
    {
        QFETCH(int, before);
        const QString path = m_dir.filePath("bigpictures.mp4");
        if (!QFile::exists(path))
            QVERIFY(
                RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=640x360:r=25:d=2,noise=alls=60:allf=t", "-c:v", "libx264",
                           "-qp", "8", "-preset", "ultrafast", "-g", "25", "-pix_fmt", "yuv420p", path}));
        const QByteArray name = QFile::encodeName(path);
        std::atomic<bool> bStop{false};
        vidr::InterruptFlags flags{&bStop, &bStop};
        unsigned nErr = 0;
        mediakit::AvPacketPtr pkt = mediakit::makePacket();
        std::vector<int> sizes; // as a reader that is never stopped gives them
        {
            auto pSrc = vidr::openFileSource(name.constData(), &flags, nullptr, &nErr);
            QVERIFY(pSrc);
            for (; pSrc->read(pkt.get()) >= 0; av_packet_unref(pkt.get()))
                sizes.push_back(pkt->size);
        }
        QCOMPARE(int(sizes.size()), 50);
        QVERIFY(*std::min_element(sizes.begin(), sizes.end()) > 8 * 32768);
        AvErrorLog avLog;
        bStop = true;
        QVERIFY(vidr::openFileSource(name.constData(), &flags, nullptr, &nErr));
        bStop = false;
        auto pSrc = vidr::openFileSource(name.constData(), &flags, nullptr, &nErr);
        QVERIFY(pSrc);
        for (int i = 0; i < before; ++i) {
            QVERIFY(pSrc->read(pkt.get()) >= 0);
            av_packet_unref(pkt.get());
        }
        bStop = true;
        QVERIFY(pSrc->read(pkt.get()) >= 0);
        QCOMPARE(pkt->size, sizes[size_t(before)]);
        QVERIFY(!(pkt->flags & AV_PKT_FLAG_CORRUPT));
        av_packet_unref(pkt.get());
        const QStringList lstComplaints = avLog.lines();
        QVERIFY2(lstComplaints.isEmpty(), qPrintable(lstComplaints.join(QLatin1Char('\n'))));
    }

    // A file-end callback that seeks back to the start loops the recording; Stop, however it meets
    // that callback (even while it is seeking), returns and no callback runs after it.
    void stopWhileLoopingFromFileEnd()
    {
        Seen seen;
        int port = -1;
        QVERIFY(Vidr_GetPort(&port));
        Vidr_SetFileEndCallback(port, CALLBACK_fileEndRewind, &seen);
        Vidr_SetDecCallBackExMend(port, CALLBACK_decode, nullptr, 0, &seen);
        QVERIFY(Vidr_OpenFile(port, QFile::encodeName(fixture("snd.mp4").path).constData()));
        QVERIFY(Vidr_Play(port, nullptr));
        for (int i = 0; i < 4; ++i)
            QVERIFY(Vidr_Fast(port));
        QVERIFY(waitFor([&] { return seen.fileEnd.load() >= 3; })); // it loops
        for (int i = 0; i < 20; ++i) {
            if (i % 2)
                QThread::msleep(static_cast<unsigned long>((i * 13) % 70));
            else
                QVERIFY(waitFor([&] { return seen.inside.load() > 0; })); // Stop during the callback
            QVERIFY(Vidr_Stop(port));
            QCOMPARE(seen.inside.load(), 0);
            const int calls = seen.calls.load();
            QThread::msleep(3);
            QCOMPARE(seen.calls.load(), calls);
            QVERIFY(Vidr_Play(port, nullptr));
            for (int k = 0; k < 4; ++k)
                QVERIFY(Vidr_Fast(port));
        }
        QVERIFY(Vidr_FreePort(port));
    }

    // A pure red picture stays red through the decode callback (Y, V, U order) and the conversions.
    void redStaysRed()
    {
        Seen seen;
        int port = -1;
        QVERIFY(Vidr_GetPort(&port));
        Vidr_SetDecCallBackExMend(port, CALLBACK_decode, nullptr, 0, &seen);
        QVERIFY(Vidr_OpenFile(port, QFile::encodeName(fixture("red").path).constData()));
        QVERIFY(Vidr_Play(port, nullptr));
        QVERIFY(Vidr_Pause(port, 1));
        QVERIFY(waitFor([&] {
            std::lock_guard<std::mutex> lk(seen.mutex);
            return !seen.lastYv12.isEmpty();
        }));
        QByteArray yv12;
        {
            std::lock_guard<std::mutex> lk(seen.mutex);
            yv12 = seen.lastYv12;
        }
        const int w = 160, h = 120;
        QCOMPARE(yv12.size(), w * h * 3 / 2);
        const auto y = quint8(yv12[w * h / 2 + w / 2]);
        const auto v = quint8(yv12[w * h + 10]);             // second plane: V (Cr), high for red
        const auto u = quint8(yv12[w * h + w * h / 4 + 10]); // third plane: U (Cb), low for red
        QVERIFY2(std::abs(int(y) - 81) < 10, qPrintable(QString::number(y)));
        QVERIFY2(v > 220, qPrintable(QString::number(v)));
        QVERIFY2(u < 110, qPrintable(QString::number(u)));

        QByteArray bmp(w * h * 5, 0);
        int len = 0;
        QVERIFY(Vidr_ConvertToBmp(yv12.data(), yv12.size(), w, h, VIDR_T_YV12, bmp.data(), bmp.size(), &len));
        QImage img;
        QVERIFY(img.loadFromData(reinterpret_cast<const uchar*>(bmp.constData()), len, "BMP"));
        QCOMPARE(img.size(), QSize(w, h));
        QVERIFY(near(centreOf(img, 80, 60), 255, 0, 0));
        // Too small a buffer fails cleanly.
        QCOMPARE(Vidr_ConvertToBmp(yv12.data(), yv12.size(), w, h, VIDR_T_YV12, bmp.data(), 100, &len), 0);
        QCOMPARE(Vidr_ConvertToBmp(yv12.data(), 10, w, h, VIDR_T_YV12, bmp.data(), bmp.size(), &len), 0);

        for (bool jpeg : {false, true}) {
            const QString file = m_dir.filePath(jpeg ? "red.jpeg" : "red.bmp");
            QVERIFY(jpeg ? Vidr_ConvertToJpegFile(yv12.data(), yv12.size(), w, h, 3, QFile::encodeName(file).data())
                         : Vidr_ConvertToBmpFile(yv12.data(), yv12.size(), w, h, 3, QFile::encodeName(file).data()));
            QImage fromFile(file);
            QCOMPARE(fromFile.size(), QSize(w, h));
            QVERIFY(near(fromFile.pixelColor(80, 60), 255, 0, 0));

            QByteArray buf(w * h * 5, 0);
            DWORD got = 0;
            QVERIFY(jpeg ? Vidr_GetJPEG(port, reinterpret_cast<PBYTE>(buf.data()), DWORD(buf.size()), &got)
                         : Vidr_GetBMP(port, reinterpret_cast<PBYTE>(buf.data()), DWORD(buf.size()), &got));
            QImage shown;
            QVERIFY(
                shown.loadFromData(reinterpret_cast<const uchar*>(buf.constData()), int(got), jpeg ? "JPEG" : "BMP"));
            QCOMPARE(shown.size(), QSize(w, h));
            QVERIFY(near(shown.pixelColor(10, 10), 255, 0, 0));
            QCOMPARE(Vidr_GetBMP(port, reinterpret_cast<PBYTE>(buf.data()), 64, &got), 0);
            QCOMPARE(Vidr_GetLastError(port), DWORD(VIDR_ERR_BUF_OVER));
        }
        QVERIFY(Vidr_FreePort(port));
    }

    // Full-range pictures (MJPEG's 4:2:2, H.264 that says so) and limited-range ones keep their levels
    // in the window and in both snapshots, and swscale has nothing to say on the way to them or to
    // the decode callback (handed a full-range pixel format it warns: a terminal line per snapshot,
    // and per picture on screen).
    void rangesKeptQuietly_data()
    {
        QTest::addColumn<QStringList>("encode");
        QTest::addColumn<QString>("name");
        QTest::newRow("MJPEG 4:2:2, full range") << QStringList{"-c:v", "mjpeg", "-pix_fmt", "yuvj422p"} << "full.avi";
        QTest::newRow("H.264, full range") << QStringList{"-c:v", "libx264", "-pix_fmt", "yuvj420p"} << "full.mp4";
        QTest::newRow("H.264, limited range") << QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p"} << "limited.mkv";
    }

    void rangesKeptQuietly()
    {
        QFETCH(QStringList, encode);
        QFETCH(QString, name);
        // Grey 48 of 255: taken in the wrong range it comes out as 37 or 57.
        const int nGrey = 48;
        const QString path = m_dir.filePath(name);
        QVERIFY(RunFfmpeg(QStringList{"-f", "lavfi", "-i", "color=c=0x303030:s=160x120:r=25:d=1"} + encode
                          + QStringList{path}));
        const int w = 160, h = 120;
        AvErrorLog avLog(true);
        QWidget wnd;
        wnd.resize(w, h);
        wnd.show();
        Seen seen;
        int port = -1;
        QVERIFY(Vidr_GetPort(&port));
        Vidr_SetDecCallBackExMend(port, CALLBACK_decode, nullptr, 0, &seen);
        QVERIFY(Vidr_OpenFile(port, QFile::encodeName(path).constData()));
        QVERIFY(Vidr_Play(port, reinterpret_cast<HWND>(&wnd)));
        QVERIFY(Vidr_Pause(port, 1));
        QVERIFY(waitFor([&] { return near(wnd.grab().toImage().pixelColor(w / 2, h / 2), nGrey, nGrey, nGrey, 4); }));
        QVERIFY(waitFor([&] {
            std::lock_guard<std::mutex> lk(seen.mutex);
            return !seen.lastYv12.isEmpty();
        }));
        for (bool bJpeg : {false, true}) {
            QByteArray buf(w * h * 5, 0);
            DWORD got = 0;
            QVERIFY(bJpeg ? Vidr_GetJPEG(port, reinterpret_cast<PBYTE>(buf.data()), DWORD(buf.size()), &got)
                          : Vidr_GetBMP(port, reinterpret_cast<PBYTE>(buf.data()), DWORD(buf.size()), &got));
            QImage shot;
            QVERIFY(
                shot.loadFromData(reinterpret_cast<const uchar*>(buf.constData()), int(got), bJpeg ? "JPEG" : "BMP"));
            const QColor c = shot.pixelColor(w / 2, h / 2);
            QVERIFY2(near(c, nGrey, nGrey, nGrey, 4), qPrintable(QString("%1 %2").arg(bJpeg).arg(c.name())));
        }
        QVERIFY(Vidr_FreePort(port));
        // (The MJPEG decoder's own note when it is drained is not ours to mend.)
        const QStringList scaler = avLog.lines().filter(QStringLiteral("swscaler"));
        QVERIFY2(scaler.isEmpty(), qPrintable(scaler.join('\n')));
    }

    // Region 0 shows the whole picture in its widget, region 1 the chosen source rectangle.
    void displayRegions()
    {
        QWidget main, overview;
        main.resize(320, 240);
        overview.resize(100, 80);
        main.show();
        overview.show();
        Seen seen;
        int port = -1;
        QVERIFY(Vidr_GetPort(&port));
        Vidr_SetDisplayCallBackEx(port, CALLBACK_display, &seen);
        QVERIFY(Vidr_RegisterDrawFunEx(port, 0, CALLBACK_draw, &seen));
        QVERIFY(Vidr_OpenFile(port, QFile::encodeName(fixture("quad").path).constData()));
        QVERIFY(Vidr_Play(port, reinterpret_cast<HWND>(&main)));
        QVERIFY(Vidr_Pause(port, 1));
        QVERIFY(waitFor([&] { return seen.calls.load() > 0; }));
        RECT topRight{80, 0, 160, 60};
        QVERIFY(Vidr_SetDisplayRegion(port, 1, &topRight, reinterpret_cast<HWND>(&overview), 1));
        QVERIFY(Vidr_RefreshPlayEx(port, 0));
        QVERIFY(waitFor([&] {
            const QImage a = main.grab().toImage();
            const QImage b = overview.grab().toImage();
            return near(a.pixelColor(40, 40), 255, 0, 0) && near(a.pixelColor(280, 40), 0, 0, 255)
                && near(a.pixelColor(5, 5), 255, 255, 255, 10) && near(a.pixelColor(40, 200), 0, 255, 0)
                && near(b.pixelColor(10, 10), 0, 0, 255) && near(b.pixelColor(90, 70), 0, 0, 255);
        }));
        QVERIFY(seen.draws.load() > 0);
        // Turned right by 90 degrees the bottom-left (green) quarter comes to the top-left.
        QVERIFY(Vidr_SetRotateAngle(port, 0, IMG_TURN_RIGHT90));
        QVERIFY(waitFor([&] { return near(main.grab().toImage().pixelColor(40, 40), 0, 255, 0); }));
        QVERIFY(Vidr_Stop(port));
        const int draws = seen.draws.load();
        main.grab();
        QCOMPARE(seen.draws.load(), draws); // stopped: no draw callback
        QVERIFY(Vidr_FreePort(port));
    }

    // Sound on: the recording's sound is decoded and waits in the mixer for its pictures; the pictures
    // play all the same (no device here), the end arrives once and Stop leaves nothing behind.
    void soundFollowsPlay_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("mp4 with AAC") << "snd.mp4";
        QTest::newRow("ts with MPEG audio") << "snd.ts";
        QTest::newRow("avi with mono G.711") << "snd.avi";
    }

    void soundFollowsPlay()
    {
        QFETCH(QString, name);
        auto& mix = vidr::sound::mixer();
        Seen seen;
        TestPort port;
        QVERIFY(port.Get());
        Vidr_SetDecCallBackExMend(port, CALLBACK_decode, nullptr, 0, &seen);
        Vidr_SetFileEndCallback(port, CALLBACK_fileEnd, &seen);
        QVERIFY(Vidr_OpenFile(port, QFile::encodeName(fixture(name).path).constData()));
        QVERIFY(Vidr_PlaySoundShare(port));
        QVERIFY(Vidr_SetVolume(port, 40000));
        QVERIFY(Vidr_AdjustWaveAudio(port, 20));
        QVERIFY(Vidr_Play(port, nullptr));
        QVERIFY(waitFor([&] { return mix.queuedFrames(port) > 0; }));
        // A second of recording; a sanitizer build on a busy machine plays it many times slower (the
        // G.711 file in AVI took over 30 s under ThreadSanitizer on two cores shared with other suites).
        QVERIFY(waitFor([&] { return seen.fileEnd.load() > 0; }, 120000));
        QThread::msleep(50);
        QCOMPARE(seen.fileEnd.load(), 1);
        {
            std::lock_guard<std::mutex> lk(seen.mutex);
            QCOMPARE(int(seen.decoded.size()), 25);
            QCOMPARE(seen.decoded.back(), 24);
        }
        QVERIFY(Vidr_Stop(port));
        QCOMPARE(mix.queuedFrames(port), 0);
        QVERIFY(Vidr_StopSoundShare(port));
        QVERIFY(Vidr_StopSoundShare(port)); // not sharing any more: still fine

        // Sound off: nothing reaches the mixer.
        QVERIFY(Vidr_Play(port, nullptr));
        for (int i = 0; i < 4; ++i)
            QVERIFY(Vidr_Fast(port));
        QVERIFY(waitFor([&] { return mix.queuedFrames(port) > 0 || seen.fileEnd.load() > 1; }, 120000));
        QCOMPARE(mix.queuedFrames(port), 0);
        QVERIFY(port.Free());
    }

    // Exclusive sound mutes the shared ports until it ends; sound calls on bad ports fail.
    void soundModes()
    {
        auto& mix = vidr::sound::mixer();
        int a = -1, b = -1;
        QVERIFY(Vidr_GetPort(&a));
        QVERIFY(Vidr_GetPort(&b));
        QVERIFY(Vidr_PlaySoundShare(a));
        QVERIFY(mix.isAudible(a));
        QVERIFY(!mix.isAudible(b));
        QVERIFY(Vidr_PlaySound(b));
        QVERIFY(!mix.isAudible(a));
        QVERIFY(mix.isAudible(b));
        QVERIFY(Vidr_StopSound());
        QVERIFY(mix.isAudible(a));
        QVERIFY(!mix.isAudible(b));
        QCOMPARE(Vidr_AdjustWaveAudio(a, 101), 0);
        QCOMPARE(Vidr_GetLastError(a), DWORD(VIDR_ERR_PARA_OVER));
        QVERIFY(Vidr_FreePort(a));
        QVERIFY(!mix.isAudible(a)); // a freed port is heard no more
        QCOMPARE(Vidr_PlaySoundShare(a), 0);
        QCOMPARE(Vidr_SetVolume(-1, 100), 0);
        QCOMPARE(Vidr_PlaySound(VIDR_MAX_PORT), 0);
        QVERIFY(Vidr_FreePort(b));
    }

    // Damaged data in the middle of a recording: playback goes on past it to the end.
    void corruptMiddle_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<bool>("skipErrors");
        QTest::newRow("ts") << "ts" << false;
        QTest::newRow("mp4") << "mp4" << false;
        QTest::newRow("mp4 skipping damaged pictures") << "mp4" << true;
        QTest::newRow("mkv") << "mkv" << false;
    }

    void corruptMiddle()
    {
        QFETCH(QString, container);
        QFETCH(bool, skipErrors);
        QFile in(fixture(container).path);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        // The middle of the media data: for MP4 the middle of the 'mdat' box, else of the file.
        qint64 at = bytes.size() / 2;
        if (container == "mp4") {
            qint64 pos = 0;
            while (pos + 8 <= bytes.size()) {
                const quint32 size = qFromBigEndian<quint32>(bytes.constData() + pos);
                if (bytes.mid(int(pos) + 4, 4) == "mdat") {
                    at = pos + size / 2;
                    break;
                }
                QVERIFY(size >= 8);
                pos += size;
            }
        }
        quint32 x = 99;
        for (int i = 0; i < 3000 && at + i < bytes.size(); ++i) {
            x = x * 1103515245u + 12345u;
            bytes[int(at) + i] = char(x >> 24);
        }
        const QString path = m_dir.filePath(QStringLiteral("damaged-%1.%2").arg(skipErrors).arg(container));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();

        Seen seen;
        // Freed on every way out, so a failed check leaves no port calling back into a gone Seen.
        TestPort port;
        QVERIFY(port.Get());
        Vidr_SetDecCallBackExMend(port, CALLBACK_decode, nullptr, 0, &seen);
        Vidr_SetFileEndCallback(port, CALLBACK_fileEnd, &seen);
        Vidr_SetFileRefCallBack(port, CALLBACK_fileRef, &seen);
        QVERIFY(Vidr_OpenFile(port, QFile::encodeName(path).constData()));
        QVERIFY(Vidr_SkipErrorData(port, skipErrors));
        QVERIFY(Vidr_Play(port, nullptr));
        // The numbers checked below are the index's; pictures decoded before it is complete are counted instead.
        QVERIFY(Vidr_Pause(port, 1));
        QVERIFY(waitFor([&] { return seen.fileRef.load() == 1; }));
        QVERIFY(Vidr_Pause(port, 0));
        for (int i = 0; i < 4; ++i)
            QVERIFY(Vidr_Fast(port));
        QVERIFY(waitFor([&] { return seen.fileEnd.load() > 0; }));
        QThread::msleep(100);
        QCOMPARE(seen.fileEnd.load(), 1);
        const int total = int(Vidr_GetFileTotalFrames(port));
        QVERIFY2(total > 50, qPrintable(QString::number(total)));
        {
            std::lock_guard<std::mutex> lk(seen.mutex);
            QVERIFY2(int(seen.decoded.size()) > 50, qPrintable(QString::number(seen.decoded.size())));
            for (size_t i = 1; i < seen.decoded.size(); ++i)
                QVERIFY(seen.decoded[i] > seen.decoded[i - 1]);
            // The pictures after the damage are there, up to the last one (frames lost in the damage are
            // not counted in the file, so the numbers may be lower than in the undamaged recording).
            QCOMPARE(seen.decoded.back(), total - 1);
            QCOMPARE(seen.decodedMd5.value(total - 1), fixture(container).md5.last());
        }
        QCOMPARE(Vidr_GetPlayedTime(port), Vidr_GetFileTime(port));
        QVERIFY(Vidr_Stop(port));
        QVERIFY(port.Free());
    }

    // Frame numbers keep growing when the file index arrives in the middle of play, also after damage
    // that took frames out of the recording (the index does not count them).
    void numbersKeepGrowingWhenIndexArrives()
    {
        QFile in(fixture("ts").path);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        quint32 x = 7;
        for (int i = 0; i < 3000; ++i) {
            x = x * 1103515245u + 12345u;
            bytes[bytes.size() / 3 + i] = char(x >> 24);
        }
        const QString path = m_dir.filePath("damaged-late-index.ts");
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();

        Seen seen;
        int port = -1;
        QVERIFY(Vidr_GetPort(&port));
        Vidr_SetDecCallBackExMend(port, CALLBACK_decode, nullptr, 0, &seen);
        QVERIFY(Vidr_OpenFile(port, QFile::encodeName(path).constData()));
        QVERIFY(Vidr_Play(port, nullptr));
        QVERIFY(waitFor([&] {
            std::lock_guard<std::mutex> lk(seen.mutex);
            return !seen.decoded.empty() && seen.decoded.back() >= 45;
        }));
        QVERIFY(Vidr_Pause(port, 1));
        // Only now the index is asked for; play goes on with its numbers.
        QVERIFY(Vidr_SetFileRefCallBack(port, CALLBACK_fileRef, &seen));
        QVERIFY(waitFor([&] { return seen.fileRef.load() == 1; }));
        Vidr_SetFileEndCallback(port, CALLBACK_fileEnd, &seen);
        QVERIFY(Vidr_Play(port, nullptr));
        QVERIFY(waitFor([&] { return seen.fileEnd.load() > 0; }));
        const int nTotal = int(Vidr_GetFileTotalFrames(port)); // not under the lock the callbacks take
        {
            std::lock_guard<std::mutex> lk(seen.mutex);
            for (size_t i = 1; i < seen.decoded.size(); ++i)
                QVERIFY2(seen.decoded[i] > seen.decoded[i - 1],
                         qPrintable(QStringLiteral("%1 after %2").arg(seen.decoded[i]).arg(seen.decoded[i - 1])));
            QCOMPARE(seen.decoded.back(), nTotal - 1);
        }
        QVERIFY(Vidr_Stop(port));
        QVERIFY(Vidr_FreePort(port));
    }

    // Pictures served from the group cache (step back, reverse play) reach the decode callback too,
    // once each, in the order they are shown: a caller following the decoded pictures sees what is shown.
    void decodeCallbackForCachedPictures()
    {
        const Fixture& f = fixture("mp4");
        Seen seen;
        int port = -1;
        QVERIFY(Vidr_GetPort(&port));
        Vidr_SetDecCallBackExMend(port, CALLBACK_decode, nullptr, 0, &seen);
        Vidr_SetFileEndCallback(port, CALLBACK_fileEnd, &seen);
        Vidr_SetFileRefCallBack(port, CALLBACK_fileRef, &seen);
        QVERIFY(Vidr_OpenFile(port, QFile::encodeName(f.path).constData()));
        QVERIFY(Vidr_Play(port, nullptr));
        QVERIFY(Vidr_Pause(port, 1));
        QVERIFY(waitFor([&] { return seen.fileRef.load() == 1; }));
        QVERIFY(Vidr_SetCurrentFrameNum(port, 30));
        QThread::msleep(100); // the forward decoder fills its queue beyond 30
        auto shownBefore = [&](int limit) {
            std::lock_guard<std::mutex> lk(seen.mutex);
            std::vector<int> v;
            for (int n : seen.decoded) {
                if (n < limit)
                    v.push_back(n);
            }
            return v;
        };
        {
            std::lock_guard<std::mutex> lk(seen.mutex);
            seen.decoded.clear();
            seen.decodedMd5.clear();
        }
        for (int i = 0; i < 5; ++i)
            QVERIFY(Vidr_OneByOneBack(port));
        QCOMPARE(shownBefore(30), (std::vector<int>{29, 28, 27, 26, 25}));
        const int ends = seen.fileEnd.load();
        QVERIFY(Vidr_ReversePlay(port));
        for (int i = 0; i < 4; ++i)
            QVERIFY(Vidr_Fast(port));
        QVERIFY(waitFor([&] { return seen.fileEnd.load() > ends; }));
        std::vector<int> expected;
        for (int n = 29; n >= 0; --n)
            expected.push_back(n);
        QCOMPARE(shownBefore(30), expected);
        {
            std::lock_guard<std::mutex> lk(seen.mutex);
            for (int n = 0; n < 30; ++n)
                QCOMPARE(seen.decodedMd5.value(n), f.md5[n]);
        }
        // Freed without holding seen.mutex: FreePort waits for a callback in progress, which may be
        // waiting for that very lock.
        QVERIFY(Vidr_FreePort(port));
    }

    void versionAndNotSupported()
    {
        const DWORD v = Vidr_GetSdkVersion();
        QVERIFY((v >> 24) > 0);
        int port = -1;
        QVERIFY(Vidr_GetPort(&port));
        QCOMPARE(Vidr_SetStreamOpenMode(port, STREAME_FILE), 1);
        // Fisheye correction is supported now: a sub-port before Enable is out of order, Enable works.
        int nSub = -1;
        QCOMPARE(Vidr_FEC_GetPort(port, &nSub, INSTALL_CEILING, FEC_CORRECT_PTZ), 0);
        QCOMPARE(Vidr_GetLastError(port), DWORD(VIDR_ERR_ORDER));
        QCOMPARE(Vidr_FEC_Enable(port), 1);
        QCOMPARE(Vidr_CloseStream(port), 1);
        QVERIFY(Vidr_FreePort(port));
    }
};

QTEST_MAIN(TestVidarun)
#include "tst_vidarun.moc"
