// The fisheye window: plays one recording with fisheye correction and shows it in the mount's views,
// with PTZ steering, cruise, capture and its own play bar. The host's sequence is: new, InitOrbiscope,
// StartPlay, exec, delete. No signal leaves the window; it ends its modal run by closing itself (close
// button, Exit hot key). Escape never closes it.
//
// GUI thread only; the engine's cruise thread reports its end through a queued signal.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QPair>
#include <QString>
#include <QVector>

#include <memory>

#include "Vidarun.h"

#if defined(ORBISCOPE_LIBRARY)
#define ORBISCOPE_EXPORT Q_DECL_EXPORT
#else
#define ORBISCOPE_EXPORT Q_DECL_IMPORT
#endif

class AdjustDlg;
class CPanoramaControl;
class CPlayDlg;
class MultimediaArea;
class OperatingArea;
class ProgressSlider;
class QAbstractButton;
class QAction;
class QButtonGroup;
class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QTimer;

class ORBISCOPE_EXPORT Orbiscope : public QDialog {
    Q_OBJECT

public:
    static constexpr int kMaxHotKeys = 20;

    explicit Orbiscope(QWidget* pParent = nullptr);
    ~Orbiscope() override;

    // Builds the form, engine and timers; false when a part cannot be created.
    bool InitOrbiscope();
    // Opens and plays strFile with fisheye correction into view 0; false when nothing plays.
    // pHotKeys (nHotKeyCount entries, host order) is read during the call only; nReserved is unused.
    bool StartPlay(QString strFile, QString strCapFolder, int nCapFormat, int* pHotKeys, int nHotKeyCount,
                   bool bEncrypted, QString strKey, int nReserved);

