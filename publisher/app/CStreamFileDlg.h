// New task from a network stream.
#pragma once

#include "CNewTaskDlg.h"

class CStreamFileDlg : public CNewTaskDlg {
    Q_OBJECT
public:
    explicit CStreamFileDlg(QWidget* parent = nullptr);

    void ReTranslateUI(QDialog* pDlg) override;

public Q_SLOTS:
    void OnPublic();
    // Previews another stream name without keeping it.
    void OnChangedUrlTail(const QString& strUrlTail);
    void OnChangeProtocol(int nIndex);
    void OnTimeSrcUrl();
    void OnTimeDstUrl();

protected:
    bool CreateLayout() override;
    bool ConnectOwnSlots() override;
};
