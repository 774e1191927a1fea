#pragma once

#include <QObject>
#include <QString>
#include <QTemporaryDir>

class CPlayWnd;

class TestPlayWnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void stateMachine();
    void openFailures();
    void decryptKey_data();
    void decryptKey();
    void speedLevels_data();
    void speedLevels();
    void speedRefusedUnlessPlayingOrPaused();
    void frameSteps();
    void backPlay();
    void repeatPoints_data();
    void repeatPoints();
    void repeatTimerJumps();
    void fileEnd();
    void playOnPausedLastFrame();
    void volume();
    void onScreenTextExpires();
    void geometry();
    void mouse();
    void pictureSettings_data();
    void pictureSettings();
    void pictureSettingsWithoutPort();
    void decodeCallback();

private:
    // A shown window of 480 x 360 that plays m_strSmall, paused when bPause.
    CPlayWnd* StartWindow(bool bPause);

    QTemporaryDir m_dir;
    QString m_strSmall;  // 160x120, 25 fps, 2 s: 50 frames
    QString m_strLocked; // own container, 160x120, encrypted with "0123456789abcdef"
};
