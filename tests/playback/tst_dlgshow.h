/*
 * Declares the QtTest slots that exercise the CDlgShow window grid. QtTest runs initTestCase first
 * and then the other slots in order. Each *_data slot supplies table rows to the slot of the same
 * name without the suffix. PlayIn and the two fields are shared by every slot.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QTemporaryDir>

class CDlgShow;
class CPlayWnd;

class TestDlgShow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void construction();
    void setPlayWndNum_data();
    void setPlayWndNum();
    void layoutGeometry_data();
    void layoutGeometry();
    void borders();
    void idleCellsAreDark_data();
    void idleCellsAreDark();
    void doubleClick();
    void selectionWhileEnlarged();
    void selection();
    void startPage_data();
    void startPage();
    void startPageWidgets();
    void routingToSelectedAndIndex();
    void noWindowValues_data();
    void noWindowValues();
    void refusalsOnClosedWindow();
    void syncPlayRouting_data();
    void syncPlayRouting();
    void syncPlayAllWindows();
    void globalPause();
    void closeByFilePath();
    void relays();

private:
    // Opens and plays m_strFile in window i of the grid; paused when bPause.
    bool PlayIn(CDlgShow& grid, int nIndex, bool bPause = false);

    // Removed with its contents when the test object is destroyed, as QTemporaryDir does by
    // default.
    QTemporaryDir m_dir;
    QString m_strFile;
};
