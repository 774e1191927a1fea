// playlist_bench: how long the playlist takes to fill 200 generated recordings (size, duration, absolute
// range, 96x64 thumbnail, one file at a time through its worker) against `ffmpegthumbnailer -s 96` run
// over the same files one after another. Prints the ratio ours / reference; the target is at most 1.
// Usage: playlist_bench [work folder]   (needs /usr/bin/ffmpeg; the reference needs ffmpegthumbnailer)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>

#include "CPlaylist.h"
#include "GetThumbThread.h"

namespace {

const int kFiles = 200;

bool RunTool(const QString& strProgram, const QStringList& args)
{
    QProcess proc;
    proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proc.start(strProgram, args);
    return proc.waitForFinished(120000) && proc.exitStatus() == QProcess::NormalExit && proc.exitCode() == 0;
}

// A few distinct recordings, copied to 200 names (the content repeats, every path is read afresh).
QStringList MakeRecordings(const QString& strFolder)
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
            return {};
        listSources << strPath;
    }
    QStringList listFiles;
    for (int i = 0; i < kFiles; ++i) {
        const QString strPath = QDir(strFolder).filePath(QString("rec_%1.mp4").arg(i, 3, 10, QChar('0')));
        QFile::remove(strPath);
        if (!QFile::copy(listSources.at(i % listSources.size()), strPath))
            return {};
        listFiles << strPath;
    }
    return listFiles;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qputenv("QT_LOGGING_RULES", "default.debug=false");
    qSetMessagePattern("");
    const QString strFolder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("/tmp/playlist_bench");
    QDir().mkpath(strFolder);
    const QStringList listFiles = MakeRecordings(strFolder);
    if (listFiles.size() != kFiles) {
        std::fprintf(stderr, "could not generate the recordings in %s\n", qPrintable(strFolder));
        return 1;
    }

    // Ours: the playlist view itself, results collected on the GUI thread as in the program.
    QElapsedTimer timer;
    timer.start();
    CPlaylist list;
    for (const QString& strPath : listFiles) {
        OpenInfo st;
        st.FilePath = strPath;
        list.AddFile(&st);
    }
    int nReady = 0, nThumbs = 0, nRanges = 0;
    while (nReady < kFiles && timer.elapsed() < 600000) {
        app.processEvents(QEventLoop::WaitForMoreEvents, 50);
        nReady = nThumbs = nRanges = 0;
        for (int i = 0; i < list.count(); ++i) {
            CPlaylistItem* pEntry = list.GetEntryWidget(i);
            Item_FileInfo st;
            pEntry->GetFileInfo(&st);
            nReady += st.IsFileInfoReady ? 1 : 0;
            nThumbs += pEntry->GetThumbnail().isNull() ? 0 : 1;
            FILE_INFO_SYNC stRange;
            nRanges += pEntry->GetGlobalTimeRange(&stRange) ? 1 : 0;
        }
    }
    const double dOurs = timer.elapsed() / 1000.0;

    std::printf("playlist fill of %d recordings: %.2f s (%d read, %d thumbnails, %d absolute ranges)\n", kFiles, dOurs,
                nReady, nThumbs, nRanges);

    const QString strRef = QStandardPaths::findExecutable("ffmpegthumbnailer");
    if (strRef.isEmpty()) {
        std::printf("ffmpegthumbnailer is not installed: reference and ratio skipped "
                    "(apt-get install ffmpegthumbnailer)\n");
        return 0;
    }
    const QString strOut = QDir(strFolder).filePath("thumb.png");
    timer.restart();
    int nRefOk = 0;
    for (const QString& strPath : listFiles)
        nRefOk += RunTool(strRef, {"-s", "96", "-i", strPath, "-o", strOut}) ? 1 : 0;
    const double dRef = timer.elapsed() / 1000.0;
    std::printf("ffmpegthumbnailer -s 96 over the same files: %.2f s (%d thumbnails)\n", dRef, nRefOk);
    std::printf("%-40s %8s %8s\n", "figure", "ratio", "target");
    std::printf("%-40s %8.2f %8s\n", "playlist fill / ffmpegthumbnailer", dRef > 0 ? dOurs / dRef : 0.0, "<= 1");
    return 0;
}
