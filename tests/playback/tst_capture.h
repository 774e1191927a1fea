#pragma once

#include <QObject>
#include <QString>
#include <QTemporaryDir>

class CPlayWnd;

class TestCapture : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    // Snapshots
    void fileNames_data();
    void fileNames();
    void bufferSizes_data();
    void bufferSizes();
    void freeSpace_data();
    void freeSpace();
    void folders();
    void shortWriteLeavesNothing();

    // Continuous capture, synthetic pictures
    void conCapRefusals_data();
    void conCapRefusals();
    void conCapInterval_data();
    void conCapInterval();
    void conCapLimitEndsRun();
    void conCapDiskFull();
    void conCapRingSize_data();
    void conCapRingSize();
    void conCapWriterBehind();
    void conCapRestartWithQueuedJobs();
    void conCapStopAndCloseMidRun();
    void conCapFailureDropsOnlyThatWindow();
    void conCapGridCloseWritesQueued();

    // Continuous capture of played recordings, identified by their burnt-in frame numbers
    void conCapEveryNFrames();
    void conCapEveryNSeconds();

private:
    // A shown window playing strFile, paused at its first pictures.
    CPlayWnd* StartPaused(const QString& strFile, int nIndex = 3);
    QString NewFolder(const QString& strName);

    QTemporaryDir m_dir;
    QString m_strSmall;   // 160 x 120, ffmpeg test pattern
    QString m_strCif;     // 704 x 288
    QString m_strCounted; // mkrecording: 320 x 240, 25 fps, 100 frames with the frame number burnt in
    int m_nFolder = 0;
};
