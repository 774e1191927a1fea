// publish_bench: the publishing chain against GStreamer's own RTSP server (and, for HLS, GStreamer's
// HLS sink behind a plain static web server), in the same run on 127.0.0.1. bench/README.md says
// what each line means.
//
//   publish_bench [work folder] [measure...]     measures: 1 latency, 2 RTSP clients, 3 slices, 4 HLS,
//                                                          5 a new RTSP client
//   publish_bench --help                                  the usage
//
// The same binary is each of our processes, one per job:
//   publish_bench --clock                                  draws the screen clock on $DISPLAY
//   publish_bench --ours desktop|file SOURCE rtsp|hls RTSP_PORT HLS_PORT
//                                                          one publishing task as Flumino runs it,
//                                                          until SIGTERM
#include "BenchProcess.h"
#include "CProtocol.h"
#include "CThread.h"
#include "ScreenClock.h"
#include "ServerConfig.h"
#include "SupportCheck.h"
#include "TaskUrl.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <X11/Xlib.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFps = 25;
constexpr int kLatencyScreenWidth = 1280, kLatencyScreenHeight = 720;
constexpr int kLatencyPictures = 250; // measured, after the first second of each connection
constexpr int kLatencySkip = 25;
constexpr double kRtspWindowS = 10;
constexpr double kHlsWindowS = 20;
constexpr double kFullRate = 0.95;
constexpr int kSourceSeconds = 45; // longer than any run of the reference, which plays it once

QString g_strBin; // folder of this program and of publish_bench_gst

// --- the screen clock -------------------------------------------------------------------------

// Draws the clock into a pixmap and copies it to the window in one request, which the X server
// carries out whole: a capture never sees half of one time and half of the next.
int RunClock()
{
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        fprintf(stderr, "publish_bench --clock: no display\n");
        return 1;
    }
    const int s = DefaultScreen(d);
    const unsigned long black = BlackPixel(d, s), white = WhitePixel(d, s);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = 0x404040;
    const int w = DisplayWidth(d, s), h = DisplayHeight(d, s);
    Window win = XCreateWindow(d, RootWindow(d, s), 0, 0, unsigned(w), unsigned(h), 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(d, win);
    const int pw = kClockColumns * kClockCell, ph = kClockRows * kClockCell;
    Pixmap pm = XCreatePixmap(d, win, unsigned(pw), unsigned(ph), unsigned(DefaultDepth(d, s)));
    GC gc = XCreateGC(d, win, 0, nullptr);
    XSync(d, False);
    printf("READY\n");
    fflush(stdout);
    int64_t last = -1;
    for (;;) {
        const int64_t now = ScreenClockNowMs();
        if (now != last) {
            last = now;
            const uint32_t bits = ScreenClockBits(now);
            XSetForeground(d, gc, black);
            XFillRectangle(d, pm, gc, 0, 0, unsigned(pw), unsigned(ph));
            XSetForeground(d, gc, white);
            for (int i = 0; i < kClockColumns * kClockRows; ++i) {
                if (bits & (1u << i))
                    XFillRectangle(d, pm, gc, (i % kClockColumns) * kClockCell, (i / kClockColumns) * kClockCell,
                                   kClockCell, kClockCell);
            }
            XCopyArea(d, pm, win, gc, 0, 0, unsigned(pw), unsigned(ph), kClockLeft, kClockTop);
            XSync(d, False); // drawn now, not queued behind later times
        }
        usleep(300);
    }
}

// --- our side: one task in a process of its own ---------------------------------------------------

