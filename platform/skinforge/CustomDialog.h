// The frameless, skinned base of the suite's dialogs.
//
// Frame, top to bottom: a title bar (icon, title, minimise, maximise, close), the client container that
// holds the dialog's own form, and a button bar whose row holds OK, Cancel and Apply after a stretch.
// A dialog hides the frame controls it does not use through the accessors below; the close control is
// meant to stay. Object names follow the member names ("m_pTitleBarContainer", "m_pClientContainer", ...)
// so style sheets can address them.
//
// Initialisation hooks, in the order InitDialog runs them: SetupUI(this), InitBkgs, ConnectSignals,
// ReTranslateUI(this). An override calls the base hook first and fails when the base fails. SetupUI,
// InitBkgs and ConnectSignals may run again: they build nothing twice, replace styles instead of adding to
// them and do not connect twice.
//
// The OK, Cancel and Apply buttons, the close control and Escape reach the virtual On_OK, On_Cancel,
// On_Apply and On_Exit, so a dialog's overrides see every way out. Dragging the title bar or the frame
// (anything outside the client container) moves the window.
#pragma once

#include <QDialog>
#include <QPoint>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class CSkinButton;
class TextLabel;

class CustomDialog : public QDialog {
    Q_OBJECT
public:
    explicit CustomDialog(QWidget* parent = nullptr);
    ~CustomDialog() override;

    // Runs the hooks in order; false at the first that fails (the later ones do not run).
    bool InitDialog();

    // Builds the frame into pDlg, which must be this dialog; false for anything else.
    virtual bool SetupUI(QDialog* pDlg);
    // Texts, tooltips and fonts of the frame in the loaded language. The title text is the dialog's.
    virtual void ReTranslateUI(QDialog* pDlg);
    // Wires the frame controls to the hooks; false before SetupUI.
    virtual bool ConnectSignals();
    // Pictures and style sheets of the frame; false before SetupUI.
    virtual bool InitBkgs();

    // When false, Escape does nothing (the default lets Escape act as Cancel).
    void SetAllowEscClose(bool bAllow) { m_bAllowEscClose = bAllow; }
    bool IsAllowEscClose() const { return m_bAllowEscClose; }

    // Frame parts, null before SetupUI.
    QWidget* GetTitleBarContainer() const { return m_pTitleBarContainer; }
    QLabel* GetTitleIconLabel() const { return m_pLabelTitleIcon; }
    TextLabel* GetTitleLabel() const { return m_pLabelTitle; }
    CSkinButton* GetMinButton() const { return m_pBtnMin; }
    CSkinButton* GetMaxButton() const { return m_pBtnMax; }
    CSkinButton* GetCloseButton() const { return m_pBtnClose; }
    // The widget that holds the dialog's own form ("client container", also called the content widget).
    QWidget* GetClientContainer() const { return m_pClientContainer; }
    QWidget* GetContentWidget() const { return m_pClientContainer; }
    QWidget* GetButtonBar() const { return m_pButtonBar; }
    QHBoxLayout* GetButtonRowLayout() const { return m_pButtonRowLayout; }
    QPushButton* GetOKButton() const { return m_pBtnOK; }
    QPushButton* GetCancelButton() const { return m_pBtnCancel; }
    QPushButton* GetApplyButton() const { return m_pBtnApply; }

public Q_SLOTS:
    virtual bool On_Exit();   // closes the dialog (result Rejected)
    virtual bool On_OK();     // accepts
    virtual bool On_Cancel(); // rejects
    virtual bool On_Apply();  // nothing in the base; true

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private Q_SLOTS:
    void On_Minimize();
    void On_MaximizeOrRestore();

private:
    void UpdateMaxButton();

    QVBoxLayout* m_pMainLayout = nullptr;
    QWidget* m_pTitleBarContainer = nullptr;
    QLabel* m_pLabelTitleIcon = nullptr;
    TextLabel* m_pLabelTitle = nullptr;
    CSkinButton* m_pBtnMin = nullptr;
    CSkinButton* m_pBtnMax = nullptr;
    CSkinButton* m_pBtnClose = nullptr;
    QWidget* m_pClientContainer = nullptr;
    QWidget* m_pButtonBar = nullptr;
    QHBoxLayout* m_pButtonRowLayout = nullptr;
    QPushButton* m_pBtnOK = nullptr;
    QPushButton* m_pBtnCancel = nullptr;
    QPushButton* m_pBtnApply = nullptr;

    bool m_bFrameConnected = false;
    bool m_bAllowEscClose = true;
    bool m_bDragging = false;
    QPoint m_ptDragOffset; // press position relative to the window's top-left corner
};
