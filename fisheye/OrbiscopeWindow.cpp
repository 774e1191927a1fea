// The fisheye window itself: captures and hints on the title, full screen and maximise, moving by
// the title bar, keys, and closing.
#include "Orbiscope.h"

#include "CPanoramaControl.h"
#include "CPlayDlg.h"
#include "FecWidgets.h"
#include "OrbiscopeShared.h"

#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

using Language::Text;
using orbiscope::VolumeText;

namespace {

// Interval each transient hint starts the hints timer with.
constexpr int kHintsMs = 1000;

} // namespace

// ---- Capture and hints

QString Orbiscope::CaptureFileName(const QDateTime& when) const
{
    // "picture", the date as yyyyMMdd, "_", the time as HHmmss; two captures within one second get
    // the same name. Save type 0 is .bmp, any other .jpg.
    return QDir::toNativeSeparators(m_strCapPicFolder + "/picture" + when.toString("yyyyMMdd") + "_"
                                    + when.toString("HHmmss") + (m_nCapPicSaveType == 0 ? ".bmp" : ".jpg"));
}

bool Orbiscope::SlotOnBtnCapture()
{
    m_strCapPicFile = CaptureFileName(QDateTime::currentDateTime());
    // The folder and any missing parents are made first; the result is not checked.
    QDir().mkpath(m_strCapPicFolder);
    // The path in the local 8-bit encoding for the engine's C string.
    const QByteArray path = QFile::encodeName(m_strCapPicFile);
    // The engine's flag is the reverse of the save type: bmp (0) passes 1.
    const bool bOk =
        m_pPanoramaControl->Capture(m_nInstallStyle, m_nSelWnd, m_nCapPicSaveType == 0 ? 1 : 0, path.constData());
    HintsOnLabel(bOk ? "Capture" : "CapFail");
    return bOk;
}

bool Orbiscope::HintsOnLabel(const QString& strKind)
{
    // Kinds are matched as strings; an unknown kind changes no text but still restarts the timer.
    if (strKind == "Capture") {
        m_labelHints->setText(Text("IDS_MainWnd_CaptureSuccess", "Capture Success") + ":" + m_strCapPicFile);
    } else if (strKind == "CapFail") {
        m_labelHints->setText(Text("IDS_MainWnd_CaptureFail", "Capture Fail"));
    } else if (strKind == "Speed") {
        // Level 3 passes 8 to the translated format, level -2 passes 4; level 0 shows the play
        // text instead.
        if (m_nSpeedLevel == 0)
            m_strHints = Text("IDS_Global_Play", "Play");
        else if (m_nSpeedLevel > 0)
            m_strHints =
                QString::asprintf(Text("IDS_MainWnd_SpeedUp", "Speed Up").toUtf8().constData(), 1 << m_nSpeedLevel);
        else
            m_strHints = QString::asprintf(Text("IDS_MainWnd_SpeedDown", "Speed Down").toUtf8().constData(),
                                           1 << -m_nSpeedLevel);
        // Kept in m_strHints so the play state's hint shows the speed while playing.
        m_labelHints->setText(m_strHints);
    } else if (strKind == "Volume") {
        m_labelHints->setText(VolumeText(m_nVolume));
    }
    m_pHintsTimer->start(kHintsMs);
    return true;
}

bool Orbiscope::SlotPlayHintsOntimer()
{
    // Puts back the steady hint of the play state and stops the timer; other states leave the text
    // as is.
    if (m_nPlayStatus == 1)
        m_labelHints->setText(m_strHints);
    else if (m_nPlayStatus == 3)
        m_labelHints->setText(Text("IDS_MainWnd_Ready", "Ready"));
    else if (m_nPlayStatus == 2 || m_nPlayStatus == 4)
        m_labelHints->setText(Text("IDS_Global_Pause", "Pause"));
    m_pHintsTimer->stop();
    return true;
}

// ---- Window

bool Orbiscope::SlotSetFullScreen()
{
    m_widgetPlayDlg->SwitchFullScreen();
    m_bFullScreen = !m_bFullScreen;
    return true;
}

bool Orbiscope::SlotExit()
{
    return close();
}

