// The fisheye window's mountings and views, and PTZ steering: buttons, drags in a sub-window,
// zoom, cruise.
#include "Orbiscope.h"
#include "OrbiscopeLog.h"

#include "AdjustDlg.h"
#include "CPanoramaControl.h"
#include "CPlayDlg.h"
#include "FecWidgets.h"
#include "OperatingArea.h"
#include "OrbiscopeShared.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>
#include <cmath>

using Language::Text;
using orbiscope::kOutlineMs;

namespace {

// The sub-window a view selects first.
int DefaultSelWnd(int nView)
{
    // Relies on the view order: views up to FEC_VIEW_1P_8PTZ, other than the source and the two
    // halves, start on the panorama, later ones on the fisheye.
    if (nView == FEC_VIEW_SOURCE)
        return SUBWND_SOURCE;
    if (nView == FEC_VIEW_2P180)
        return SUBWND_180;
    if (nView <= FEC_VIEW_1P_8PTZ)
        return SUBWND_PANORAMA;
    return SUBWND_FISHEYE;
}

} // namespace

// ---- Mountings and views

bool Orbiscope::SlotSetInstallStyle(int nStyle)
{
    // Picking the current mount again changes nothing and returns false.
    if (nStyle == m_nInstallStyle)
        return false;
    m_nInstallStyle = nStyle;
    // The circle found for the old mount does not fit the new one: it goes before the new view uses it.
    m_pAdjustDlg->ResetCircle();
    m_cycleParam = CYCLEPARAM{};
    // Only styles from wall to ceiling switch the page and go back to the source view; any new
    // style still resets the selection, cruise and PTZ buttons.
    if (nStyle >= INSTALL_STYLE_WALL && nStyle <= INSTALL_STYLE_CEILING) {
        m_pViewPages->setCurrentIndex(OperatingArea::PageOfMount(nStyle));
        SlotChangeView(FEC_VIEW_SOURCE);
    }
    m_nSelWnd = SUBWND_FISHEYE;
    m_pPanoramaControl->StopAllCruise();
    SetPTZControlState(false);
    return true;
}

bool Orbiscope::SlotChangeView(int nView)
{
    if (nView < 0 || nView >= FEC_VIEW_COUNT)
        return false;
    // The engine changes view before the layout and selection follow, and the circle is applied
    // last, to the new view.
    m_nView = nView;
    m_pPanoramaControl->ChangeView(m_nInstallStyle, nView);
    m_nSelWnd = DefaultSelWnd(nView);
    // An enlarged mark left from the last view would swallow the first double click in this one.
    m_widgetPlayDlg->ClearEnlarged();
    m_widgetPlayDlg->LayoutForView(nView);
    m_widgetPlayDlg->SetSelectedWnd(m_nSelWnd);
    m_pOutlineTimer->start(kOutlineMs);
    m_pPanoramaControl->StopAllCruise();
    SetPTZControlState(false);
    // The result reports only the circle call; after a mount change m_cycleParam is the zeroed
    // one.
    return m_pPanoramaControl->SetCircleParam(m_nInstallStyle, nView, &m_cycleParam);
}

bool Orbiscope::SlotOpenAdjustDlg()
{
    m_pAdjustDlg->SetFilePath(m_strFilePath);
    m_pAdjustDlg->PlayPreview(m_bEncrypt, m_strDecryptKey);
    m_pAdjustDlg->exec();
    return true;
}

bool Orbiscope::SlotSetCirclePrama(CYCLEPARAM* pCircle)
{
    if (!m_pPanoramaControl || !pCircle)
        return false;
    // Kept so each later view change passes the same circle again.
    m_cycleParam = *pCircle;
    return m_pPanoramaControl->SetCircleParam(m_nInstallStyle, m_nView, &m_cycleParam);
}

void Orbiscope::SetPTZControlState(bool bEnable)
{
    // PTZ buttons work only after a press on a PTZ sub-window turns them on.
    for (QAbstractButton* pBtn : m_btnGPTZDirection->buttons())
        pBtn->setEnabled(bEnable);
    m_btnAutoCruise->setEnabled(bEnable);
    m_btnEnlarge->setEnabled(bEnable);
    m_btnShrink->setEnabled(bEnable);
}

// ---- PTZ steering

