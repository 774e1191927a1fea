// The fisheye window's play bar: played time, progress and file time on one row; below them the
// panel button, the six playback buttons, the volume button and the volume slider. No playback
// state of its own: the window connects its widgets and drives their look.
//
// GUI thread only.
#pragma once

#include <QDialog>

class ProgressSlider;
class QButtonGroup;
class QLabel;
class QPushButton;

class MultimediaArea : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHeight = 103;

    explicit MultimediaArea(QWidget* pParent = nullptr);
    ~MultimediaArea() override;

    QLabel* m_labCurrTime = nullptr;
    ProgressSlider* m_sliderProgressBar = nullptr;
    QLabel* m_labFileTime = nullptr;
    QPushButton* m_btnOperWiget = nullptr;
    QPushButton* m_btnPlaySlow = nullptr;
    QPushButton* m_btnPlayStepBack = nullptr;
    QPushButton* m_btnPlayPlayPause = nullptr;
    QPushButton* m_btnPlayStop = nullptr;
    QPushButton* m_btnPlayStep = nullptr;
    QPushButton* m_btnPlayFast = nullptr;
    QPushButton* m_btnVoice = nullptr;
    ProgressSlider* m_sliderVoice = nullptr;
    QButtonGroup* m_btnGPlayState = nullptr;

protected:
    // Keys that reach the bar end here: Escape and Enter never close it.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void SetupUi();
};