void Orbiscope::keyPressEvent(QKeyEvent* event)
{
    // Each entry on its own: a key bound to several entries runs each of them.
    static const struct {
        int nKey;
        bool (Orbiscope::*pSlot)();
    } kActions[] = {{FEC_HK_PLAY_PAUSE, &Orbiscope::SlotPlayPause},
                    {FEC_HK_STOP, &Orbiscope::SlotPlayStop},
                    {FEC_HK_FRAME_FORWARD, &Orbiscope::SlotPlayStep},
                    {FEC_HK_FRAME_BACKWARD, &Orbiscope::SlotPlayStepback},
                    {FEC_HK_FAST, &Orbiscope::SlotPlayFast},
                    {FEC_HK_SLOW, &Orbiscope::SlotPlaySlow},
                    {FEC_HK_CAPTURE, &Orbiscope::SlotOnBtnCapture},
                    {FEC_HK_FULL_SCREEN, &Orbiscope::SlotSetFullScreen},
                    {FEC_HK_VOLUME_UP, &Orbiscope::SlotVoiceUp},
                    {FEC_HK_VOLUME_DOWN, &Orbiscope::SlotVoiceDown},
                    {FEC_HK_EXIT, &Orbiscope::SlotExit}};
    // A key that yields code 0 runs nothing, so unbound entries holding 0 are never matched.
    const int nCode = HotKeyCode(event);
    for (const auto& action : kActions) {
        if (nCode == 0 || m_nHotKeys[action.nKey] != nCode)
            continue;
        (this->*action.pSlot)();
        // Exit closes the window, so no later entry or base handling runs.
        if (action.nKey == FEC_HK_EXIT)
            return;
    }
    // Focus comes back to the dialog; Escape stops here since QDialog's own handling would reject
    // and close it.
    setFocus();
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

void Orbiscope::mousePressEvent(QMouseEvent* event)
{
    // Dragging starts only in the title bar and only while not maximised.
    if (m_bMovable && event->button() == Qt::LeftButton && !m_bDragging && InTitleBar(event->globalPos())) {
        m_bDragging = true;
        m_bDragMoved = false;
        // Offset from the frame's corner so the window keeps its place under the cursor.
        m_ptDragOffset = event->globalPos() - frameGeometry().topLeft();
    }
    QDialog::mousePressEvent(event);
}

void Orbiscope::mouseMoveEvent(QMouseEvent* event)
{
    if (m_bMovable && m_bDragging && event->buttons() != Qt::NoButton) {
        const QPoint ptTo = event->globalPos() - m_ptDragOffset;
        // Remembers whether the window actually moved during this drag.
        m_bDragMoved = m_bDragMoved || ptTo != frameGeometry().topLeft();
        move(ptTo);
    }
    QDialog::mouseMoveEvent(event);
}

void Orbiscope::mouseReleaseEvent(QMouseEvent* event)
{
    m_bDragging = false;
    QDialog::mouseReleaseEvent(event);
}

void Orbiscope::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Only the title bar's double click counts; the base handling does not run. Its second press has
    // already begun a drag, so only a drag that moved the window rules it out.
    if (event->button() != Qt::LeftButton || (m_bDragging && m_bDragMoved) || !InTitleBar(event->globalPos()))
        return;
    // Ends the drag begun by the second press, so the next move does not shift the resized window.
    m_bDragging = false;
    SlotSetMaxSize();
}

bool Orbiscope::InTitleBar(const QPoint& ptGlobal) const
{
    // Title bar rectangle in global coordinates; false with no title bar.
    return m_headline && QRect(m_headline->mapToGlobal(QPoint(0, 0)), m_headline->size()).contains(ptGlobal);
}

bool Orbiscope::SlotSetMaxSize()
{
    if (m_bMaxSize) {
        // Restoring goes back to the geometry saved at maximise and allows dragging again.
        setGeometry(m_rcNormal);
        fecpictures::SetPictures(m_btnMaxSize, "max", false);
        m_bMovable = true;
    } else {
        m_rcNormal = geometry();
        // With no primary screen the size stays, though the button and flags still switch.
        if (QScreen* pScreen = QGuiApplication::primaryScreen())
            setGeometry(pScreen->availableGeometry());
        fecpictures::SetPictures(m_btnMaxSize, "restore", false);
        m_bMovable = false;
    }
    m_bMaxSize = !m_bMaxSize;
    return true;
}

bool Orbiscope::SlotPopRightMenu(QPoint ptGlobal)
{
    // No menu, nothing shown.
    if (!m_pRightMenu)
        return false;
    m_pRightMenu->popup(ptGlobal);
    return true;
}
