/*
 * Shows a task's publish state as a picture and turns a left press into a request for the opposite
 * state. SetState, fed by task reports, is the only thing that changes the picture.
 */
#include "QPlayButton.h"

#include "FluminoResources.h"
#include "FluminoTexts.h"

#include <QMouseEvent>
#include <QPixmap>

QPlayButton::QPlayButton(int nTaskId, QWidget* parent, Qt::WindowFlags flags)
    : QLabel(parent, flags), m_nTaskId(nTaskId)
{
    InitFluminoResources();
    setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
}

void QPlayButton::SetState(int nState)
{
    switch (nState) {
    case PUBLISH_SUCCEEDED:
        setPixmap(QPixmap(":/Resources/pause.png"));
        setToolTip(FluminoText("IDS_TRS_PLAYPAUSE", "Pause"));
        break;
    // Failed clears the picture but keeps the last tooltip.
    case PUBLISH_FAILED: setPixmap(QPixmap()); break;
    case PUBLISH_STOPPED:
        setPixmap(QPixmap(":/Resources/play.png"));
        setToolTip(FluminoText("IDS_TRS_PLAYPLAY", "Play"));
        break;
    default: return;
    }
    m_nState = nState;
}

void QPlayButton::mousePressEvent(QMouseEvent* event)
{
    QLabel::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // A failed button asks for nothing, since neither branch matches it.
    if (m_nState == PUBLISH_STOPPED)
        emit SigStateChange(m_nTaskId, PUBLISH_SUCCEEDED);
    else if (m_nState == PUBLISH_SUCCEEDED)
        emit SigStateChange(m_nTaskId, PUBLISH_STOPPED);
}
