// A bare host for the play area: four generated recordings playing in a 2x2 grid, window 1
// selected. `playgrid_host OUT.png [SECONDS]` saves the grid as a picture after that many seconds.
#include <QApplication>
#include <QCommandLineParser>
#include <QDebug>
#include <QImage>
#include <QTemporaryDir>
#include <QTimer>

#include "CDlgShow.h"
#include "PlaylistTypes.h"
#include "TestMedia.h"

// Builds the four recordings, opens one in each window of a four-window grid, and selects window 1
// at full volume. If an output path is given, it grabs the grid as an image after the delay and
// exits with the save result.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString strOut = args.value(1);
    // The delay defaults to 3 seconds. A non-numeric argument converts to 0, so the grab then runs
    // as soon as the event loop starts.
    const int nSeconds = args.value(2, "3").toInt();
    TestMedia::LoadEnglish();

    QTemporaryDir dir;
    const QStringList patterns{"testsrc", "smptebars", "mandelbrot", "rgbtestsrc"};
    QStringList files;
    for (const QString& p : patterns) {
        // Each pattern becomes a 320x240, 25 fps, 10-second MP4 in the temporary folder. If any
        // one cannot be made, the host exits with code 2 before the grid is created.
        const QString f = TestMedia::MakeRecording(dir.path(), p + ".mp4", 320, 240, 25, 10, p);
        if (f.isEmpty())
            return 2;
        files << f;
    }

    CDlgShow grid(nullptr);
    grid.setWindowTitle("Ostrana play area");
    grid.setStyleSheet("CDlgShow{background-color: rgb(0, 12, 17);}");
    grid.resize(800, 600);
    grid.show();
    grid.SetPlayWndNum(4);
    // Every control-status signal from the grid refreshes its start page, as the explicit call
    // after selection does once.
    QObject::connect(&grid, &CDlgShow::Sig_UpdateCtrlStatus, &grid, [&grid] { grid.UpdateStartPageWnd(); });
    for (int i = 0; i < files.size(); ++i) {
        OpenInfo info;
        info.MediaType = MEDIA_SOURCE_FILE;
        info.FilePath = files[i];
        // A recording that fails to open is only reported, and the other windows still play.
        if (!grid.OpenAndPlay(i, &info))
            qWarning() << "could not play" << files[i];
    }
    grid.On_ChangeSelWnd(1);
    grid.SetVolume(1, true, 100, true);
    grid.UpdateStartPageWnd();

    if (!strOut.isEmpty()) {
        // The lambda captures the grid and path by reference, which stay alive for the whole of
        // exec(). Exit code 0 means the picture was saved and 3 that saving failed.
        QTimer::singleShot(nSeconds * 1000, &app, [&] {
            const bool bOk = grid.grab().toImage().save(strOut);
            qInfo() << "saved" << strOut << bOk;
            app.exit(bOk ? 0 : 3);
        });
    }
    return app.exec();
}
