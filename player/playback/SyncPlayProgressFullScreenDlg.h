// The full-screen twin of the synchronous-play ruler: a lower strip at the bottom of the screen with
// the same day ruler and bars at a fixed scale, a pointer without time label, and a tab on top with a
// play/pause button and a button that ends synchronous play. The window is shaped (a mask) so that
// only the tab and the strip are there.
//
// GUI thread only.
#pragma once

#include "SyncPlayRulerBase.h"

class CSkinButton;
class QHBoxLayout;
class QResizeEvent;
class QVBoxLayout;

class SyncPlayProgressFullScreenDlg : public SyncPlayRulerBase {
    Q_OBJECT
public:
    static constexpr int kHeight = 115;

    explicit SyncPlayProgressFullScreenDlg(QWidget* parent);
    ~SyncPlayProgressFullScreenDlg() override;

    // Keeps the owner (also null); true.
    bool SetMainDlg(IPlayAreaHost* pMainDlg);
    bool Init();
    bool SetSyncFiles(std::vector<SyncPlayInfo>* pVecInfo, FILE_INFO_SYNC* pRangeA, FILE_INFO_SYNC* pRangeB);
    bool SetCurrentTime(VIDR_SYSTEM_TIME* pstTime);
    bool Reset();
    // Nothing to translate: the buttons' tooltips follow the state when it changes.
    bool ReTranslateUI() { return true; }
    // The tab above the strip, the rest of the width see-through.
    bool UpdateMask();

signals:
    void Sig_CancelSyncPlay();

public slots:
    bool On_VScrollBarValueChange(int nValue);
    bool On_VScrollBarSliderRelease();
    bool On_PlayOrPause();
    bool On_ExitSyncPlay();
    bool On_HScrollBarValueChange(int nValue);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool SetupUI();
    bool ConnectSignals();
    bool MovePointer(const VIDR_SYSTEM_TIME& stTime);
    // The play/pause button's picture and tooltip for the grid's state.
    void UpdatePlayPauseButton();

    QVBoxLayout* verticalLayout = nullptr;
    QWidget* m_pTitleBarContainer = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QWidget* m_pBtnsContainer = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    CSkinButton* m_pBtnPlayPause = nullptr;
    CSkinButton* m_pBtnExitSync = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
};
