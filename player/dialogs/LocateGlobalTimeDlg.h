// Jump to an absolute date and time inside the selected window's recording. The dialog shows the
// file's range, refuses a time outside it and hands an accepted time over with
// Sig_PlayLocateByGlobalTime; the receiver seeks.
#pragma once

#include "CustomDialog.h"
#include "VidarunTypes.h"

class QDateTimeEdit;
class QGridLayout;
class TextLabel;

class LocateGlobalTimeDlg : public CustomDialog {
    Q_OBJECT
public:
    explicit LocateGlobalTimeDlg(QWidget* pParent = nullptr);

    bool Init();
    // Keeps the range and puts its begin into the edit; false for a null argument.
    bool SetTimeRange(VIDR_SYSTEM_TIME* pBegin, VIDR_SYSTEM_TIME* pEnd);

    bool ConnectSignals() override;
    bool InitBkgs() override;

    // For tests.
    QDateTimeEdit* DateTimeEdit() const { return m_pDateTimeEdit; }
    TextLabel* BeginLabel() const { return m_pLabelRangeBegin; }
    TextLabel* EndLabel() const { return m_pLabelRangeEnd; }

signals:
    // The record is the dialog's and lives only while the signal is delivered.
    void Sig_PlayLocateByGlobalTime(VIDR_SYSTEM_TIME* pTime);

public slots:
    // The chosen time (whole seconds) must lie within the range, its ends included.
    bool On_OK() override;

protected:
    using CustomDialog::ReTranslateUI;
    using CustomDialog::SetupUI;
    bool SetupUI(QWidget* pContent);
    bool ReTranslateUI(QWidget* pContent);

private:
    VIDR_SYSTEM_TIME m_stBeginTime{};
    VIDR_SYSTEM_TIME m_stEndTime{};
    QGridLayout* m_pClientGLayout = nullptr;
    TextLabel* m_pLabelRangeBegin = nullptr;
    TextLabel* m_pLabelRangeEnd = nullptr;
    QDateTimeEdit* m_pDateTimeEdit = nullptr;
    TextLabel* m_pLabelPleaseInput = nullptr;
};