int RunOurs(const QStringList& args)
{
    // desktop|file SOURCE rtsp|hls RTSP_PORT HLS_PORT
    const bool bDesktop = args[0] == "desktop";
    const int nProtocol = args[2] == "hls" ? PROTOCOL_HLS : PROTOCOL_RTSP;
    CServerConfig::GetInstance()->SetRtspPort(args[3].toInt());
    CServerConfig::GetInstance()->SetHlsPort(args[4].toInt());
    std::unique_ptr<CThread> pThread;
    if (bDesktop)
        pThread = std::make_unique<CThreadDesktop>();
    else
        pThread = std::make_unique<CThreadLocalFile>();
    const QString strStream = CreateRandomStreamName();
    if (!pThread->SetTaskAndStart("bench", bDesktop ? QString() : args[1], strStream, nProtocol, NewTaskId())) {
        fprintf(stderr, "publish_bench --ours: the task did not start\n");
        return 1;
    }
    QElapsedTimer t;
    t.start();
    while (!pThread->Publisher()->IsPublished() && t.elapsed() < 20000) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    if (!pThread->Publisher()->IsPublished()) {
        fprintf(stderr, "publish_bench --ours: not published\n");
        return 1;
    }
    // The address the task table shows for it.
    QUrl u(TaskUrl(bDesktop ? TASK_DESKTOP : TASK_LOCAL_FILE, nProtocol, strStream));
    u.setHost("127.0.0.1");
    printf("URL %s\n", qPrintable(u.toString()));
    fflush(stdout);
    // Ends on SIGTERM (from the bench, which started it), through a pipe the event loop watches.
    static int s_stopPipe[2] = {-1, -1};
    if (pipe(s_stopPipe) != 0)
        return 1;
    signal(SIGTERM, [](int) {
        const char c = 1;
        [[maybe_unused]] const ssize_t n = write(s_stopPipe[1], &c, 1);
    });
    QSocketNotifier stop(s_stopPipe[0], QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    pThread->StopTask(pThread->TaskId(), true);
    pThread->wait(10000);
    pThread.reset();
    StopRtspServer();
    StopHlsServer();
    return 0;
}

// --- the driver ---------------------------------------------------------------------------------

int PickPort()
{
    static int n = 20000 + int(getpid() % 5000) * 4;
    for (int i = 0; i < 2000; ++i) {
        n = n >= 40000 ? 20000 : n + 1;
        if (IsPortFree(n))
            return n;
    }
    return 0;
}

double ProcessCpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray s = f.readAll();
    const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// A server of one side: one or more processes, the URL its clients open.
struct Server {
    std::vector<std::unique_ptr<QProcess>> procs;
    QString url;

    // Starts a process whose first line of output is "URL ..." (or any line when bUrl is false).
    bool Start(const QString& program, const QStringList& args, const QString& strLog, bool bUrl = true,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(env);
        p->setStandardErrorFile(strLog, QIODevice::Append);
        p->setStandardInputFile(QProcess::nullDevice());
        p->start(program, args);
        if (!p->waitForStarted(10000))
            return false;
        QElapsedTimer t;
        t.start();
        while (bUrl && !p->canReadLine() && t.elapsed() < 30000 && p->state() == QProcess::Running)
            p->waitForReadyRead(200);
        if (bUrl) {
            const QString line = QString::fromUtf8(p->readLine()).trimmed();
            if (!line.startsWith("URL ")) {
                fprintf(stderr, "%s gave no URL (see %s)\n", qPrintable(program), qPrintable(strLog));
                procs.push_back(std::move(p));
                Stop();
                return false;
            }
            url = line.mid(4);
        }
        procs.push_back(std::move(p));
        return true;
    }
    bool Running() const
    {
        return std::all_of(procs.begin(), procs.end(),
                           [](const std::unique_ptr<QProcess>& p) { return p->state() == QProcess::Running; });
    }
    double CpuSeconds() const
    {
        double s = 0;
        for (const auto& p : procs)
            s += ProcessCpuSeconds(p->processId());
        return s;
    }
    void Stop()
    {
        for (auto& p : procs) {
            p->terminate();
            if (!p->waitForFinished(10000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
        procs.clear();
    }
    ~Server() { Stop(); }
};

// One figure of one side, round by round. A round may lack the figure (the side's server did not
// start) or may have served nobody (no client got a picture), which a ratio must not hide.
struct Rounds {
    struct Round {
        bool bHave = false;
        double d = 0;
        bool bServed = true;
        QString why; // without the figure: why it is missing
    };
    std::vector<Round> r;
    void Add(int nRound, double d, bool bServed = true)
    {
        if (int(r.size()) <= nRound)
            r.resize(size_t(nRound) + 1);
        r[size_t(nRound)] = Round{true, d, bServed, QString()};
    }
    void Missing(int nRound, const QString& why)
    {
        if (int(r.size()) <= nRound)
            r.resize(size_t(nRound) + 1);
        r[size_t(nRound)] = Round{false, 0, false, why};
    }
    std::vector<double> Values() const
    {
        std::vector<double> v;
        for (const Round& x : r) {
            if (x.bHave)
                v.push_back(x.d);
        }
        return v;
    }
    QString Text(int nDecimals = 1) const
    {
        std::vector<double> s = Values();
        if (s.empty())
            return "-";
        std::sort(s.begin(), s.end());
        return QStringLiteral("%1 / %2 / %3")
            .arg(s.front(), 0, 'f', nDecimals)
            .arg(s[s.size() / 2], 0, 'f', nDecimals)
            .arg(s.back(), 0, 'f', nDecimals);
    }
};

// ours / peer per round (min / median / max), "-" without pairs. A round that cannot give a ratio
// is named: a side that did not run, or served nobody, or a figure of 0 on either side.
QString RatioText(const Rounds& ours, const Rounds& peer)
{
    Rounds ratio;
    QStringList notes;
    const size_t n = std::max(ours.r.size(), peer.r.size());
    for (size_t i = 0; i < n; ++i) {
        const Rounds::Round o = i < ours.r.size() ? ours.r[i] : Rounds::Round();
        const Rounds::Round p = i < peer.r.size() ? peer.r[i] : Rounds::Round();
        QString why;
        const auto missing = [](const Rounds::Round& x, const char* side) {
            return QStringLiteral("%1 %2").arg(side).arg(x.why.isEmpty() ? QStringLiteral("did not run") : x.why);
        };
        if (!o.bHave || !p.bHave)
            why = !o.bHave && !p.bHave ? missing(o, "ours") + ", " + missing(p, "peer")
                : !o.bHave             ? missing(o, "ours")
                                       : missing(p, "peer");
        else if (!o.bServed || !p.bServed)
            why = !o.bServed && !p.bServed ? "neither served anyone"
                : !o.bServed               ? "ours served nobody"
                                           : "peer served nobody";
        else if (o.d <= 0 || p.d <= 0)
            why = o.d <= 0 && p.d <= 0 ? "both 0" : o.d <= 0 ? "ours 0" : "peer 0";
        if (why.isEmpty())
            ratio.Add(int(i), o.d / p.d);
        else
            notes << QStringLiteral("round %1: %2").arg(i + 1).arg(why);
    }
    QString text = ratio.Text(2);
    if (!notes.isEmpty())
        text += " (" + notes.join("; ") + ")";
    return text;
}

void PrintLine(const QString& figure, const Rounds& ours, const Rounds& peer, int nDecimals = 1)
{
    printf("%-52s %-22s %-22s %s\n", qPrintable(figure), qPrintable(ours.Text(nDecimals)),
           qPrintable(peer.Text(nDecimals)), qPrintable(RatioText(ours, peer)));
    fflush(stdout);
}

void PrintHeader(const char* title)
{
    printf("\n%s\n%-52s %-22s %-22s %s\n", title, "figure (min / median / max of the rounds)", "ours", "peer",
           "ours/peer");
}

double Centile(std::vector<double> v, double q)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

// --- 1. latency from the screen clock ----------------------------------------------------------------

struct LatencyRun {
    std::vector<double> ms;
    int nUnread = 0;
};

LatencyRun Watch(const QString& url)
{
    LatencyRun r;
    QProcess p;
    p.start(g_strBin + "/publish_bench_gst",
            {"watch", url, QString::number(kLatencyScreenWidth), QString::number(kLatencyScreenHeight),
             QString::number(kLatencySkip + kLatencyPictures)});
    if (!p.waitForFinished(90000)) {
        p.kill();
        p.waitForFinished(5000);
    }
    const QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
    int n = 0;
    for (const QByteArray& l : lines) {
        if (l.isEmpty() || n++ < kLatencySkip)
            continue;
        if (l.startsWith("L "))
            r.ms.push_back(l.mid(2).toDouble());
        else
            ++r.nUnread;
    }
    return r;
}

bool StartXvfb(QProcess* pXvfb, const QString& strScreen, QString* pDisplay)
{
    for (int n = 150; n < 199; ++n) {
        if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))
            || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n)))
            continue;
        pXvfb->start("/usr/bin/Xvfb", {QStringLiteral(":%1").arg(n), "-screen", "0", strScreen, "-nolisten", "tcp"});
        if (!pXvfb->waitForStarted(5000))
            return false;
        QElapsedTimer t;
        t.start();
        while (!QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)) && t.elapsed() < 10000
               && pXvfb->state() == QProcess::Running)
            QThread::msleep(20);
        if (pXvfb->state() == QProcess::Running) {
            *pDisplay = QStringLiteral(":%1").arg(n);
            return true;
        }
    }
    return false;
}

