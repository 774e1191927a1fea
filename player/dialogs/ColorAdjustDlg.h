// Hue, contrast, saturation and brightness of the play windows, live: four sliders 0..128 (64 is the
// picture as recorded) and a Restore button. Every slider move is reported at once with all four
// values; the dialog keeps no result of its own.
#pragma once

#include "CustomDialog.h"

class CSkinButton;
class QGridLayout;
class QSlider;
class QSpacerItem;
class TextLabel;

class ColorAdjustDlg : public CustomDialog {
    Q_OBJECT
public:
    explicit ColorAdjustDlg(QWidget* pParent = nullptr);
    ~ColorAdjustDlg() override;

    bool Init();
    // Moves the brightness, contrast, saturation and hue sliders in that order; each slider that
    // moves reports through Sig_AdjustColor, so a receiver connected before sees the values arrive
    // one by one. The labels then show the numbers as given.
    bool SetColor(int nBrightness, int nContrast, int nSaturation, int nHue);

    bool ConnectSignals() override;
    bool InitBkgs() override;

    // For tests: the sliders and value labels, top to bottom (hue, contrast, saturation, brightness).
    QSlider* Slider(int nRow) const;
    TextLabel* ValueLabel(int nRow) const;
    CSkinButton* ResetButton() const { return m_pBtnReset; }

signals:
    void Sig_AdjustColor(int nBrightness, int nContrast, int nSaturation, int nHue);

public slots:
    bool On_ChangeBrightness(int nValue);
    bool On_ChangeHue(int nValue);
    bool On_ChangeConstract(int nValue);
    bool On_ChangeSaturation(int nValue);
    // All four back to 64; the last signal always carries the four 64s.
    bool On_Reset();

protected:
    using CustomDialog::ReTranslateUI;
    using CustomDialog::SetupUI;
    bool SetupUI(QWidget* pContent);
    void ReTranslateUI(QWidget* pContent);

private:
    bool HasSliders() const;

    QGridLayout* gridLayout = nullptr;
    TextLabel* m_pLabelSaturationValue = nullptr;
    QSlider* m_pSlider_Contrast = nullptr;
    TextLabel* m_pLabelSaturation = nullptr;
    TextLabel* m_pLabelBrightnessValue = nullptr;
    QSlider* m_pSlider_Hue = nullptr;
    TextLabel* m_pLabelBrightness = nullptr;
    TextLabel* m_pLabelContrast = nullptr;
    TextLabel* m_pLabelHueValue = nullptr;
    TextLabel* m_pLabelHue = nullptr;
    QSlider* m_pSlider_Saturation = nullptr;
    QSlider* m_pSlider_Brightness = nullptr;
    TextLabel* m_pLabelContrastValue = nullptr;
    CSkinButton* m_pBtnReset = nullptr;
    QSpacerItem* m_pSpacer = nullptr;
};
