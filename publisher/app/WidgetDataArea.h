// The task table, one row per task, with the Selected URL line and its Copy button. It changes rows
// only when the main dialog adds a task or reports a state; starting, stopping and removing a task
// are asked for by signal.
#pragma once

#include "FluminoTypes.h"

#include <QString>
#include <QWidget>

class CSkinButton;
class QHBoxLayout;
class QLabel;
class QLineEditEx;
class QPlayButton;
class QTableWidgetEx;
class QVBoxLayout;

class WidgetDataArea : public QWidget {
    Q_OBJECT
public:
    enum EColumn { COL_OPERATE = 0, COL_NAME, COL_STATE, COL_PROTOCOL, COL_TIME, COL_URL, COL_COUNT };

    explicit WidgetDataArea(QWidget* parent = nullptr);
    ~WidgetDataArea() override;

    // Builds the area; false (with nothing left over) when a widget or a connection fails.
    bool Init();

    // Asks every task to stop and go, the last row first, without a question (the main dialog closes);
    // the walk ends at a row without a play button.
    void StopAllTasks();

    QTableWidgetEx* GetTable() const { return m_pTable; }
    QLineEditEx* GetUrlEdit() const { return m_pLiEdSelTaskUrl; }
    CSkinButton* GetCopyButton() const { return m_pSkinBtnCopy; }
    QLabel* GetUrlLabel() const { return m_pLabelSelUrl; }
    // The play button and the label of a cell, null when the row has none.
    QPlayButton* PlayButtonAt(int nRow) const;
    QLabel* LabelAt(int nRow, int nColumn) const;

Q_SIGNALS:
    void SigStartTask(int nTaskId);
    void SigStopTask(int nTaskId, bool bRemove);
    void SigTaskCountZero(bool bZero);

public Q_SLOTS:
    void OnClear();
    // (kind, task id, task name, protocol code, stream name)
    void OnAddItem(int nType, int nTaskId, QString strTaskName, int nProtocol, QString strUrlTail);
    void OnDelItem();
    void OnStartTask(int nTaskId);
    void OnStopTask(int nTaskId);
    void OnStateChange(int nTaskId, EPublishState eState);
    void OnUpdateTable(STTASKINFO info);
    void OnCopyClicpBroad();
    void OnTableItemChanged(int nRow, int nColumn);

private:
    void Release();
    // Text that does not fit its column is shortened at the end, or in the middle for eMode
    // Qt::ElideMiddle (an address keeps its host and its stream name).
    QLabel* NewCellLabel(const QString& strText, Qt::TextElideMode eMode = Qt::ElideRight) const;

    QTableWidgetEx* m_pTable = nullptr;
    QHBoxLayout* m_pLayoutTable = nullptr;
    QLabel* m_pLabelSelUrl = nullptr;
    QLineEditEx* m_pLiEdSelTaskUrl = nullptr;
    CSkinButton* m_pSkinBtnCopy = nullptr;
    QHBoxLayout* m_pLayoutUrl = nullptr;
    QVBoxLayout* m_pLayoutMain = nullptr;
};