void StopProcess(QProcess* p)
{
    if (p->state() == QProcess::NotRunning)
        return;
    p->terminate();
    if (!p->waitForFinished(5000)) {
        p->kill();
        p->waitForFinished(5000);
    }
}

void MeasureLatency(const QString& strWork, int nRounds)
{
    QProcess xvfb;
    QString strDisplay;
    if (!StartXvfb(&xvfb, QStringLiteral("%1x%2x24").arg(kLatencyScreenWidth).arg(kLatencyScreenHeight), &strDisplay)) {
        fprintf(stderr, "latency: no Xvfb\n");
        return;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", strDisplay);
    QProcess clock;
    clock.setProcessEnvironment(env);
    clock.start(g_strBin + "/publish_bench", {"--clock"});
    if (!clock.waitForReadyRead(10000)) {
        fprintf(stderr, "latency: the screen clock did not start\n");
        StopProcess(&xvfb);
        return;
    }
    const QString strLog = strWork + "/latency.log";
    // The reference encodes as our screen encoder does (same preset and tuning, one key picture a
    // second, the same rate), so the two differ in the chain around the encoder.
    const QString strPeerLaunch =
        "( ximagesrc use-damage=false ! video/x-raw,framerate=25/1 ! videoconvert ! video/x-raw,format=I420 ! "
        "x264enc tune=zerolatency speed-preset=ultrafast bitrate=4096 key-int-max=25 threads=1 ! "
        "rtph264pay name=pay0 pt=96 config-interval=-1 )";
    Rounds med[2], p95[2], unread[2];
    std::vector<double> all[2];
    for (int round = 0; round < nRounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            Server srv;
            const QString port = QString::number(PickPort());
            const bool bOk = side == 0
                ? srv.Start(g_strBin + "/publish_bench",
                            {"--ours", "desktop", "-", "rtsp", port, QString::number(PickPort())}, strLog, true, env)
                : srv.Start(g_strBin + "/publish_bench_gst", {"serve", port, "peer", strPeerLaunch}, strLog, true, env);
            if (!bOk)
                continue;
            const LatencyRun r = Watch(srv.url);
            srv.Stop();
            if (r.ms.empty()) {
                fprintf(stderr, "latency: %s gave no picture\n", side == 0 ? "ours" : "peer");
                continue;
            }
            med[side].Add(round, Centile(r.ms, 0.5));
            p95[side].Add(round, Centile(r.ms, 0.95));
            unread[side].Add(round, r.nUnread);
            all[side].insert(all[side].end(), r.ms.begin(), r.ms.end());
        }
    }
    StopProcess(&clock);
    StopProcess(&xvfb);
    PrintHeader(
        qPrintable(QStringLiteral("1. Latency, screen clock to decoded picture: %1x%2 Xvfb at 25 fps, RTSP/TCP, "
                                  "%3 pictures per round after the first second")
                       .arg(kLatencyScreenWidth)
                       .arg(kLatencyScreenHeight)
                       .arg(kLatencyPictures)));
    PrintLine("(1a) median latency (ms)", med[0], med[1]);
    PrintLine("(1b) 95th centile latency (ms)", p95[0], p95[1]);
    PrintLine("(1c) pictures whose clock could not be read", unread[0], unread[1], 0);
    printf("%-52s %-22.1f %-22.1f\n", "(1d) median of all rounds' pictures (ms)", Centile(all[0], 0.5),
           Centile(all[1], 0.5));
}

// --- 2-4. clients at full rate ------------------------------------------------------------------------

