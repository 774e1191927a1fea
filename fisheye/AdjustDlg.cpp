/*
 * Runs the calibration preview and the box editing. PlayPreview takes a fresh port, loops the file
 * through the end callback and starts a 25 ms timer whose SlotRefresh repaints both the video and
 * the overlay. StopPreview undoes this and runs on close, before a new preview and in the
 * destructor. A press picks a handle or starts a title-bar drag, a move reshapes the box in
 * preview coordinates, and OK turns the box into fractions of the preview size before closing.
 */
#include "AdjustDlg.h"

#include "FecWidgets.h"
#include "VidrLog.h"

#include <QCloseEvent>
#include <QDebug>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "CPlayHelper.h"

namespace {

// Paints the box, its circle and the handles over the preview.
class CircleOverlay : public QWidget {
public:
    explicit CircleOverlay(AdjustDlg* pDlg, QWidget* pParent) : QWidget(pParent), m_pDlg(pDlg)
    {
        // Mouse events go to the widgets beneath the overlay, so the dialog's own handlers do all
        // handle picking.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // No background is filled, so the video shows through wherever nothing is painted.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The overlay covers the preview label from (0, 0), so the box's preview coordinates are
        // also overlay coordinates.
        const QRect box = m_pDlg->CircleBox().toRect();
        painter.setPen(QColor(255, 0, 0));
        painter.drawEllipse(box);
        const QColor green(84, 209, 87);
        painter.setPen(green);
        painter.drawRect(box);
        for (int i = 0; i < 4; ++i)
            painter.fillRect(m_pDlg->Handle(i), green);
    }

private:
    AdjustDlg* m_pDlg;
};

// End-of-file callback: rewinding to the start makes the preview loop.
void LoopAtEnd(int nPort, void*)
{
    Vidr_SetPlayPos(nPort, 0.0f);
}

} // namespace

AdjustDlg::AdjustDlg(QWidget* pParent) : QDialog(pParent, Qt::FramelessWindowHint)
{
    // The height is the 35-pixel title bar, the 280-pixel preview and the 41-pixel button row: 35
    // + 280 + 41 = 356.
    setFixedSize(kPreviewWidth, 356);
    setStyleSheet("AdjustDlg{background:#212425;} QLabel{color:#cecfd0;}");
    auto* pLayout = new QVBoxLayout(this);
    pLayout->setSpacing(0);
    pLayout->setContentsMargins(0, 0, 0, 0);
    m_headline = new QWidget(this);
    m_headline->setFixedHeight(kHeadHeight);
    m_headline->setStyleSheet("background:#001c27;");
    auto* pHead = new QHBoxLayout(m_headline);
    m_labCCCalib = new QLabel(m_headline);
    m_btnClose = new QPushButton(m_headline);
    m_btnClose->setObjectName("m_btnClose");
    m_btnClose->setFlat(true);
    m_btnClose->setFixedSize(20, 20);
    fecpictures::SetPictures(m_btnClose, "other/close", false);
    pHead->addWidget(m_labCCCalib, 1);
    pHead->addWidget(m_btnClose);
    pLayout->addWidget(m_headline);
    m_labPreView = new QLabel(this);
    m_labPreView->setFixedSize(kPreviewWidth, kPreviewHeight);
    pLayout->addWidget(m_labPreView);
    // A child of the preview label, given the label's full size.
    m_pOverlay = new CircleOverlay(this, m_labPreView);
    m_pOverlay->setGeometry(0, 0, kPreviewWidth, kPreviewHeight);
    auto* pButtons = new QWidget(this);
    pButtons->setFixedHeight(41);
    pButtons->setStyleSheet("background:#011a24;");
    auto* pRow = new QHBoxLayout(pButtons);
    pRow->addStretch(1);
    m_btnAdjust = new QPushButton(pButtons);
    m_btnAdjust->setObjectName("m_btnAdjust");
    m_btnCancel = new QPushButton(pButtons);
    m_btnCancel->setObjectName("m_btnCancel");
    for (QPushButton* pBtn : {m_btnAdjust, m_btnCancel}) {
        pBtn->setFixedSize(60, 24);
        pRow->addWidget(pBtn);
    }
    fecpictures::SetPictures(m_btnAdjust, "other/btn1", true);
    fecpictures::SetPictures(m_btnCancel, "other/btn", true);
    for (QPushButton* pBtn : {m_btnAdjust, m_btnCancel})
        pBtn->setStyleSheet(pBtn->styleSheet() + "QPushButton{color:#cecfd0;}");
    pLayout->addWidget(pButtons);
    connect(m_btnClose, &QPushButton::clicked, this, &AdjustDlg::SlotClose);
    connect(m_btnCancel, &QPushButton::clicked, this, &AdjustDlg::SlotClose);
    connect(m_btnAdjust, &QPushButton::clicked, this, &AdjustDlg::SlotSetCirclePrama);
    connect(&m_timer, &QTimer::timeout, this, &AdjustDlg::SlotRefresh);
    // The box starts out covering the whole preview.
    ResetCircle();
}