bool Orbiscope::SlotDealWithPTZControl(int nDirection)
{
    // Pan and tilt speeds come from the sliders; outlines show for kOutlineMs only after a move
    // that succeeded.
    if (!m_pPanoramaControl
        || !m_pPanoramaControl->MovePTZ(m_nInstallStyle, m_nSelWnd, nDirection, m_nPanSpeed, m_nTiltSpeed))
        return false;
    m_pPanoramaControl->SetOutlineShowMode(m_nView);
    m_pOutlineTimer->start(kOutlineMs);
    return true;
}

QSize Orbiscope::PictureArea(int nIndex) const
{
    CSubWnd* pWnd = m_widgetPlayDlg->SubWnd(nIndex);
    // An empty size when the sub-window is missing; callers check for zero before dividing.
    return pWnd ? pWnd->Label()->size() : QSize();
}

bool Orbiscope::SlotSubWndLeftBtnDown(int nIndex, QPointF* pPos)
{
    if (nIndex < 0 || nIndex >= SUBWND_COUNT || !pPos)
        return false;
    m_nSelWnd = nIndex;
    m_widgetPlayDlg->SetSelectedWnd(nIndex);
    m_ptPress = *pPos;
    m_pPanoramaControl->SetOutlineShowMode(m_nView);
    // The outlines stay on for the whole drag; button up restarts the timer.
    m_pOutlineTimer->stop();
    const QSize area = PictureArea(nIndex);
    // Press as a fraction of the picture: (160, 90) in 640 x 360 gives 0.25, 0.25; an empty area
    // gives 0.
    const float fx = area.width() > 0 ? float(pPos->x() / area.width()) : 0.0f;
    const float fy = area.height() > 0 ? float(pPos->y() / area.height()) : 0.0f;
    if (m_nView == FEC_VIEW_2P180 && nIndex == SUBWND_180) {
        // The wide-scan offset read at the press is passed with each move of this drag.
        m_pPanoramaControl->FEC_GetStart180WideScanOff(m_nInstallStyle, &m_f180WideScanOff);
    } else if (m_nView == FEC_VIEW_1P360 && nIndex == SUBWND_PANORAMA) {
        m_pPanoramaControl->FEC_GetStart360WideScanOff(m_nInstallStyle, &m_f360WideScanOff);
    } else if (m_nView >= FEC_VIEW_1P_PTZ) {
        // Relies on the sub-window order: indices up to SUBWND_PTZ7 are PTZ pictures, dragged
        // directly.
        if (nIndex <= SUBWND_PTZ7) {
            m_pfPressPos[0] = fx;
            m_pfPressPos[1] = fy;
            m_pPanoramaControl->GetPTZPos(m_nInstallStyle, nIndex, m_pfStartPTZPos);
            m_pPanoramaControl->SetCurrentPTZPort(m_nInstallStyle, nIndex);
            SetPTZControlState(true);
        } else if (nIndex != SUBWND_180) {
            SetPTZControlState(false);
            if (!m_pPanoramaControl->GetCurrentPTZWindow(fx, fy, m_nInstallStyle, &m_nSelPTZWnd))
                return false;
            qCDebug(lcOrbiscope, "Selected Window %d", m_nSelPTZWnd);
            m_pfPressPos[0] = fx;
            m_pfPressPos[1] = fy;
            m_pPanoramaControl->GetPTZPos(m_nInstallStyle, m_nSelPTZWnd, m_pfStartPTZPos);
        }
    }
    return true;
}

