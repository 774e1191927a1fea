// The layout pop-up under the control bar's layout button: four picture buttons for 1, 4, 9 and 16
// play windows. It marks the current count and reports a click; it hides itself when the user
// clicks or tabs elsewhere. Created once by the main window and kept.
#pragma once

#include <QDialog>

class CSkinButton;
class QAbstractButton;
class QButtonGroup;
class QHBoxLayout;
class QWidget;

class CPlayWndLayoutMenu : public QDialog {
    Q_OBJECT
public:
    explicit CPlayWndLayoutMenu(QWidget* parent = nullptr);

    bool Init();
    void ReTranslateUI();
    // Selects the button of 1, 4, 9 or 16; any other count leaves none selected.
    bool SetCurPlayWndNum(int nWndNum);

    CSkinButton* Button(int nWndNum) const;

signals:
    void Sig_ChangePlayWndNum(int nWndNum);

public slots:
    void On_ChangePlayWndNum(QAbstractButton* pButton);

protected:
    bool SetupUI();
    void InitBkgs();
    void ConnectSignals();
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QButtonGroup* m_pBtnGroup;
    QHBoxLayout* m_pMainHLayout;
    QWidget* m_pClientContainer;
    QHBoxLayout* m_pClientHLayout;
    CSkinButton* m_pBtn1Wnd;
    CSkinButton* m_pBtn4Wnd;
    CSkinButton* m_pBtn9Wnd;
    CSkinButton* m_pBtn16Wnd;
};