AdjustDlg::~AdjustDlg()
{
    StopPreview();
}

bool AdjustDlg::SetFilePath(const QString& strPath)
{
    m_strFilePath = strPath;
    return true;
}

bool AdjustDlg::PlayPreview(bool bEncrypted, const QString& strKey)
{
    // Any earlier preview's port is released first, so repeated calls never hold two ports.
    StopPreview();
    int nPort = -1;
    VidrLogged("AdjustDlg", Vidr_GetPort(&nPort), "Vidr_GetPort", -1);
    m_nPort = nPort;
    // Without a port the call still returns true; nothing plays and the refresh timer is not
    // started.
    if (m_nPort < 0)
        return true;
    // The callback is set before the file opens, so even the first pass loops.
    VidrLogged("AdjustDlg", Vidr_SetFileEndCallback(m_nPort, LoopAtEnd, this), "Vidr_SetFileEndCallback", m_nPort);
    VidrLogged("AdjustDlg", Vidr_OpenFile(m_nPort, QFile::encodeName(m_strFilePath).constData()), "Vidr_OpenFile",
               m_nPort);
    VidrLogged("AdjustDlg", Vidr_Play(m_nPort, reinterpret_cast<HWND>(static_cast<QWidget*>(m_labPreView))),
               "Vidr_Play", m_nPort);
    if (bEncrypted) {
        // Zeroed, so any byte DecryptKeyToBytes does not write stays zero.
        char key[17] = {};
        CPlayHelper::DecryptKeyToBytes(strKey, reinterpret_cast<unsigned char*>(key));
        VidrLogged("AdjustDlg", Vidr_SetSecretKey(m_nPort, 1, key, 128), "Vidr_SetSecretKey", m_nPort);
    }
    // 25 ms gives about 40 refreshes a second.
    m_timer.start(25);
    return true;
}

void AdjustDlg::StopPreview()
{
    m_timer.stop();
    if (m_nPort < 0)
        return;
    VidrLogged("AdjustDlg", Vidr_Stop(m_nPort), "Vidr_Stop", m_nPort);
    VidrLogged("AdjustDlg", Vidr_CloseFile(m_nPort), "Vidr_CloseFile", m_nPort);
    VidrLogged("AdjustDlg", Vidr_FreePort(m_nPort), "Vidr_FreePort", m_nPort);
    // -1 marks no port, so a later StopPreview only stops the timer.
    m_nPort = -1;
}

bool AdjustDlg::ResetCircle()
{
    // The default box gives right() 380 and bottom() 280.
    m_rcCircle = QRectF(0, 0, kPreviewWidth, kPreviewHeight);
    UpdateHandles();
    return true;
}

void AdjustDlg::UpdateHandles()
{
    const QPointF c = m_rcCircle.center();
    // Handles are 10 x 10 squares centred on each edge's midpoint. For the default box, whose
    // centre is (190, 140), the top handle spans x 185..195 and y -5..5.
    m_rcHandles[0] = QRectF(c.x() - 5, m_rcCircle.top() - 5, 10, 10);
    m_rcHandles[1] = QRectF(c.x() - 5, m_rcCircle.bottom() - 5, 10, 10);
    m_rcHandles[2] = QRectF(m_rcCircle.left() - 5, c.y() - 5, 10, 10);
    m_rcHandles[3] = QRectF(m_rcCircle.right() - 5, c.y() - 5, 10, 10);
    if (m_pOverlay)
        m_pOverlay->update();
}

