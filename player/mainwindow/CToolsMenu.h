// The tool-box pop-up under the control bar's tool button: Clip, Convert, Merge and Streaming. Each
// button asks the main window to start its companion program (with false: no file handed over); the
// pop-up hides itself when the user clicks or tabs elsewhere. Created once by the main window and kept.
#pragma once

#include <QDialog>

class CSkinButton;
class QHBoxLayout;
class QVBoxLayout;
class QWidget;
class TextLabel;

class CToolsMenu : public QDialog {
    Q_OBJECT
public:
    explicit CToolsMenu(QWidget* parent = nullptr);

    bool Init();
    void ReTranslateUI();

    CSkinButton* CutButton() const { return m_pBtnCut; }
    CSkinButton* ConvertButton() const { return m_pBtnConvert; }
    CSkinButton* MergeButton() const { return m_pBtnMerge; }
    CSkinButton* TrsButton() const { return m_pBtnTrs; }
    TextLabel* TitleLabel() const { return m_pLabelTitle; }

signals:
    void Sig_ShowFileConvertDlg(bool bWithFile);
    void Sig_ShowJointraDlg(bool bWithFile);
    void Sig_ShowSnippraDlg(bool bWithFile);
    void Sig_ShowTrsDlg(bool bWithFile);

public slots:
    bool On_ShowFileConvertDlg();
    bool On_ShowJointraDlg();
    bool On_ShowSnippraDlg();
    bool On_ShowTrsDlg();

protected:
    bool SetupUI();
    void InitBkgs();
    void ConnectSignals();
    void paintEvent(QPaintEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QVBoxLayout* m_pMainVLayout;
    QWidget* m_pClientContainer;
    QVBoxLayout* m_pClientVLayout;
    QWidget* m_pTitleContainer;
    QHBoxLayout* m_pTitleContainerHLayout;
    TextLabel* m_pLabelTitle;
    QWidget* m_pBtnsContainer;
    QHBoxLayout* m_pBtnsContainerHLayout;
    CSkinButton* m_pBtnCut;
    CSkinButton* m_pBtnConvert;
    CSkinButton* m_pBtnMerge;
    CSkinButton* m_pBtnTrs;
};