struct Source {
    QString path;
    QSet<QByteArray> md5s; // the decoded pictures of the file
};

bool MakeSource(const QString& strPath, int nSlices, Source* pSrc)
{
    pSrc->path = strPath;
    if (!QFile::exists(strPath)) {
        // A 1080p camera: 25 fps, 4 Mbit/s, a key picture every 2 s, no B-frames.
        QStringList args{"-v",
                         "error",
                         "-y",
                         "-f",
                         "lavfi",
                         "-i",
                         QStringLiteral("testsrc2=size=1920x1080:rate=25:duration=%1").arg(kSourceSeconds),
                         "-c:v",
                         "libx264",
                         "-preset",
                         "veryfast",
                         "-pix_fmt",
                         "yuv420p",
                         "-bf",
                         "0",
                         "-g",
                         "50",
                         "-b:v",
                         "4M",
                         "-maxrate",
                         "4M",
                         "-bufsize",
                         "4M"};
        if (nSlices > 1)
            args << "-x264-params" << QStringLiteral("slices=%1").arg(nSlices);
        args << "-f"
             << "mpegts" << strPath + ".part";
        QProcess p;
        p.start("/usr/bin/ffmpeg", args);
        if (!p.waitForFinished(600000) || p.exitCode() != 0 || !QFile::rename(strPath + ".part", strPath)) {
            fprintf(stderr, "cannot write %s: %s\n", qPrintable(strPath), p.readAllStandardError().constData());
            return false;
        }
    }
    QProcess p;
    p.start("/usr/bin/ffmpeg", {"-v", "error", "-i", strPath, "-map", "0:v:0", "-f", "framemd5", "-"});
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return false;
    for (const QByteArray& l : p.readAllStandardOutput().split('\n')) {
        if (l.startsWith("0,"))
            pSrc->md5s.insert(l.split(',').last().trimmed());
    }
    return !pSrc->md5s.isEmpty();
}

struct Client {
    std::unique_ptr<QProcess> proc;
    QByteArray pending;
    std::vector<qint64> arrivalsMs; // of each picture, on the driver's clock
    std::vector<QByteArray> sums;   // framemd5 of each picture when decoding
    int nErrorLines = 0;
};

struct ClientsResult {
    int nServed = 0;           // clients that received any picture
    int nFull = 0;             // clients that received at least 95 % of the window's pictures
    double dWorstPct = 0;      // the smallest share of the window's pictures a client received
    double dMatchedPct = -1;   // decoding clients: pictures equal to one of the file's, in %
    int nErrors = 0;           // lines the decoding clients wrote to their error output
    double dCpuPerS = 0;       // the server's CPU seconds per second while the clients ran
    bool bServerEnded = false; // a server process ended during the run (its CPU is not known)
};

// Where a client's window opens: at its first picture dWarmMs after its first picture (the client's
// own probing comes in a burst first). HLS pictures come a segment at a time, so there the window
// opens with the first picture of a segment (after a pause) and ends just before the segment that is
// due when it closes: a viewer in real time then has exactly the window's pictures. -1 when not yet.
qint64 WindowStart(const std::vector<qint64>& arrivals, qint64 nWarmMs, bool bSegments, qint64 nNowMs)
{
    qint64 nFirstAfterWarm = -1;
    for (size_t i = 1; i < arrivals.size(); ++i) {
        if (arrivals[i] < arrivals.front() + nWarmMs)
            continue;
        if (nFirstAfterWarm < 0)
            nFirstAfterWarm = arrivals[i];
        if (!bSegments || arrivals[i] - arrivals[i - 1] >= 500)
            return arrivals[i];
    }
    // A viewer whose pictures trickle in without a pause (it is behind and fetching all the time)
    // is counted from its first picture after the warm-up once its window has passed.
    if (nFirstAfterWarm >= 0 && nNowMs >= nFirstAfterWarm + qint64(kHlsWindowS * 1000))
        return nFirstAfterWarm;
    return -1;
}

