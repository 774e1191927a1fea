/*
 * Declares the Qt Test slots for the widget-free play and grid decisions. QtTest runs each slot
 * once for every row from its _data slot, and initTestCase runs once before all of them.
 */
#pragma once

#include <QObject>

class TestPlayLogic : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void scaleModeRect_data();
    void scaleModeRect();
    void precentModeRect_data();
    void precentModeRect();
    void picSizeByWHRatio_data();
    void picSizeByWHRatio();
    void wheelZoomSteps_data();
    void wheelZoomSteps();
    void speedOsdText_data();
    void speedOsdText();
    void volume_data();
    void volume();
    void repeatABJump_data();
    void repeatABJump();
    void openKind_data();
    void openKind();
    void gridCells_data();
    void gridCells();
    void findWindowAt();
    void startPageShown_data();
    void startPageShown();
};
