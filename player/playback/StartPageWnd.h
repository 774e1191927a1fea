// The welcome page over the play area of a one-window layout while nothing plays: two corner
// pictures, a centred panel with "Open File" and an arrow that drops down "Open Folder" and
// "Open URL". It only emits signals; the grid places it and relays them.
#pragma once

#include <QWidget>

class CSkinButton;
class QLabel;
class QMouseEvent;
class QVBoxLayout;

class StartPageWnd : public QWidget {
    Q_OBJECT
public:
    explicit StartPageWnd(QWidget* parent);

    bool Init();
    bool SetupUI();
    bool ReTranslateUI();
    bool ShowOpenMenu(bool bShow);
    bool UpdateLayout();

    // The parts, for the grid and for tests; null until built.
    QWidget* GetOpenMenu() const { return m_pOpenMenu; }
    CSkinButton* GetOpenFileButton() const { return m_pBtnOpenFile; }
    CSkinButton* GetOpenMenuButton() const { return m_pBtnOpenMenu; }
    CSkinButton* GetOpenFolderButton() const { return m_pBtnOpenFolder; }
    CSkinButton* GetOpenURLButton() const { return m_pBtnOpenURL; }
    QLabel* GetLeftCornerLabel() const { return m_pLabelLeftCorner; }
    QLabel* GetRightCornerLabel() const { return m_pLabelRightCorner; }
    QWidget* GetCenterPanel() const { return m_pCenterPanel; }

signals:
    void Sig_OpenFiles();
    void Sig_OpenFolder();
    void Sig_OpenURL();
    void Sig_MousePressEvent(QMouseEvent* event);

public slots:
    void On_ShowOpenMenu();
    void On_OpenFolder();
    void On_OpenURL();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_pOpenMenu;
    QVBoxLayout* m_pOpenMenuLayout;
    CSkinButton* m_pBtnOpenFolder;
    CSkinButton* m_pBtnOpenURL;
    QLabel* m_pLabelLeftCorner;
    QLabel* m_pLabelRightCorner;
    QWidget* m_pCenterPanel;
    CSkinButton* m_pBtnOpenFile;
    CSkinButton* m_pBtnOpenMenu;
};
