// playlist_bench: how long the playlist takes to fill 200 generated recordings (size, duration, absolute
// range, 96x64 thumbnail, one file at a time through its worker) against libffmpegthumbnailer making a
// 96-pixel thumbnail of each file into memory in one process, and against `ffmpegthumbnailer -s 96` launched
// once per file. Each side runs in a child process of its own, so that its peak memory is its own; 3 rounds,
// the sides interleaved within each round. See bench/README.md.
// Usage: playlist_bench [work folder]   (needs /usr/bin/ffmpeg; the references are optional)
// Child mode, one side over the recordings of the work folder:
//   playlist_bench --side ours|library|launch FOLDER
// prints "seconds done PSS-kB tools-peak-kB CPU-seconds".
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <sstream>

#ifdef OSTRANA_HAVE_FFTHUMBNAILER
#include <libffmpegthumbnailer/videothumbnailerc.h>
#endif

#include "BenchProcess.h"
#include "CPlaylist.h"
#include "GetThumbThread.h"

namespace {

const int kFiles = 200;
const int kThumbSize = 96;

bool RunTool(const QString& strProgram, const QStringList& args)
{
    QProcess proc;
    proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proc.start(strProgram, args);
    return proc.waitForFinished(120000) && proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0;
}

QString RecordingPath(const QString& strFolder, int i)
{
    return QDir(strFolder).filePath(QString("rec_%1.mp4").arg(i, 3, 10, QChar('0')));
}

QStringList Recordings(const QString& strFolder)
{
    QStringList listFiles;
    for (int i = 0; i < kFiles; ++i)
        listFiles << RecordingPath(strFolder, i);
    return listFiles;
}

// A few distinct recordings, copied to 200 names (the content repeats, every path is read afresh).
bool MakeRecordings(const QString& strFolder)
{
    const struct {
        const char* size;
        const char* codec;
    } kKinds[] = {{"640x360", "libx264"}, {"320x240", "mpeg4"}, {"704x576", "libx264"}, {"854x480", "mpeg4"}};
    QStringList listSources;
    for (const auto& k : kKinds) {
        const QString strPath = QDir(strFolder).filePath(QString("source_%1_%2.mp4").arg(k.size, k.codec));
        if (!QFile::exists(strPath)
            && !RunTool("/usr/bin/ffmpeg",
                        {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                         QString("testsrc2=size=%1:rate=25").arg(k.size), "-t", "4", "-c:v", k.codec, "-pix_fmt",
                         "yuv420p", strPath}))
            return false;
        listSources << strPath;
    }
    for (int i = 0; i < kFiles; ++i) {
        const QString strPath = RecordingPath(strFolder, i);
        QFile::remove(strPath);
        if (!QFile::copy(listSources.at(i % listSources.size()), strPath))
            return false;
    }
    return true;
}

// The proportional set size of this process now, in kB (0 when the kernel does not say).
long PssKb()
{
    QFile f("/proc/self/smaps_rollup");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Ours: the playlist view itself, results collected on the GUI thread as in the program. Done counts the
// entries with everything read: file information, thumbnail and absolute range.
int FillPlaylist(QApplication& app, const QStringList& listFiles)
{
    QElapsedTimer timer;
    timer.start();
    CPlaylist list;
    for (const QString& strPath : listFiles) {
        OpenInfo st;
        st.FilePath = strPath;
        list.AddFile(&st);
    }
    // The worker reads the files in order: only the first entry not yet read is looked at after each batch
    // of events, so that the watching costs next to nothing against the work watched.
    // processEvents with a time limit does not wait for events: it would spin the GUI thread. The results
    // arrive as queued calls, and a slow heartbeat bounds the wait should one never come.
    QTimer heartbeat;
    heartbeat.start(200);
    int nNext = 0, nDone = 0;
    while (nNext < list.count() && timer.elapsed() < 600000) {
        app.processEvents(QEventLoop::WaitForMoreEvents);
        for (; nNext < list.count(); ++nNext) {
            CPlaylistItem* pEntry = list.GetEntryWidget(nNext);
            Item_FileInfo st;
            pEntry->GetFileInfo(&st);
            if (!st.IsFileInfoReady)
                break;
            FILE_INFO_SYNC stRange;
            nDone += !pEntry->GetThumbnail().isNull() && pEntry->GetGlobalTimeRange(&stRange) ? 1 : 0;
        }
    }
    return nDone;
}

#ifdef OSTRANA_HAVE_FFTHUMBNAILER
// The reference in-process: one thumbnailer, each file's thumbnail as raw RGB into memory. The thumbnail
// is taken from the start of the file, as the playlist takes its first picture.
int ThumbnailWithLibrary(const QStringList& listFiles)
{
    video_thumbnailer* pThumb = video_thumbnailer_create();
    video_thumbnailer_set_size(pThumb, kThumbSize, 0);
    pThumb->seek_percentage = 0;
    pThumb->thumbnail_image_type = Rgb;
    image_data* pImage = video_thumbnailer_create_image_data();
    int nDone = 0;
    for (const QString& strPath : listFiles) {
        if (video_thumbnailer_generate_thumbnail_to_buffer(pThumb, strPath.toLocal8Bit().constData(), pImage) == 0
            && pImage->image_data_size > 0)
            ++nDone;
    }
    video_thumbnailer_destroy_image_data(pImage);
    video_thumbnailer_destroy(pThumb);
    return nDone;
}
#endif

int ThumbnailWithLaunches(const QString& strTool, const QStringList& listFiles)
{
    int nDone = 0;
    for (const QString& strPath : listFiles)
        nDone += RunTool(strTool, {"-s", QString::number(kThumbSize), "-i", strPath, "-o", "/dev/null", "-c", "png"})
            ? 1
            : 0;
    return nDone;
}

double CpuSeconds(const rusage& ru)
{
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

int RunSide(QApplication& app, const QString& strSide, const QString& strFolder)
{
    const QStringList listFiles = Recordings(strFolder);
    QElapsedTimer timer;
    timer.start();
    int nDone = -1;
    if (strSide == "ours")
        nDone = FillPlaylist(app, listFiles);
#ifdef OSTRANA_HAVE_FFTHUMBNAILER
    else if (strSide == "library")
        nDone = ThumbnailWithLibrary(listFiles);
#endif
    else if (strSide == "launch")
        nDone = ThumbnailWithLaunches(QStandardPaths::findExecutable("ffmpegthumbnailer"), listFiles);
    if (nDone < 0)
        return 2;
    const double dSeconds = timer.elapsed() / 1000.0;
    // The launched tools are this child's children: the largest of their peaks is theirs to report.
    rusage ru{}, self{};
    getrusage(RUSAGE_CHILDREN, &ru);
    getrusage(RUSAGE_SELF, &self);
    const double dCpu = CpuSeconds(self) + CpuSeconds(ru);
    std::printf("%.3f %d %ld %ld %.3f\n", dSeconds, nDone, PssKb(), static_cast<long>(ru.ru_maxrss), dCpu);
    return 0;
}

struct SideRun {
    double dSeconds = 0;
    double dCpuSeconds = 0; // of the child and of what it launched
    int nDone = 0;
    double dPssMb = 0;
    double dPeakRssMb = 0; // the child's own; with launches, the largest launched tool's
    bool bOk = false;
};

// Runs one side in a child process of this program.
SideRun RunChild(const char* szSide, const std::string& strFolder)
{
    SideRun run;
    int fd[2];
    if (pipe(fd) != 0)
        return run;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fd[1], 1);
        close(fd[0]);
        close(fd[1]);
        execl("/proc/self/exe", "playlist_bench", "--side", szSide, strFolder.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fd[1]);
    std::string strOut;
    char buf[256];
    ssize_t n;
    while ((n = read(fd[0], buf, sizeof buf)) > 0)
        strOut.append(buf, static_cast<size_t>(n));
    close(fd[0]);
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    std::istringstream in(strOut);
    long nPssKb = 0, nLaunchedPeakKb = 0;
    run.bOk = WIFEXITED(status) && WEXITSTATUS(status) == 0
        && (in >> run.dSeconds >> run.nDone >> nPssKb >> nLaunchedPeakKb >> run.dCpuSeconds);
    run.dPssMb = nPssKb / 1024.0;
    run.dPeakRssMb = (std::strcmp(szSide, "launch") == 0 ? nLaunchedPeakKb : ru.ru_maxrss) / 1024.0;
    return run;
}

// One side's figures over the rounds; a failed child adds none.
struct SideRounds {
    bench::Rounds seconds, cpu, pss, rss;
    int nDone = 0;
    void add(const SideRun& run)
    {
        if (!run.bOk)
            return;
        seconds.add(run.dSeconds);
        cpu.add(run.dCpuSeconds);
        pss.add(run.dPssMb);
        rss.add(run.dPeakRssMb);
        nDone = run.nDone;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "default.debug=false");
    if (argc == 4 && std::strcmp(argv[1], "--side") == 0) {
        QApplication app(argc, argv);
        qSetMessagePattern("");
        return RunSide(app, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    int exitCode = 0;
    if (bench::UsageAsked(
            argc, argv,
            "usage: playlist_bench [work folder]\n"
            "  How long the playlist takes to fill 200 recordings against libffmpegthumbnailer in one\n"
            "  process and ffmpegthumbnailer once per file; the recordings are written into the work\n"
            "  folder (default /tmp/playlist_bench). Needs /usr/bin/ffmpeg; the references are optional.\n",
            &exitCode))
        return exitCode;
    const std::string strFolder = argc > 1 ? argv[1] : "/tmp/playlist_bench";
    QDir().mkpath(QString::fromStdString(strFolder));
    {
        QCoreApplication app(argc, argv);
        if (!MakeRecordings(QString::fromStdString(strFolder))) {
            std::fprintf(stderr, "could not generate the recordings in %s\n", strFolder.c_str());
            return 1;
        }
    }
#ifdef OSTRANA_HAVE_FFTHUMBNAILER
    const bool bLibrary = true;
#else
    const bool bLibrary = false;
#endif
    const bool bLaunch = !QStandardPaths::findExecutable("ffmpegthumbnailer").isEmpty();

    SideRounds ours, lib, launch;
    for (int round = 0; round < 3; ++round) {
        std::printf("round %d ...\n", round + 1);
        std::fflush(stdout);
        ours.add(RunChild("ours", strFolder));
        if (bLibrary)
            lib.add(RunChild("library", strFolder));
        if (bLaunch)
            launch.add(RunChild("launch", strFolder));
    }

    std::printf("\n%d recordings; min / median / max of 3 rounds; ratio = playlist / reference\n\n", kFiles);
    std::printf("| measure | playlist | reference | ratio |\n|---|---|---|---|\n");
    const char* szNoLib = bLibrary ? "" : " (libffmpegthumbnailer-dev not found at build time)";
    std::printf("| fill, s (%d of %d complete) | %s | libffmpegthumbnailer in-process %s (%d thumbnails)%s | %s |\n",
                ours.nDone, kFiles, ours.seconds.text().c_str(), lib.seconds.text().c_str(), lib.nDone, szNoLib,
                bench::RatioText(ours.seconds, lib.seconds).c_str());
    std::printf("| CPU, s | %s | %s | %s |\n", ours.cpu.text().c_str(), lib.cpu.text().c_str(),
                bench::RatioText(ours.cpu, lib.cpu).c_str());
    std::printf("| peak RSS, MB | %s | %s | %s |\n", ours.rss.text("%.0f").c_str(), lib.rss.text("%.0f").c_str(),
                bench::RatioText(ours.rss, lib.rss).c_str());
    std::printf("| PSS at the end, MB | %s | %s | %s |\n", ours.pss.text("%.0f").c_str(), lib.pss.text("%.0f").c_str(),
                bench::RatioText(ours.pss, lib.pss).c_str());
    std::printf("| fill, s, against one process launch per file | %s | ffmpegthumbnailer -s 96 x %d %s (%d "
                "thumbnails)%s | %s |\n",
                ours.seconds.text().c_str(), kFiles, launch.seconds.text().c_str(), launch.nDone,
                bLaunch ? "" : " (ffmpegthumbnailer not installed)",
                bench::RatioText(ours.seconds, launch.seconds).c_str());
    std::printf("| CPU, s, against the launches | %s | %s | %s |\n", ours.cpu.text().c_str(), launch.cpu.text().c_str(),
                bench::RatioText(ours.cpu, launch.cpu).c_str());
    std::printf("| peak RSS, MB, against the largest launch | %s | %s | %s |\n", ours.rss.text("%.0f").c_str(),
                launch.rss.text("%.0f").c_str(), bench::RatioText(ours.rss, launch.rss).c_str());
    return 0;
}