    // What the window shows and holds, for the host and for tests.
    int InstallStyle() const { return m_nInstallStyle; }
    int View() const { return m_nView; }
    int SelectedWnd() const { return m_nSelWnd; }
    int PlayStatus() const { return m_nPlayStatus; }
    int SpeedLevel() const { return m_nSpeedLevel; }
    QString CapPicFolder() const { return m_strCapPicFolder; }
    QString CapPicFile() const { return m_strCapPicFile; }
    int CapPicSaveType() const { return m_nCapPicSaveType; }
    const int* HotKeys() const { return m_nHotKeys; }
    bool IsAutoCruise() const { return m_bAutoCruise; }
    bool TimersActive() const;
    QString HintText() const;
    CPlayDlg* PlayGrid() const { return m_widgetPlayDlg; }
    OperatingArea* Panel() const { return m_operatingarea; }
    MultimediaArea* PlayBar() const { return m_multimediaarea; }
    QWidget* TitleBar() const { return m_headline; }
    QAbstractButton* MaxSizeButton() const;
    QMenu* RightMenu() const { return m_pRightMenu.get(); }
    int Volume() const { return m_nVolume; }
    bool IsSoundOn() const { return m_bSoundOn; }
    bool IsMaxSize() const { return m_bMaxSize; }
    QRect NormalGeometry() const { return m_rcNormal; }
    CPanoramaControl* Engine() const { return m_pPanoramaControl.get(); }
    AdjustDlg* CalibrationDlg() const { return m_pAdjustDlg.get(); }
    CYCLEPARAM Circle() const { return m_cycleParam; }
    QString FilePath() const { return m_strFilePath; }
    QAbstractButton* CloseButton() const;
    QAbstractButton* PTZButton(int nDirection) const;
    QAbstractButton* ViewButton(int nMount, int nView) const;
    QAbstractButton* MountButton(int nMount) const;
    bool PTZControlsEnabled() const;
    // The playback library's volume (0..65535) for a volume in per cent.
    static int LibraryVolume(int nPercent);
    // The snapshot name for a moment, in the folder and format held.
    QString CaptureFileName(const QDateTime& when) const;

public slots:
    // The names, parameter types and order of these slots are part of the exported interface.
    bool SlotSubWndMoveMouse(QPointF* pPos);
    bool SlotSubWndLeftBtnDown(int nIndex, QPointF* pPos);
    bool SlotSubWndLeftBtnUp();
    bool SlotSetInstallIcon();
    bool SlotSetCeilingIcon();
    bool SlotSetWallIcon();
    bool SlotSetFloorIcon();
    bool SlotSetCirclePrama(CYCLEPARAM* pCircle);
    bool SlotSetPTZZoom(int nIndex, int nDelta);
    bool SlotOnBtnEnlarge();
    bool SlotOnBtnShrink();
    bool SlotPopRightMenu(QPoint ptGlobal);
    bool SlotCruiseStopped();
    bool SlotSetFullScreen();
    bool SlotShowInstallWidget();
    bool SlotShowDisplayWidget();
    bool SlotShowCradleHeadWidget();
    bool SlotShowOperWidget();
    bool SlotOnSliderChangeCruiseSpeed(int nValue);
    bool SlotOnSliderChangePanSpeed(int nValue);
    bool SlotOnSliderChangeTiltSpeed(int nValue);
    bool SlotSetInstallStyle(int nStyle);
    bool SlotChangeView(int nView);
    bool SlotDealWithPTZControl(int nDirection);
    bool SlotAutoCruise();
    bool SlotPlayPause();
    bool SlotPlayStop();
    bool SlotPlayStep();
    bool SlotPlayStepback();
    bool SlotPlayFast();
    bool SlotPlaySlow();
    bool SlotOpenAdjustDlg();
    bool SlotSetVoiceState();
    bool SlotGetScheduleTimer();
    bool SlotRefreshTimer();
    bool SlotOnProgBarPressed(int nValue);
    bool SlotOnProgBarMove(int nValue);
    bool SlotOnProgBarRelease();
    bool SlotOnVoiceBarMove(int nValue);
    bool SlotVoiceUp();
    bool SlotVoiceDown();
    bool SlotExit();
    bool SlotOnBtnCapture();
    bool SlotPlayHintsOntimer();
    bool SlotHideOutlineByTimer();
    bool SlotRestoreSpeed();
    bool SlotSetMaxSize();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool BuildForm();
    bool InitRightMenu(QWidget* pParent);
    void ReleaseRightMenu();
    // Shows or hides one panel section and gives its arrow button the matching picture.
    bool ToggleSection(QWidget* pSection, QAbstractButton* pArrow, bool& bShown);
    // The selected look on pSelected (one of pBtns with their sets), the normal look on the others.
    static void SelectAmong(const QVector<QPair<QAbstractButton*, QString>>& buttons, const QAbstractButton* pSelected);
    bool SetViewPageIcon(int nMount);
    // Seeks to a progress value (0..1000 of the file time) and shows the target time.
    bool SeekToProgress(int nValue);
    bool InTitleBar(const QPoint& ptGlobal) const;
    void KeepSoundSettings();
    // The auto-cruise button's look while a cruise runs, or its normal look.
    void SetCruiseLook(bool bCruising);
    void InitConnecter();
    void InitLanguage();
    void SetPTZControlState(bool bEnable);
    void SetBtnsState(bool bEnable);
    bool HintsOnLabel(const QString& strKind);
    void ApplySpeedSteps(int nLevel, bool bUndo);
    unsigned long GetCommandByPtOff(const QPointF& ptOff) const;
    unsigned long GetSpeedByPtOff(const QPointF& ptOff) const;
    float GetAngleByPtOff(const QPointF& ptOff) const;
    QSize PictureArea(int nIndex) const;

    // Freed by the destructor, the calibration dialog (a child of this window) first, and both before
    // the window's other children go.
    std::unique_ptr<CPanoramaControl> m_pPanoramaControl;
    std::unique_ptr<AdjustDlg> m_pAdjustDlg;
    QTimer* m_pScheduleTimer = nullptr;
    QTimer* m_pRefreshTimer = nullptr;
    QTimer* m_pHintsTimer = nullptr;
    QTimer* m_pOutlineTimer = nullptr;

