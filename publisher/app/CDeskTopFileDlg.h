// New task that publishes the desktop.
#pragma once

#include "CNewTaskDlg.h"

class CDeskTopFileDlg : public CNewTaskDlg {
    Q_OBJECT
public:
    explicit CDeskTopFileDlg(QWidget* parent = nullptr);

    // The desktop always starts over with RTSP.
    void ResetDlg() override;

    QLabel* GetTipIcon() const { return m_pLabelDeskTipIcon; }
    QLabel* GetTipText() const { return m_pLabelDeskTips; }
    QLabel* GetDesktopPicture() const { return m_pLabelDesktop; }

public Q_SLOTS:
    void OnPublish();
    // Previews another stream name without keeping it.
    void OnChangeUrl(const QString& strUrlTail);
    void OnChangeProtocol(int nIndex);
    void OnTime();

protected:
    bool CreateOwnWidgets() override;
    bool CreateLayout() override;
    bool ConnectOwnSlots() override;
    QString SourceText() const override;
    void ReleaseOwnWidgets() override;

private:
    QLabel* m_pLabelDeskTipIcon = nullptr;
    QLabel* m_pLabelDeskTips = nullptr;
    QLabel* m_pLabelDesktop = nullptr;
};
