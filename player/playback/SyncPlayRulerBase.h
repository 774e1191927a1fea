// What the two synchronous-play rulers share: the copies of the grid's records and ranges, the bars,
// the label lists, the zoom, the two pictures drawn once and shown as the backgrounds of the ruler
// and bars widgets, and the pointer's scrolling. The ruler under the main window
// (SyncPlayProgressDlg) and the full-screen one (SyncPlayProgressFullScreenDlg) add their forms.
//
// GUI thread only.
#pragma once

#include <QDialog>
#include <QPixmap>
#include <QStringList>

#include <vector>

#include "PlayRecords.h"
#include "SyncPlayRuler.h"
#include "VidarunTypes.h"

class IPlayAreaHost;
class QLabel;
class QScrollArea;

// A widget that shows one picture as its background, the whole of its paint.
class SyncRulerPicture : public QWidget {
    Q_OBJECT
public:
    explicit SyncRulerPicture(QWidget* parent) : QWidget(parent) {}
    void SetPicture(const QPixmap& pix);
    const QPixmap& Picture() const { return m_pix; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_pix;
};

class SyncPlayRulerBase : public QDialog {
    Q_OBJECT
public:
    ~SyncPlayRulerBase() override;

    // Redraws the ruler and the bars (the selected window's bar lighter); false, drawing nothing,
    // without main window or records.
    bool DrawRuler();

    // What the ruler shows, for its owner and the tests.
    int GetRulerWidth() const { return m_nRulerWidth; }
    int GetRulerScale() const { return m_nRulerScale; }
    int GetRulerGrade() const { return m_nRulerGrade; }
    int GetDays() const { return m_nDays; }
    const std::vector<SyncPlayInfo>& GetRecords() const { return m_vecSyncPlayInfo; }
    const std::vector<SyncPlayBar>& GetBars() const { return m_vecSyncPlayBar; }
    const QStringList& GetLabels(int nGrade) const;
    const QPixmap& GetRulerPixmap() const { return m_pixRuler; }
    const QPixmap& GetBarsPixmap() const { return m_pixBars; }
    const VIDR_SYSTEM_TIME& GetCurrentTime() const { return m_stCurTime; }

protected:
    SyncPlayRulerBase(QWidget* parent, const SyncPlayRuler::RulerLook& look);

    // Copies the records and ranges, makes the bars, the days and the labels, and takes the bars
    // viewport's width at scale 1. False for a null argument or a span of zero seconds (the records
    // are taken over all the same).
    bool LoadSyncFiles(const std::vector<SyncPlayInfo>* pVecInfo, const FILE_INFO_SYNC* pRangeA,
                       const FILE_INFO_SYNC* pRangeB);
    // Back to one empty day at scale 1.
    void ResetData();
    void BuildRulerLabels(int nDays);
    // The pointer's place for time t: scrolls the bars (and so the ruler) to keep it in view, with
    // the view centred on it first when bCentre; *pnOffset is its x in the viewport. False when the
    // time lies outside the span or a widget is missing.
    bool ScrollToPointer(const VIDR_SYSTEM_TIME& stTime, bool bCentre, int* pnOffset);
    // After a resize: the ruler never gets narrower than the bars viewport.
    void GrowToViewport();
    // The rows' scroll position down to a whole row.
    bool SnapRows();
    bool FollowHScroll(int nValue);
    // The span's start S and end E.
    bool GetSpan(VIDR_SYSTEM_TIME* pS, VIDR_SYSTEM_TIME* pE) const;
    int BarsViewportWidth() const;

    const SyncPlayRuler::RulerLook& m_look;
    IPlayAreaHost* m_pMainDlg = nullptr; // the main window; not owned
    VIDR_SYSTEM_TIME m_stCurTime{};
    int m_nBaseWidth = 0;
    int m_nRulerWidth = 0;
    FILE_INFO_SYNC m_stSyncRangeA;
    FILE_INFO_SYNC m_stSyncRangeB;
    std::vector<SyncPlayInfo> m_vecSyncPlayInfo;
    std::vector<SyncPlayBar> m_vecSyncPlayBar;
    int m_nDays = 1;
    int m_nHours = 24;
    int m_nRulerGrade = 0;
    int m_nRulerScale = 1;
    QStringList m_listHourLabels;
    QStringList m_list30MinLabels;
    QStringList m_list10MinLabels;
    QStringList m_list5MinLabels;
    QPixmap m_pixRuler;
    QPixmap m_pixBars;
    QLabel* m_pLabelPointer = nullptr;

    // The form parts both rulers have, built by the derived form.
    QWidget* m_pScrollAreaRulerContainer = nullptr;
    QScrollArea* m_pScrollAreaRuler = nullptr;
    SyncRulerPicture* m_pWndTimeRuler = nullptr;
    QLabel* m_pLabelSpace = nullptr;
    QScrollArea* m_pScrollAreaTimes = nullptr;
    SyncRulerPicture* m_pWndPlayTimes = nullptr;
};