// N clients of one URL at once, each counted over its own window of dWindowS of wall-clock time: it
// keeps real time when it receives at least 95 % of the pictures real time makes in that window.
// With bDecode the clients decode and every picture's checksum is compared with the file's pictures.
ClientsResult RunClients(const Server& srv, int n, double dWindowS, bool bDecode, const Source& src,
                         const QString& strLog)
{
    const bool bRtsp = srv.url.startsWith("rtsp:");
    std::vector<Client> clients(static_cast<size_t>(n));
    QElapsedTimer clock;
    clock.start();
    const double dCpu0 = srv.CpuSeconds();
    for (Client& c : clients) {
        c.proc = std::make_unique<QProcess>();
        QStringList args{"-v", "error", "-nostdin"};
        if (bRtsp)
            args << "-rtsp_transport"
                 << "tcp";
        args << "-i" << srv.url << "-an"
             << "-map"
             << "0:v:0";
        if (bDecode)
            args << "-f"
                 << "framemd5";
        else
            args << "-c"
                 << "copy"
                 << "-f"
                 << "framecrc";
        args << "-flush_packets"
             << "1"
             << "-";
        Client* pc = &c;
        QObject::connect(pc->proc.get(), &QProcess::readyReadStandardOutput, [pc, &clock] {
            pc->pending += pc->proc->readAllStandardOutput();
            int nl;
            while ((nl = pc->pending.indexOf('\n')) >= 0) {
                const QByteArray l = pc->pending.left(nl);
                pc->pending.remove(0, nl + 1);
                if (!l.startsWith("0,"))
                    continue;
                pc->arrivalsMs.push_back(clock.elapsed());
                pc->sums.push_back(l.split(',').last().trimmed());
            }
        });
        c.proc->start("/usr/bin/ffmpeg", args);
        // Clients come 20 ms apart, not all in one instant: gst-rtsp-server 1.22 fails an assertion
        // (gst_rtsp_media_get_rates) and ends when many PLAY requests of a shared media cross.
        QElapsedTimer gap;
        gap.start();
        while (gap.elapsed() < 20)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    const qint64 nWindowMs = qint64(dWindowS * 1000);
    const qint64 nWarmMs = bRtsp ? 2000 : 8000;
    const qint64 nEndMs = bRtsp ? nWindowMs : nWindowMs - 250;
    const qint64 nStartCapMs = 15000; // a client with no picture by then has failed
    const qint64 nCapMs = nStartCapMs + nWarmMs + nWindowMs + 5000;
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const qint64 now = clock.elapsed();
        bool bDone = true;
        for (const Client& c : clients) {
            if (c.proc->state() == QProcess::NotRunning)
                continue;
            const qint64 start = WindowStart(c.arrivalsMs, nWarmMs, !bRtsp, now);
            if (start >= 0 ? now < start + nWindowMs + 100 : (now < nStartCapMs || !c.arrivalsMs.empty()))
                bDone = false;
        }
        if (bDone || now > nCapMs)
            break;
        QThread::msleep(5);
    }
    ClientsResult r;
    const qint64 nEndOfRunMs = clock.elapsed();
    // A process that is gone but not yet known to be has no /proc entry: its CPU reads 0.
    const double dCpu1 = srv.CpuSeconds();
    r.bServerEnded = !srv.Running() || dCpu1 < dCpu0;
    r.dCpuPerS = (dCpu1 - dCpu0) / (double(nEndOfRunMs) / 1000.0);
    QFile log(strLog);
    log.open(QIODevice::Append);
    for (Client& c : clients) {
        c.proc->kill();
        c.proc->waitForFinished(5000);
        const QByteArray err = c.proc->readAllStandardError();
        r.nErrors += err.count('\n');
        if (WindowStart(c.arrivalsMs, nWarmMs, !bRtsp, nEndOfRunMs) < 0)
            log.write("client without a window (" + QByteArray::number(int(c.arrivalsMs.size()))
                      + " pictures): " + err.left(300) + "\n");
    }
    r.dWorstPct = 1e9;
    int nPictures = 0, nMatched = 0;
    const double dExpected = dWindowS * kFps;
    for (const Client& c : clients) {
        const qint64 start = WindowStart(c.arrivalsMs, nWarmMs, !bRtsp, nEndOfRunMs);
        int nIn = 0;
        for (size_t i = 0; start >= 0 && i < c.arrivalsMs.size(); ++i) {
            if (c.arrivalsMs[i] >= start && c.arrivalsMs[i] < start + nEndMs) {
                ++nIn;
                ++nPictures;
                nMatched += src.md5s.contains(c.sums[i]);
            }
        }
        const double pct = 100.0 * nIn / dExpected;
        r.nServed += !c.arrivalsMs.empty();
        r.dWorstPct = std::min(r.dWorstPct, pct);
        r.nFull += nIn >= kFullRate * dExpected;
    }
    if (bDecode)
        r.dMatchedPct = nPictures ? 100.0 * nMatched / nPictures : 0;
    return r;
}

// The body of an HTTP GET on 127.0.0.1, empty on failure.
QByteArray HttpGet(const QString& strUrl)
{
    const QUrl u(strUrl);
    QTcpSocket s;
    s.connectToHost("127.0.0.1", quint16(u.port()));
    if (!s.waitForConnected(2000))
        return {};
    s.write("GET " + u.path(QUrl::FullyEncoded).toUtf8() + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray all;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3000 && (s.state() == QAbstractSocket::ConnectedState || s.bytesAvailable())) {
        s.waitForReadyRead(200);
        all += s.readAll();
    }
    if (!all.startsWith("HTTP/1.") || !all.contains(" 200"))
        return {};
    return all.mid(all.indexOf("\r\n\r\n") + 4);
}

// Both sides' viewers start once the playlist lists three segments, as a player joining a running
// publication finds it.
bool WaitForPlaylist(const QString& strUrl)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000) {
        if (HttpGet(strUrl).count("#EXTINF") >= 3)
            return true;
        QThread::msleep(200);
    }
    return false;
}

enum class Kind { Rtsp, Hls };

// Starts one side's server of the file: ours as a task, the reference as gst-rtsp-server (RTSP) or
// hlssink2 behind Python's static file server (HLS).
bool StartFileServer(int side, Kind kind, const Source& src, const QString& strWork, Server* pSrv)
{
    const QString strLog = strWork + "/clients.log";
    if (side == 0) {
        if (!pSrv->Start(g_strBin + "/publish_bench",
                         {"--ours", "file", src.path, kind == Kind::Hls ? "hls" : "rtsp", QString::number(PickPort()),
                          QString::number(PickPort())},
                         strLog))
            return false;
        return kind == Kind::Rtsp || WaitForPlaylist(pSrv->url);
    }
    if (kind == Kind::Rtsp) {
        // The file carries its parameter sets before each key picture. The payloader's own
        // (config-interval) go before every key slice, between the slices of a picture, which
        // decoders take for the start of another picture.
        return pSrv->Start(g_strBin + "/publish_bench_gst",
                           {"serve", QString::number(PickPort()), "peer",
                            "( filesrc location=" + src.path + " ! tsdemux ! h264parse ! rtph264pay name=pay0 pt=96 )"},
                           strLog);
    }
    const QString dir = strWork + "/hls-peer";
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    // clocksync plays the file at its own pace, as a live source would come.
    if (!pSrv->Start("/usr/bin/gst-launch-1.0",
                     {"-q", "filesrc", "location=" + src.path, "!", "tsdemux", "!", "h264parse", "!", "clocksync", "!",
                      "hlssink2", "location=" + dir + "/seg%05d.ts", "playlist-location=" + dir + "/live.m3u8",
                      "target-duration=2", "playlist-length=6", "max-files=10"},
                     strLog, false))
        return false;
    const QString port = QString::number(PickPort());
    if (!pSrv->Start("/usr/bin/python3", {"-m", "http.server", port, "--bind", "127.0.0.1", "--directory", dir}, strLog,
                     false))
        return false;
    pSrv->url = "http://127.0.0.1:" + port + "/live.m3u8";
    return WaitForPlaylist(pSrv->url);
}

