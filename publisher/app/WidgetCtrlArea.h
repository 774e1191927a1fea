// The control strip above the task table: Add (with its menu of source kinds), Delete and Clear.
#pragma once

#include "FluminoTypes.h"

#include <QWidget>

class QAction;
class QHBoxLayout;
class QMenuEx;
class QPushButton;
class SkinMergeButton;

class WidgetCtrlArea : public QWidget {
    Q_OBJECT
public:
    explicit WidgetCtrlArea(QWidget* parent = nullptr);
    ~WidgetCtrlArea() override;

    // Builds the strip; false (with nothing left over) when a widget or a connection fails.
    bool Init();

    SkinMergeButton* GetAddButton() const { return m_pSkinBtnAdd; }
    QPushButton* GetDelButton() const { return m_pSkinBtnDel; }
    QPushButton* GetClearButton() const { return m_pSkinBtnClear; }
    QMenuEx* GetAddMenu() const { return m_pMenuAdd; }
    QAction* GetActionLocalFile() const { return m_pActionLocalFile; }
    QAction* GetActionStream() const { return m_pActionStream; }
    QAction* GetActionDesktop() const { return m_pActionDesktop; }

Q_SIGNALS:
    void SigAddTask(EFILEITEMTYPE eFileType);
    void SigDel();
    void SigClear();

public Q_SLOTS:
    void OnAdd();
    void OnDel();
    void OnClear();
    void OnClickAddLocalFile();
    void OnClickAddStream();
    void OnClickAddDesktop();
    // Delete and Clear follow whether the table is empty.
    void OnCtrlDisable(bool bDisable);

private:
    void Release();

    SkinMergeButton* m_pSkinBtnAdd = nullptr;
    QPushButton* m_pSkinBtnDel = nullptr;
    QPushButton* m_pSkinBtnClear = nullptr;
    QMenuEx* m_pMenuAdd = nullptr; // no parent: deleted by the strip
    QHBoxLayout* m_pLayout = nullptr;
    QAction* m_pActionLocalFile = nullptr;
    QAction* m_pActionStream = nullptr;
    QAction* m_pActionDesktop = nullptr;
};