void AdjustDlg::SlotClose()
{
    close();
}

void AdjustDlg::SlotSetCirclePrama()
{
    // Fractions are taken against the label's size, 380 x 280.
    const float fW = float(m_labPreView->width());
    const float fH = float(m_labPreView->height());
    // A left edge at 38 gives 0.1; the default box gives 0, 1, 0 and 1.
    m_result.fLeft = float(m_rcCircle.left()) / fW;
    m_result.fRight = float(m_rcCircle.right()) / fW;
    m_result.fTop = float(m_rcCircle.top()) / fH;
    m_result.fBottom = float(m_rcCircle.bottom()) / fH;
    // m_result is a member, so the pointer stays valid as long as the dialog.
    emit SignalSetCirclePrama(&m_result);
    close();
}

void AdjustDlg::SlotRefresh()
{
    if (m_nPort >= 0)
        Vidr_RefreshPlayEx(m_nPort, 0);
    m_pOverlay->update();
}

void AdjustDlg::mousePressEvent(QMouseEvent* event)
{
    // Subtracting the title-bar height gives preview coordinates: a click at (190, 38) becomes
    // (190, 3), inside the default box's top handle.
    const QPointF pt(event->pos().x(), event->pos().y() - kHeadHeight);
    // Any button picks a handle; where handles overlap, the last one in the top, bottom, left,
    // right order wins.
    for (int i = 0; i < 4; ++i)
        if (m_rcHandles[i].contains(pt))
            m_nActiveHandle = i;
    // Only a left press on the title bar starts a window drag. The offset from the window's corner
    // to the cursor is kept so the window follows the cursor.
    if (event->button() == Qt::LeftButton && !m_bDragging && m_headline->geometry().contains(event->pos())) {
        m_bDragging = true;
        m_ptDragOffset = event->globalPos() - normalGeometry().topLeft();
    }
    QDialog::mousePressEvent(event);
}

void AdjustDlg::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() != Qt::NoButton && m_bDragging)
        move(event->globalPos() - m_ptDragOffset);
    const int x = event->pos().x();
    const int y = event->pos().y();
    // Handle moves are ignored outside the preview area, x 0..380 and y 35..315, and the base
    // handler is then skipped. A window drag was already applied above.
    if (x < 0 || x > kPreviewWidth || y < kHeadHeight || y > kHeadHeight + kPreviewHeight)
        return;
    // An edge stops at the opposite one: a box turned inside out is no circle.
    switch (m_nActiveHandle) {
    // Dragging the top handle to y = 135 sets the top to 100, unless the bottom lies above that.
    case 0: m_rcCircle.setTop(std::min<qreal>(y - kHeadHeight, m_rcCircle.bottom())); break;
    case 1: m_rcCircle.setBottom(std::max<qreal>(y - kHeadHeight, m_rcCircle.top())); break;
    case 2: m_rcCircle.setLeft(std::min<qreal>(x, m_rcCircle.right())); break;
    case 3: m_rcCircle.setRight(std::max<qreal>(x, m_rcCircle.left())); break;
    default: break;
    }
    if (m_nActiveHandle >= 0)
        UpdateHandles();
    QDialog::mouseMoveEvent(event);
}

void AdjustDlg::mouseReleaseEvent(QMouseEvent* event)
{
    // A release ends both the handle drag and the window drag.
    m_nActiveHandle = -1;
    m_bDragging = false;
    QDialog::mouseReleaseEvent(event);
}

void AdjustDlg::closeEvent(QCloseEvent* event)
{
    // Every way of closing (the close button, Cancel or OK) frees the preview port here.
    if (event)
        StopPreview();
    QDialog::closeEvent(event);
}