constexpr int kServerTries = 3; // runs of one side in one round, when its server ends during the run

void MeasureClients(const QString& strWork, int nRounds, Kind kind, const std::vector<int>& counts, const Source& src,
                    const char* title)
{
    PrintHeader(title);
    const double dWindow = kind == Kind::Hls ? kHlsWindowS : kRtspWindowS;
    for (int n : counts) {
        const bool bDecode = n == 1;
        Rounds full[2], worst[2], matched[2], cpu[2], cpuPerClient[2], errors[2];
        for (int round = 0; round < nRounds; ++round) {
            for (int side = 0; side < 2; ++side) {
                // gst-rtsp-server 1.22 sometimes aborts while the first clients' requests cross (an
                // assertion in gst_rtsp_media_get_rates, written to clients.log), or stays up and
                // serves nobody (a PLAY stays waiting for a lock in gst_rtsp_stream_set_blocked): such a run says
                // nothing about either side's cost, so the side's round is run again, and said so.
                ClientsResult r;
                bool bRan = false;
                for (int nTry = 0; nTry < kServerTries && (!bRan || r.bServerEnded || r.nServed == 0); ++nTry) {
                    if (bRan)
                        printf("(%d %s, round %d: %s server %s (see clients.log); run again)\n", n,
                               kind == Kind::Hls ? "viewers" : "clients", round + 1, side == 0 ? "our" : "the peer's",
                               r.bServerEnded ? "ended during the run" : "served nobody");
                    Server srv;
                    bRan = StartFileServer(side, kind, src, strWork, &srv);
                    if (!bRan) {
                        fprintf(stderr, "%s server did not start\n", side == 0 ? "our" : "the reference");
                        break;
                    }
                    r = RunClients(srv, n, dWindow, bDecode, src, strWork + "/clients.log");
                }
                if (!bRan)
                    continue;
                const bool bServed = r.nServed > 0;
                full[side].Add(round, r.nFull, bServed);
                worst[side].Add(round, r.dWorstPct, bServed);
                if (r.bServerEnded) {
                    cpu[side].Missing(round, "server ended during the run");
                    cpuPerClient[side].Missing(round, "server ended during the run");
                } else {
                    cpu[side].Add(round, r.dCpuPerS * 100, bServed);
                    cpuPerClient[side].Add(round, r.dCpuPerS * 100 / n, bServed);
                }
                errors[side].Add(round, r.nErrors, bServed);
                if (bDecode)
                    matched[side].Add(round, r.dMatchedPct, bServed);
            }
        }
        const QString who = kind == Kind::Hls ? "viewers" : "clients";
        PrintLine(QStringLiteral("%1 %2: %2 at >= 95 % of real time").arg(n).arg(who), full[0], full[1], 0);
        PrintLine(QStringLiteral("%1 %2: worst %3's pictures, % of real time").arg(n).arg(who).arg(who.chopped(1)),
                  worst[0], worst[1]);
        if (bDecode) {
            PrintLine(QStringLiteral("%1 %2: decoded pictures equal to the file's (%)").arg(n).arg(who), matched[0],
                      matched[1]);
            PrintLine(QStringLiteral("%1 %2: decoder error lines").arg(n).arg(who), errors[0], errors[1], 0);
        }
        PrintLine(QStringLiteral("%1 %2: server CPU (% of one core)").arg(n).arg(who), cpu[0], cpu[1]);
        PrintLine(QStringLiteral("%1 %2: server CPU per %3 (% of one core)").arg(n).arg(who).arg(who.chopped(1)),
                  cpuPerClient[0], cpuPerClient[1], 2);
    }
}

// --- 5. answering a new client ----------------------------------------------------------------------

