/*
 * Builds the play bar's widgets and layouts once, from the constructor, and makes no signal
 * connections. A vertical column stacks the time row (played time, progress slider, file time)
 * over the button row. The button row holds the panel button, the six playback buttons in a group,
 * the volume button and the volume slider. Each button gets its picture set through fecpictures,
 * prefixed with PlayComponent/, and both sliders share the common slider look.
 */
#include "MultimediaArea.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "FecWidgets.h"

MultimediaArea::MultimediaArea(QWidget* pParent) : QDialog(nullptr, Qt::WindowFlags())
{
    Q_UNUSED(pParent); // the window's layout adopts the bar
    SetupUi();
}

MultimediaArea::~MultimediaArea() = default;

void MultimediaArea::keyPressEvent(QKeyEvent* event)
{
    event->accept();
}

void MultimediaArea::SetupUi()
{
    setObjectName("m_multimediaarea");
    setWindowTitle("Form");
    // The height is fixed at kHeight; the column's fixed gaps (7 + 5 + 5 spacing plus a 5-pixel
    // bottom margin, 22 in all) leave 81 pixels for the two rows.
    resize(885, kHeight);
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The QWidget rule colours every child as well, while the second rule, picked by class and
    // object name, borders only this bar.
    setStyleSheet("QWidget{background-color:#011a24;color:#cecfd0;}"
                  "MultimediaArea#m_multimediaarea{border:1px solid #0b2b38;}");

    auto* pOuter = new QHBoxLayout(this);
    pOuter->setSpacing(0);
    pOuter->setContentsMargins(0, 0, 0, 0);
    auto* pColumn = new QVBoxLayout;
    pColumn->setSpacing(0);
    pColumn->setContentsMargins(0, 0, 0, 5);
    pOuter->addLayout(pColumn);
    pColumn->addSpacing(7);

    auto* pTimeRow = new QHBoxLayout;
    m_labCurrTime = new QLabel("00:00:00", this);
    m_labCurrTime->setObjectName("m_labCurrTime");
    m_labFileTime = new QLabel("00:00:00", this);
    m_labFileTime->setObjectName("m_labFileTime");
    m_sliderProgressBar = new ProgressSlider;
    m_sliderProgressBar->setParent(this);
    m_sliderProgressBar->setObjectName("m_sliderProgressBar");
    m_sliderProgressBar->setOrientation(Qt::Horizontal);
    // With range 0..1000, ValueAt reports presses in thousandths of the width: x 300 on a
    // 600-pixel slider sets 500.
    m_sliderProgressBar->setRange(0, 1000);
    m_sliderProgressBar->setValue(0);
    m_sliderProgressBar->setFocusPolicy(Qt::NoFocus);
    m_sliderProgressBar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_sliderProgressBar->setStyleSheet(fecpictures::SliderStyle("m_sliderProgressBar", 3));
    pTimeRow->setSpacing(0);
    pTimeRow->addSpacing(10);
    pTimeRow->addWidget(m_labCurrTime);
    pTimeRow->addSpacing(10);
    pTimeRow->addWidget(m_sliderProgressBar);
    pTimeRow->addSpacing(10);
    pTimeRow->addWidget(m_labFileTime);
    pTimeRow->addSpacing(10);
    pColumn->addLayout(pTimeRow);
    pColumn->addSpacing(5);

    // Sets are prefixed with PlayComponent/, so PictureSetOf later reads "PlayComponent/pause"
    // from the play/pause button; bDisabled adds the _dis picture.
    const auto makeButton = [this](QPushButton*& pBtn, const char* pszName, const char* pszSet, int nMin,
                                   bool bDisabled) {
        pBtn = new QPushButton(this);
        pBtn->setObjectName(pszName);
        pBtn->setFocusPolicy(Qt::NoFocus);
        pBtn->setMinimumSize(nMin, nMin);
        fecpictures::SetPictures(pBtn, QStringLiteral("PlayComponent/") + pszSet, bDisabled);
    };
    auto* pButtonRow = new QHBoxLayout;
    pButtonRow->setSpacing(0);
    pButtonRow->addSpacing(10);
    // The panel button sits alone at the left, and stretches on both sides of the playback box
    // keep that box centred.
    makeButton(m_btnOperWiget, "m_btnOperWiget", "list-hide", 24, false);
    pButtonRow->addWidget(m_btnOperWiget);
    pButtonRow->addStretch(1);
    makeButton(m_btnPlaySlow, "m_btnPlaySlow", "slow", 30, true);
    makeButton(m_btnPlayStepBack, "m_btnPlayStepBack", "stepback", 30, true);
    makeButton(m_btnPlayPlayPause, "m_btnPlayPlayPause", "pause", 54, false);
    makeButton(m_btnPlayStop, "m_btnPlayStop", "stop", 30, true);
    makeButton(m_btnPlayStep, "m_btnPlayStep", "step", 30, true);
    makeButton(m_btnPlayFast, "m_btnPlayFast", "fast", 30, true);
    m_btnPlayStop->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_btnPlayStep->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_btnGPlayState = new QButtonGroup(this);
    auto* pPlayBox = new QHBoxLayout;
    pPlayBox->setSpacing(0);
    bool bFirst = true;
    for (QPushButton* pBtn :
         {m_btnPlaySlow, m_btnPlayStepBack, m_btnPlayPlayPause, m_btnPlayStop, m_btnPlayStep, m_btnPlayFast}) {
        // Spacing goes only between buttons, so the six buttons get five 10-pixel gaps.
        if (!bFirst)
            pPlayBox->addSpacing(10);
        bFirst = false;
        pPlayBox->addWidget(pBtn, 0, Qt::AlignVCenter);
        // The group reports clicks of all six playback buttons through its own signals.
        m_btnGPlayState->addButton(pBtn);
    }
    pButtonRow->addLayout(pPlayBox);
    pButtonRow->addStretch(1);
    makeButton(m_btnVoice, "m_btnVoice", "voice", 20, false);
    m_btnVoice->setFixedSize(20, 20);
    pButtonRow->addWidget(m_btnVoice);
    pButtonRow->addSpacing(10);
    m_sliderVoice = new ProgressSlider;
    m_sliderVoice->setParent(this);
    m_sliderVoice->setObjectName("m_sliderVoice");
    m_sliderVoice->setOrientation(Qt::Horizontal);
    m_sliderVoice->setRange(1, 100);
    m_sliderVoice->setValue(50);
    // Both the value and the slider position start at 50, the middle of the 1..100 range.
    m_sliderVoice->setSliderPosition(50);
    m_sliderVoice->setFocusPolicy(Qt::NoFocus);
    m_sliderVoice->setLayoutDirection(Qt::LeftToRight);
    m_sliderVoice->setTickPosition(QSlider::NoTicks);
    m_sliderVoice->setStyleSheet(fecpictures::SliderStyle("m_sliderVoice", 2));
    // The width is fixed at the size hint taken after the style sheet is set, so the volume slider
    // never stretches and the progress slider takes the spare row width.
    m_sliderVoice->setFixedWidth(m_sliderVoice->sizeHint().width());
    m_sliderVoice->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    pButtonRow->addWidget(m_sliderVoice);
    pButtonRow->addSpacing(9);
    pColumn->addLayout(pButtonRow);
    pColumn->addSpacing(5);
}