bool Orbiscope::SlotSubWndMoveMouse(QPointF* pPos)
{
    // No steering while stopped.
    if (!pPos || m_nPlayStatus == 3)
        return false;
    const QPointF ptOff = *pPos - m_ptPress;
    // No offset, no command; GetCommandByPtOff would otherwise call it up.
    if (ptOff.x() == 0 && ptOff.y() == 0)
        return false;
    // Speed, direction and angle feed only the two wide-scan views below.
    const int nSpeed = int(GetSpeedByPtOff(ptOff));
    const int nDirection = int(GetCommandByPtOff(ptOff));
    const float fAngle = GetAngleByPtOff(ptOff);
    if (m_nView == FEC_VIEW_2P180 && m_nSelWnd == SUBWND_180)
        return m_pPanoramaControl->Set180WideScanOff(m_nInstallStyle, nDirection, nSpeed, m_f180WideScanOff, fAngle);
    if (m_nView == FEC_VIEW_1P360 && m_nSelWnd == SUBWND_PANORAMA)
        return m_pPanoramaControl->Set360WideScanOff(m_nInstallStyle, nDirection, nSpeed, m_f360WideScanOff, fAngle);
    // Press and move are both measured against the picture area, so the centre does not jump at the
    // first move by the frame's width.
    const QSize area = PictureArea(m_nSelWnd);
    if (area.width() <= 0 || area.height() <= 0)
        return true;
    m_pfMovePos[0] = float(pPos->x() / area.width());
    m_pfMovePos[1] = float(pPos->y() / area.height());
    float centre[2] = {};
    if (m_nSelWnd <= SUBWND_PTZ7) {
        // A PTZ picture dragged in itself: the engine maps start centre, press and move to the new
        // centre, which is set only if the mapping succeeds.
        return m_pPanoramaControl->PTZ2WindowEx(m_nInstallStyle, m_nSelWnd, m_nSelWnd, m_pfStartPTZPos[0],
                                                m_pfStartPTZPos[1], m_pfPressPos[0], m_pfPressPos[1], m_pfMovePos[0],
                                                m_pfMovePos[1], &centre[0], &centre[1])
            && m_pPanoramaControl->SetPTZPos(m_nInstallStyle, m_nSelWnd, centre);
    }
    // No PTZ window found at the press, or a sub-window other than fisheye and panorama: nothing
    // to move, but not a failure.
    if (m_nSelPTZWnd < 0 || (m_nSelWnd != SUBWND_FISHEYE && m_nSelWnd != SUBWND_PANORAMA))
        return true;
    if (m_nSelWnd == SUBWND_FISHEYE) {
        // The centre moves by the hand's fraction: start 0.5, press 0.25, move 0.30 gives 0.55.
        centre[0] = m_pfStartPTZPos[0] + m_pfMovePos[0] - m_pfPressPos[0];
        centre[1] = m_pfStartPTZPos[1] + m_pfMovePos[1] - m_pfPressPos[1];
    } else if (!m_pPanoramaControl->PTZ2WindowEx(m_nInstallStyle, m_nSelPTZWnd, SUBWND_PANORAMA, m_pfStartPTZPos[0],
                                                 m_pfStartPTZPos[1], m_pfPressPos[0], m_pfPressPos[1], m_pfMovePos[0],
                                                 m_pfMovePos[1], &centre[0], &centre[1])) {
        return false;
    }
    return m_pPanoramaControl->SetPTZPos(m_nInstallStyle, m_nSelPTZWnd, centre);
}

bool Orbiscope::SlotSubWndLeftBtnUp()
{
    // Clears the drag state; m_nSelPTZWnd -1 makes later moves on fisheye or panorama do nothing
    // until the next press.
    for (float* p : {m_pfPressPos, m_pfMovePos, m_pfStartPTZPos})
        p[0] = p[1] = 0;
    m_nSelPTZWnd = -1;
    // While cruising the outlines stay on.
    if (!m_bAutoCruise)
        m_pOutlineTimer->start(kOutlineMs);
    return true;
}

unsigned long Orbiscope::GetCommandByPtOff(const QPointF& ptOff) const
{
    const double x = ptOff.x();
    const double y = ptOff.y();
    // Horizontal is mirrored: x > 0 gives a left command, x < 0 a right one; y > 0 gives down,
    // otherwise up, so a zero offset would give PTZ_UP.
    if (x > 0)
        return y > 0 ? PTZ_LEFT_DOWN : y == 0 ? PTZ_LEFT : PTZ_LEFT_UP;
    if (x < 0)
        return y > 0 ? PTZ_RIGHT_DOWN : y == 0 ? PTZ_RIGHT : PTZ_RIGHT_UP;
    return y > 0 ? PTZ_DOWN : PTZ_UP;
}

unsigned long Orbiscope::GetSpeedByPtOff(const QPointF& ptOff) const
{
    const QSize area = PictureArea(m_nSelWnd);
    // Drag length in tenths of the picture's diagonal, held to 1..10: a 200 px drag on 640 x 480
    // (diagonal 800) gives 2000 / 800 = 2.
    const unsigned long nDistance = static_cast<unsigned long>(std::hypot(std::fabs(ptOff.x()), std::fabs(ptOff.y())));
    const unsigned long nDiagonal = static_cast<unsigned long>(std::hypot(double(area.width()), double(area.height())));
    if (nDiagonal == 0)
        return 1;
    const unsigned long nSpeed = nDistance * 10 / nDiagonal;
    return nSpeed == 0 ? 1 : std::min(nSpeed, 10UL);
}