// One RTSP client on a connection of its own, spoken in-process so that only the server is timed.
class RawRtsp {
public:
    explicit RawRtsp(const QString& strUrl) : m_url(strUrl) {}
    bool Connect()
    {
        const QUrl u(m_url);
        m_sock.connectToHost("127.0.0.1", quint16(u.port(554)));
        return m_sock.waitForConnected(5000);
    }
    // Sends one request and reads its answer (headers and body); the status, 0 when none came.
    int Request(const QByteArray& method, const QString& strUrl, const QByteArray& extra = {})
    {
        m_sock.write(method + " " + strUrl.toUtf8() + " RTSP/1.0\r\nCSeq: " + QByteArray::number(++m_nSeq) + "\r\n"
                     + extra + (m_session.isEmpty() ? QByteArray() : "Session: " + m_session + "\r\n") + "\r\n");
        m_headers.clear();
        m_body.clear();
        QElapsedTimer t;
        t.start();
        while (!m_buf.contains("\r\n\r\n")) {
            if (t.elapsed() > 10000 || !m_sock.waitForReadyRead(int(10000 - t.elapsed())))
                return 0;
            m_buf += m_sock.readAll();
            SkipInterleaved();
        }
        const int nEnd = m_buf.indexOf("\r\n\r\n");
        m_headers = m_buf.left(nEnd);
        m_buf.remove(0, nEnd + 4);
        const int nLen = Header("Content-Length").toInt();
        while (m_buf.size() < nLen) {
            if (t.elapsed() > 10000 || !m_sock.waitForReadyRead(int(10000 - t.elapsed())))
                return 0;
            m_buf += m_sock.readAll();
        }
        m_body = m_buf.left(nLen);
        m_buf.remove(0, nLen);
        const QByteArray session = Header("Session").split(';').value(0).trimmed();
        if (!session.isEmpty())
            m_session = session;
        return m_headers.startsWith("RTSP/1.0 ") ? m_headers.mid(9, 3).toInt() : 0;
    }
    // The address to set up the first video stream at, from the description.
    QString VideoControl() const
    {
        const QByteArray base = Header("Content-Base");
        QString strBase = base.isEmpty() ? m_url : QString::fromUtf8(base);
        bool bVideo = false;
        for (const QByteArray& l : m_body.split('\n')) {
            const QByteArray line = l.trimmed();
            if (line.startsWith("m="))
                bVideo = line.startsWith("m=video");
            if (bVideo && line.startsWith("a=control:")) {
                const QString c = QString::fromUtf8(line.mid(10));
                if (c.startsWith("rtsp://"))
                    return c;
                return strBase.endsWith('/') ? strBase + c : strBase + "/" + c;
            }
        }
        return m_url;
    }
    // Waits for the first interleaved packet after PLAY.
    bool WaitForData()
    {
        QElapsedTimer t;
        t.start();
        while (!m_buf.startsWith('$')) {
            if (t.elapsed() > 10000 || !m_sock.waitForReadyRead(int(10000 - t.elapsed())))
                return false;
            m_buf += m_sock.readAll();
        }
        return true;
    }

private:
    QByteArray Header(const char* szName) const
    {
        for (const QByteArray& l : m_headers.split('\n')) {
            const int c = l.indexOf(':');
            if (c > 0 && l.left(c).trimmed().toLower() == QByteArray(szName).toLower())
                return l.mid(c + 1).trimmed();
        }
        return {};
    }
    // Drops the interleaved packets in front of an answer.
    void SkipInterleaved()
    {
        while (m_buf.size() >= 4 && m_buf.at(0) == '$') {
            const int n = 4 + (uint8_t(m_buf.at(2)) << 8 | uint8_t(m_buf.at(3)));
            if (m_buf.size() < n)
                return;
            m_buf.remove(0, n);
        }
    }

    QString m_url;
    QTcpSocket m_sock;
    QByteArray m_buf, m_headers, m_body, m_session;
    int m_nSeq = 0;
};

// DESCRIBE on a fresh connection: the milliseconds to its answer, -1 without a 200.
double DescribeMs(const QString& strUrl)
{
    QElapsedTimer t;
    t.start();
    RawRtsp c(strUrl);
    if (!c.Connect() || c.Request("DESCRIBE", strUrl, "Accept: application/sdp\r\n") != 200)
        return -1;
    return double(t.nsecsElapsed()) / 1e6;
}

// One client's whole visit: connect, DESCRIBE, SETUP over TCP, PLAY until the first packet comes,
// TEARDOWN.
bool Visit(const QString& strUrl)
{
    RawRtsp c(strUrl);
    if (!c.Connect() || c.Request("DESCRIBE", strUrl, "Accept: application/sdp\r\n") != 200)
        return false;
    if (c.Request("SETUP", c.VideoControl(), "Transport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n") != 200)
        return false;
    if (c.Request("PLAY", strUrl, "Range: npt=0.000-\r\n") != 200 || !c.WaitForData())
        return false;
    c.Request("TEARDOWN", strUrl);
    return true;
}

struct FirstPicture {
    double dMs = -1;    // from the client's start to its first decoded picture
    bool bFile = false; // that picture is one of the file's
};

// An ffmpeg client that decodes: how long until its first picture, and whether it is the file's.
FirstPicture FirstDecoded(const QString& strUrl, const Source& src)
{
    FirstPicture r;
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start("/usr/bin/ffmpeg",
            {"-v", "error", "-nostdin", "-rtsp_transport", "tcp", "-i", strUrl, "-an", "-map", "0:v:0", "-frames:v",
             "1", "-f", "framemd5", "-"});
    QByteArray out;
    while (t.elapsed() < 20000 && p.state() != QProcess::NotRunning && r.dMs < 0) {
        p.waitForReadyRead(50);
        out += p.readAllStandardOutput();
        for (const QByteArray& l : out.split('\n')) {
            if (l.startsWith("0,") && l.count(',') >= 5) {
                r.dMs = double(t.nsecsElapsed()) / 1e6;
                r.bFile = src.md5s.contains(l.split(',').last().trimmed());
            }
        }
    }
    p.kill();
    p.waitForFinished(5000);
    return r;
}

constexpr int kDescribes = 10;
constexpr int kFirstPictures = 5;
constexpr int kStormClients = 100;

