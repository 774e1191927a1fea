// The circle calibration dialog: plays the recording on a port of its own into a 380 x 280 preview,
// draws the lens circle's bounding box with four handles over it, and on OK hands back the box as
// fractions of the picture (left, right, top, bottom).
//
// GUI thread only. The overlay is a child widget painted by the GUI thread, so the box the user drags
// is never read from the library's render threads.
#pragma once

#include <QDialog>
#include <QRectF>
#include <QTimer>

#include "Vidarun.h"

class QLabel;
class QPushButton;
class QWidget;

class AdjustDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPreviewWidth = 380;
    static constexpr int kPreviewHeight = 280;
    static constexpr int kHeadHeight = 35;

    explicit AdjustDlg(QWidget* pParent);
    ~AdjustDlg() override;

    bool SetFilePath(const QString& strPath);
    bool PlayPreview(bool bEncrypted, const QString& strKey);
    bool ResetCircle();
    QRectF CircleBox() const { return m_rcCircle; }
    QRectF Handle(int nIndex) const { return m_rcHandles[nIndex]; }
    int PreviewPort() const { return m_nPort; }
    QLabel* Title() const { return m_labCCCalib; }
    QPushButton* OkButton() const { return m_btnAdjust; }
    QPushButton* CancelButton() const { return m_btnCancel; }

signals:
    void SignalSetCirclePrama(CYCLEPARAM* pCircle);

public slots:
    void SlotClose();
    void SlotSetCirclePrama();
    void SlotRefresh();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void StopPreview();
    void UpdateHandles();

    QWidget* m_headline = nullptr;
    QLabel* m_labCCCalib = nullptr;
    QPushButton* m_btnClose = nullptr;
    QLabel* m_labPreView = nullptr;
    QWidget* m_pOverlay = nullptr;
    QPushButton* m_btnAdjust = nullptr;
    QPushButton* m_btnCancel = nullptr;
    int m_nPort = -1;
    QString m_strFilePath;
    QRectF m_rcCircle;
    QRectF m_rcHandles[4]; // top, bottom, left, right
    int m_nActiveHandle = -1;
    bool m_bDragging = false;
    QPoint m_ptDragOffset;
    CYCLEPARAM m_result = {};
    QTimer m_timer;
};