float Orbiscope::GetAngleByPtOff(const QPointF& ptOff) const
{
    const int nWidth = PictureArea(m_nSelWnd).width();
    // A fixed small angle when the width is unknown.
    if (nWidth == 0)
        return 0.1f;
    // The content follows the hand pixel for pixel: the panorama's width is a full turn, each of the two
    // halves' rows half a turn. In floating point, so a drag shorter than the width still turns the view.
    const double fTurnOfWidth = m_nView == FEC_VIEW_2P180 && m_nSelWnd == SUBWND_180 ? M_PI : 2 * M_PI;
    // Example: 200 px across an 800 px panorama turns 200 / 800 * 2π = π/2.
    return float(std::fabs(ptOff.x()) / nWidth * fTurnOfWidth);
}

bool Orbiscope::SlotSetPTZZoom(int nIndex, int nDelta)
{
    // Only the selected sub-window zooms from the wheel.
    if (!m_pPanoramaControl || nIndex != m_nSelWnd)
        return false;
    // One step per 120 units of wheel, sign reversed so turning forward zooms like the enlarge
    // button; a partial notch under 120 gives 0.
    return m_pPanoramaControl->ZoomPTZ(m_nInstallStyle, m_nSelWnd, -nDelta / 120, m_nZoomStep);
}

bool Orbiscope::SlotOnBtnEnlarge()
{
    return m_pPanoramaControl && m_pPanoramaControl->ZoomPTZ(m_nInstallStyle, m_nSelWnd, -1, m_nZoomStep);
}

bool Orbiscope::SlotOnBtnShrink()
{
    return m_pPanoramaControl && m_pPanoramaControl->ZoomPTZ(m_nInstallStyle, m_nSelWnd, 1, m_nZoomStep);
}

bool Orbiscope::SlotOnSliderChangeCruiseSpeed(int nValue)
{
    m_nCruiseSpeed = nValue;
    // Cruise speed goes to the engine at once; pan and tilt speeds are only kept for the next
    // MovePTZ.
    m_pPanoramaControl->SetCruiseSpeed(nValue);
    m_operatingarea->m_labelCruiseSpeedNum->setText(QString::number(nValue));
    return true;
}

bool Orbiscope::SlotOnSliderChangePanSpeed(int nValue)
{
    m_nPanSpeed = nValue;
    m_operatingarea->m_labelPanSpeedNum->setText(QString::number(nValue));
    return true;
}

bool Orbiscope::SlotOnSliderChangeTiltSpeed(int nValue)
{
    m_nTiltSpeed = nValue;
    m_operatingarea->m_labelTiltSpeedNum->setText(QString::number(nValue));
    return true;
}

bool Orbiscope::SlotAutoCruise()
{
    // Only PTZ sub-windows can cruise.
    if (m_nSelWnd < 0 || m_nSelWnd > SUBWND_PTZ7 || !m_pPanoramaControl || m_nView >= FEC_VIEW_COUNT)
        return false;
    // Outlines stay on while a window cruises; SlotCruiseStopped restarts the timer.
    m_pOutlineTimer->stop();
    m_pPanoramaControl->SetOutlineShowMode(m_nView);
    if (!m_pPanoramaControl->AutoCruise(m_nInstallStyle, m_nView, m_nSelWnd))
        return false;
    // A second click on the cruising window ends its cruise, and the button looks normal again.
    m_bAutoCruise = m_pPanoramaControl->IsCruising(m_nSelWnd);
    SetCruiseLook(m_bAutoCruise);
    return true;
}

bool Orbiscope::SlotCruiseStopped()
{
    m_pOutlineTimer->start(kOutlineMs);
    m_bAutoCruise = false;
    SetCruiseLook(false);
    return true;
}

void Orbiscope::SetCruiseLook(bool bCruising)
{
    if (!bCruising) {
        fecpictures::SetPictures(m_btnAutoCruise, "CradleHead/ptz", true);
        return;
    }
    // The clicked picture for both normal and pressed states keeps the button looking held down
    // while cruising.
    m_btnAutoCruise->setStyleSheet(
        "QPushButton#m_btnAutoCruise,QPushButton#m_btnAutoCruise:pressed{border-image:url(:/images/CradleHead/"
        "ptz_click.png);}"
        "QPushButton#m_btnAutoCruise:hover{border-image:url(:/images/CradleHead/ptz_hov.png);}"
        "QPushButton#m_btnAutoCruise:disabled{border-image:url(:/images/CradleHead/ptz_dis.png);}");
}

bool Orbiscope::SlotHideOutlineByTimer()
{
    // Outlines are taken off with the source view's show mode; every other path shows them with
    // the current view.
    return m_pPanoramaControl->SetOutlineShowMode(FEC_VIEW_SOURCE);
}
