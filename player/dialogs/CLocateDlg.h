// Jump to a time stamp (whole seconds) or a frame number of the selected window's file. The dialog
// only takes a number inside the file's range and hands it over with Sig_PlayLocate; the receiver
// seeks.
#pragma once

#include "CustomDialog.h"

class QHBoxLayout;
class QLineEditEx;
class QVBoxLayout;
class TextLabel;

class CLocateDlg : public CustomDialog {
    Q_OBJECT
public:
    explicit CLocateDlg(QWidget* pParent = nullptr);

    bool Init();
    // nLocateType: 0 seconds, any other value frames (handed back unchanged); valid values are 0 to
    // nMax - 1.
    bool SetLocateType(int nLocateType, int nMax);

    bool ConnectSignals() override;
    bool InitBkgs() override;

    // For tests.
    QLineEditEx* ValueEdit() const { return m_pEditValue; }
    TextLabel* PromptLabel() const { return m_pLabelPrompt; }
    TextLabel* RangeLabel() const { return m_pLabelRange; }

signals:
    void Sig_PlayLocate(int nLocateType, int nValue);

public slots:
    // An empty entry, or a number the validator let through although it lies above the range (it
    // passes numbers of the right length as intermediate), gives a message and the dialog stays.
    bool On_OK() override;

protected:
    using CustomDialog::ReTranslateUI;
    using CustomDialog::SetupUI;
    bool SetupUI(QWidget* pContent);
    void ReTranslateUI(QWidget* pContent);

private:
    int m_nLocateType = 0;
    int m_nMax = 1;
    QVBoxLayout* m_pMainVLayout = nullptr;
    QWidget* m_pEditContainer = nullptr;
    QHBoxLayout* m_pEditHLayout = nullptr;
    TextLabel* m_pLabelPrompt = nullptr;
    QLineEditEx* m_pEditValue = nullptr;
    TextLabel* m_pLabelRange = nullptr;
};
