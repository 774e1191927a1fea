/*
 * Declares the Qt Test slots for zooming into part of a play window: overview placement, rectangle
 * scaling, selection mapping and clamping, the zoom mark, mouse and wheel use and rotation. Each
 * _data slot feeds the slot of the same stem.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QTemporaryDir>

class CPlayWnd;

class TestPartZoom : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void overviewPlacement_data();
    void overviewPlacement();
    void scaleRect_data();
    void scaleRect();
    void selectionMapping_data();
    void selectionMapping();
    void selectionFrameAndClamp();
    void rectMove_data();
    void rectMove();
    void zoomMark();
    void switchingAndRefusals();
    void selectWithMouse();
    void overviewButtonAndDrag();
    void rotationWhileZoomed();
    void overviewHidesWhenIdle();
    void wheelInGrid();

private:
    // A shown window of the given size that plays m_strFile, paused.
    CPlayWnd* StartPaused(int nWidth, int nHeight);

    // Holds the generated media; QTemporaryDir removes the folder when the test object goes.
    QTemporaryDir m_dir;
    QString m_strFile; // 320 x 240
};