    // The form.
    QWidget* m_headline = nullptr;
    QLabel* m_labFisheyeExp = nullptr;
    QLabel* m_labelFileName = nullptr;
    QLabel* m_labelFrame = nullptr;
    QPushButton* m_btnMaxSize = nullptr;
    QPushButton* m_btnClose = nullptr;
    QWidget* m_pClientWnd = nullptr;
    OperatingArea* m_operatingarea = nullptr;
    QWidget* m_pDisplayArea = nullptr;
    QWidget* m_pToolRow = nullptr;
    QLabel* m_labelHints = nullptr;
    QPushButton* m_btnAdjustDlgOpen = nullptr;
    QPushButton* m_btnCapture = nullptr;
    QPushButton* m_btnFullScreen = nullptr;
    CPlayDlg* m_widgetPlayDlg = nullptr;
    MultimediaArea* m_multimediaarea = nullptr;
    // The context menu: one entry, then a sub-menu of six and one of four; the sub-menus and the
    // actions are the menu's children.
    std::unique_ptr<QMenu> m_pRightMenu;
    QMenu* m_pRightSubMenu[2] = {};
    QAction* m_pRightActions[11] = {};

    // Reached through the panel and the play bar, which own them.
    QButtonGroup* m_btnGInstallStyle = nullptr;
    QButtonGroup* m_btnGView[4] = {}; // by mount code 1..3
    QStackedWidget* m_pViewPages = nullptr;
    QButtonGroup* m_btnGPTZDirection = nullptr;
    QPushButton* m_btnAutoCruise = nullptr;
    QPushButton* m_btnEnlarge = nullptr;
    QPushButton* m_btnShrink = nullptr;
    ProgressSlider* m_sliderCruiseSpeed = nullptr;
    ProgressSlider* m_sliderPanSpeed = nullptr;
    ProgressSlider* m_sliderTiltSpeed = nullptr;
    QPushButton* m_btnPlayPlayPause = nullptr;
    QPushButton* m_btnPlayStop = nullptr;
    QPushButton* m_btnPlayStep = nullptr;
    QPushButton* m_btnPlayStepBack = nullptr;
    QPushButton* m_btnPlayFast = nullptr;
    QPushButton* m_btnPlaySlow = nullptr;
    QPushButton* m_btnVoice = nullptr;
    QPushButton* m_btnOperWiget = nullptr;
    ProgressSlider* m_sliderProgressBar = nullptr;
    ProgressSlider* m_sliderVoice = nullptr;
    QLabel* m_labCurrTime = nullptr;
    QLabel* m_labFileTime = nullptr;

    QString m_strFilePath;
    QString m_strCapPicFolder;
    QString m_strCapPicFile;
    int m_nCapPicSaveType = 1;
    int m_nSpeedLevel = 0;
    int m_nHotKeys[kMaxHotKeys] = {};
    bool m_bShowInstall = true;
    bool m_bShowDisplay = true;
    bool m_bShowCradleHead = true;
    bool m_bShowOperWidget = true;
    int m_nInstallStyle = 3;
    int m_nView = 0;
    int m_nSelWnd = 11;
    int m_nCruiseSpeed = 1;
    int m_nPanSpeed = 1;
    int m_nTiltSpeed = 1;
    int m_nZoomStep = 1;
    float m_pfPressPos[2] = {};
    float m_pfMovePos[2] = {};
    float m_pfStartPTZPos[2] = {};
    float m_f180WideScanOff = 0;
    float m_f360WideScanOff = 0;
    QPointF m_ptPress;
    int m_nSelPTZWnd = -1;
    int m_nPlayStatus = 1;
    bool m_bDragging = false;
    bool m_bMovable = true;
    bool m_bDragMoved = false; // the drag in progress has moved the window
    QPoint m_ptDragOffset;
    bool m_bSoundOn = true;
    int m_nVolume = 50;
    bool m_bProgBarPressed = false;
    int m_nFileTime = 0;
    int m_nPlayedTime = 0;
    QString m_strHints;
    int m_nAspectRatio = 0;
    bool m_bFullScreen = false;
    bool m_bEncrypt = false;
    QString m_strDecryptKey;
    bool m_bAutoCruise = false;
    int m_nPauseSpeedLevel = 0;
    bool m_bMaxSize = false;
    QRect m_rcNormal;
    // A speed change made while stopped, applied when playback starts again.
    bool m_bSpeedPending = false;
    CYCLEPARAM m_cycleParam = {};
};
