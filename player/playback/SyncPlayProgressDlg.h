// The synchronous-play time ruler under the main window: a day ruler over the whole days the
// recordings span, one bar per recording with its name beside it, a pointer with the
// date and time that follows the play, a zoom of 1 to 50 times, and a drag of the pointer that asks
// the owner to seek every window to the time under it.
//
// GUI thread only.
#pragma once

#include "SyncPlayRulerBase.h"

class CSkinButton;
class QGridLayout;
class QHBoxLayout;
class QMouseEvent;
class QResizeEvent;
class QSlider;

class SyncPlayProgressDlg : public SyncPlayRulerBase {
    Q_OBJECT
public:
    // Height with three rows of bars; each row shown beyond them adds one row's height.
    static constexpr int kHeight = 147;
    // A 4x4 grid's windows.
    static constexpr int kMaxShownRows = 16;

    explicit SyncPlayProgressDlg(QWidget* parent);
    ~SyncPlayProgressDlg() override;

    // Keeps the owner the ruler asks for the selected window; false for null.
    bool SetMainDlg(IPlayAreaHost* pMainDlg);
    // Builds the form; false when an allocation fails.
    bool Init();
    // Loads a synchronous play: bars, labels, names and the pointer at the start of the first range.
    bool SetSyncFiles(std::vector<SyncPlayInfo>* pVecInfo, FILE_INFO_SYNC* pRangeA, FILE_INFO_SYNC* pRangeB);
    // The play's time, every 500 ms: moves the pointer unless the user drags it.
    bool SetCurrentTime(VIDR_SYSTEM_TIME* pstTime);
    // Empty again: one day, no bars, pointer and time label hidden.
    bool Reset();
    bool ReTranslateUI();
    // The most height the strip may take (the room the screen leaves below the main window): every
    // record gets its row when they fit, else as many rows as fit (three at least) and the rows scroll.
    void SetRoomHeight(int nRoomHeight);
    // Rows of bars in view, each with its name beside it.
    int ShownRows() const { return m_nShownRows; }

    bool IsDragging() const { return m_bDragging; }

signals:
    // A drag of the pointer ended on the ruler: the fraction of the span and the time there, valid
    // only during the emission.
    void Sig_SyncPlayLocate(double dPrecent, VIDR_SYSTEM_TIME* pTime);

public slots:
    bool On_VScrollBarValueChange(int nValue);
    bool On_VScrollBarSliderRelease();
    bool On_HScrollBarValueChange(int nValue);
    bool On_RulerScaleChange(int nValue);
    bool On_RulerScalePlus();
    bool On_RulerScaleMinus();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool SetupUI();
    bool ConnectSignals();
    bool SetRulerScale(int nScale);
    bool MovePointer(const VIDR_SYSTEM_TIME& stTime);
    // The name labels from record nFirst on.
    void ShowRowNames(int nFirst);
    // Height, rows in view and the rows' scroll bar for the records and the room.
    void FitRows();
    // The pointer down over every row in view.
    void FitPointer();
    // The ruler position under a point of the dialog; false outside the ruler area.
    bool TimeAtPos(const QPoint& pos, double* pdPrecent, VIDR_SYSTEM_TIME* pTime);

    bool m_bDragging = false;
    bool m_bScaleChanged = false;
    QLabel* m_pLabelPlayPosSysTime = nullptr;

    QGridLayout* gridLayout = nullptr;
    QLabel* m_pLabelSyncPlayTitle = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    int m_nRoomHeight = 1 << 30; // no limit until the owner tells the room
    int m_nShownRows = 3;
    QLabel* m_apLabelFileName[kMaxShownRows] = {}; // beside the rows in view; the others hidden
    QWidget* m_pSliderRulerContainer = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    CSkinButton* m_pBtnRulerMinus = nullptr;
    QSlider* m_pSliderRulerScale = nullptr;
    CSkinButton* m_pBtnRulerPlus = nullptr;
};