void MeasureAnswers(const QString& strWork, int nRounds, const Source& src)
{
    PrintHeader("5. A new RTSP client of a running publication: the camera file of (2), RTSP/TCP");
    Rounds describe[2], first[2], firstFile[2], storm[2];
    for (int round = 0; round < nRounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            Server srv;
            if (!StartFileServer(side, Kind::Rtsp, src, strWork, &srv)) {
                fprintf(stderr, "%s server did not start\n", side == 0 ? "our" : "the reference");
                continue;
            }
            // Running for a while, as a viewer finds it; then the clients come at times that fall
            // anywhere in the key-picture interval.
            QThread::msleep(3000);
            std::vector<double> ms;
            for (int i = 0; i < kDescribes; ++i) {
                ms.push_back(DescribeMs(srv.url));
                QThread::msleep(230);
            }
            const bool bDescribed = std::none_of(ms.begin(), ms.end(), [](double d) { return d < 0; });
            describe[side].Add(round, Centile(ms, 0.5), bDescribed);
            std::vector<double> firstMs;
            int nFile = 0;
            for (int i = 0; i < kFirstPictures; ++i) {
                const FirstPicture f = FirstDecoded(srv.url, src);
                firstMs.push_back(f.dMs < 0 ? 1e9 : f.dMs);
                nFile += f.bFile;
                QThread::msleep(370);
            }
            const bool bPictures = std::any_of(firstMs.begin(), firstMs.end(), [](double d) { return d < 1e9; });
            first[side].Add(round, Centile(firstMs, 0.5), bPictures);
            firstFile[side].Add(round, 100.0 * nFile / kFirstPictures, bPictures);
            QElapsedTimer t;
            t.start();
            int nVisited = 0;
            for (int i = 0; i < kStormClients; ++i)
                nVisited += Visit(srv.url);
            storm[side].Add(round, double(t.elapsed()) / kStormClients, nVisited == kStormClients);
            if (nVisited != kStormClients)
                fprintf(stderr, "%s: %d of %d storm clients served\n", side == 0 ? "ours" : "peer", nVisited,
                        kStormClients);
        }
    }
    PrintLine(QStringLiteral("(5a) DESCRIBE answered, median of %1 (ms)").arg(kDescribes), describe[0], describe[1]);
    PrintLine(QStringLiteral("(5b) ffmpeg's first decoded picture, median of %1 (ms)").arg(kFirstPictures), first[0],
              first[1], 0);
    PrintLine("(5c) first pictures equal to one of the file's (%)", firstFile[0], firstFile[1], 0);
    PrintLine(QStringLiteral("(5d) reconnect storm, %1 visits: ms per visit").arg(kStormClients), storm[0], storm[1]);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    g_strBin = QCoreApplication::applicationDirPath();
    QStringList args = app.arguments().mid(1);
    if (!args.isEmpty() && args[0] == "--clock")
        return RunClock();
    if (args.size() == 6 && args[0] == "--ours")
        return RunOurs(args.mid(1));

    int exitCode = 0;
    if (bench::UsageAsked(
            argc, argv,
            "usage: publish_bench [work folder] [measure...]\n"
            "  Compares the publishing chain with gst-rtsp-server (HLS: hlssink2 behind a static web server)\n"
            "  in the same run on 127.0.0.1; bench/README.md says what each line means.\n"
            "  work folder  where the source files are written once and the logs go (default /tmp/publish_bench)\n"
            "  measures     1 latency, 2 RTSP clients, 3 slices, 4 HLS viewers, 5 a new RTSP client\n"
            "               (default: all)\n",
            &exitCode))
        return exitCode;
    const QString strWork = args.isEmpty() ? "/tmp/publish_bench" : args.takeFirst();
    QSet<int> measures;
    for (const QString& a : args)
        measures.insert(a.toInt());
    const auto want = [&](int m) { return measures.isEmpty() || measures.contains(m); };
    QDir().mkpath(strWork);
    const int nRounds = 3;

    double load[3] = {};
    getloadavg(load, 3);
    printf("publish_bench: ours = Flumino's task (Remuxa, TorreServer or HLSTorreServer, Grabix) in a process of "
           "its own;\npeer = gst-rtsp-server (HLS: hlssink2 + a static web server); %d rounds, sides interleaved. "
           "Load average at start %.1f %.1f %.1f on %ld cores.\n",
           nRounds, load[0], load[1], load[2], sysconf(_SC_NPROCESSORS_ONLN));
    fflush(stdout);

    if (want(1))
        MeasureLatency(strWork, nRounds);
    Source cam, sliced;
    if ((want(2) || want(4) || want(5)) && !MakeSource(strWork + "/camera-1080p-4M.ts", 1, &cam)) {
        fprintf(stderr, "publish_bench: no source file\n");
        return 1;
    }
    if (want(2))
        MeasureClients(strWork, nRounds, Kind::Rtsp, {1, 10, 40}, cam,
                       "2. RTSP/TCP clients of one publication: 1080p25 camera file at 4 Mbit/s, 10 s windows");
    if (want(3) && MakeSource(strWork + "/camera-1080p-4M-4slices.ts", 4, &sliced))
        MeasureClients(strWork, nRounds, Kind::Rtsp, {1}, sliced,
                       "3. Multi-slice source: the same camera with 4 slices a picture, one decoding RTSP/TCP client");
    if (want(4))
        MeasureClients(strWork, nRounds, Kind::Hls, {1, 20, 200}, cam,
                       "4. HLS viewers of one publication: the same camera file, 20 s windows");
    if (want(5))
        MeasureAnswers(strWork, nRounds, cam);
    getloadavg(load, 3);
    printf("\nLoad average at the end %.1f %.1f %.1f.\n", load[0], load[1], load[2]);
    return 0;
}
