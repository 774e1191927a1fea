// The first cell of a task row: shows whether the task publishes and asks for a start or a stop.
#pragma once

#include "FluminoTypes.h"

#include <QLabel>

class QPlayButton : public QLabel {
    Q_OBJECT
public:
    QPlayButton(int nTaskId, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    // 0 publishing (pause picture), 1 failed (no picture), 2 stopped (play picture); other values
    // change nothing.
    void SetState(int nState);
    int GetState() const { return m_nState; }
    int GetTaskId() const { return m_nTaskId; }

Q_SIGNALS:
    // The state the user asks for; the button itself changes only with the next report.
    void SigStateChange(int nTaskId, EPublishState eState);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    int m_nTaskId;
    int m_nState = PUBLISH_STOPPED;
};
