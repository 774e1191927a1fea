/*
 * Lays out the colour adjustment dialog as a four-row grid (name label, slider, value label) with
 * a Restore button below, and styles each slider with its own groove image. Every slider move
 * becomes a Sig_AdjustColor carrying all four current values. Init runs the steps in order: frame
 * and content layout, then backgrounds, then signal hookups, then texts. InitBkgs, ConnectSignals
 * and ReTranslateUI return early until SetupUI has created the widgets. The sliders hold all the
 * state, so each handler reads the other three sliders when it emits.
 */
#include "ColorAdjustDlg.h"

#include "DialogCommon.h"
#include "SkinButtons.h"
#include "TextLabel.h"

#include <QGridLayout>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>

using DialogCommon::Text;

namespace {

// Top of the slider range; QSlider's minimum stays at its default 0, so each slider spans 0..128.
constexpr int kColorMax = 128;
// Midpoint of that range, used both as every slider's starting position and as the position
// On_Reset restores.
constexpr int kColorNeutral = 64;

// The style sheet applies only to the slider whose object name matches; arg replaces every %1.
// nGroove picks the groove image, and the negative handle margins let the 26px handle extend
// beyond the 6px groove.
QString SliderSheet(const QString& strName, int nGroove)
{
    return QStringLiteral("#%1::groove:horizontal{border: 0px; height: 6px; margin: 0px 6px 0px 6px;"
                          " border-image: url(:/Resources/color_adjustment_line_%2.png);}"
                          "#%1::handle:horizontal{width: 13px; height: 26px; margin: -20px -6px 0px -6px;"
                          " border-image: url(:/Resources/color_adjustment_poine_n.png);}"
                          "#%1::handle:horizontal:hover, #%1::handle:horizontal:pressed{"
                          " border-image: url(:/Resources/color_adjustment_poine_p.png);}")
        .arg(strName)
        .arg(nGroove);
}

} // namespace

ColorAdjustDlg::ColorAdjustDlg(QWidget* pParent) : CustomDialog(pParent) {}

ColorAdjustDlg::~ColorAdjustDlg() = default;

// SetupUI must succeed before the other steps, which need its widgets. The results of InitBkgs and
// ConnectSignals are not checked here, so Init reports only whether the layout could be built.
bool ColorAdjustDlg::Init()
{
    if (!CustomDialog::SetupUI(this) || !SetupUI(GetContentWidget()))
        return false;
    InitBkgs();
    ConnectSignals();
    CustomDialog::ReTranslateUI(this);
    ReTranslateUI(GetContentWidget());
    return true;
}

bool ColorAdjustDlg::SetupUI(QWidget* pContent)
{
    if (!pContent)
        return false;
    // A second call keeps the existing rows instead of creating a duplicate set of widgets.
    if (gridLayout)
        return true;
    gridLayout = new QGridLayout(pContent);
    gridLayout->setHorizontalSpacing(10);
    // Only the top margin is kept from the layout's default; left becomes 20, right 0 and bottom
    // 3.
    int nLeft = 0, nTop = 0, nRight = 0, nBottom = 0;
    gridLayout->getContentsMargins(&nLeft, &nTop, &nRight, &nBottom);
    gridLayout->setContentsMargins(20, nTop, 0, 3);
    // Each row links the member pointers to fill with the slider's object name. That name is
    // needed later, because SliderSheet selects the slider by it.
    const struct {
        TextLabel** ppName;
        QSlider** ppSlider;
        TextLabel** ppValue;
        const char* pszSliderName;
    } aRows[] = {{&m_pLabelHue, &m_pSlider_Hue, &m_pLabelHueValue, "m_pSlider_Hue"},
                 {&m_pLabelContrast, &m_pSlider_Contrast, &m_pLabelContrastValue, "m_pSlider_Contrast"},
                 {&m_pLabelSaturation, &m_pSlider_Saturation, &m_pLabelSaturationValue, "m_pSlider_Saturation"},
                 {&m_pLabelBrightness, &m_pSlider_Brightness, &m_pLabelBrightnessValue, "m_pSlider_Brightness"}};
    // Rows are placed in array order, so grid row 0 is hue and row 3 is brightness, matching the
    // indices used by Slider and ValueLabel.
    int nRow = 0;
    for (const auto& row : aRows) {
        *row.ppName = new TextLabel(pContent);
        *row.ppSlider = new QSlider(Qt::Horizontal, pContent);
        QSlider* pSlider = *row.ppSlider;
        pSlider->setObjectName(QLatin1String(row.pszSliderName));
        pSlider->setMaximum(kColorMax);
        pSlider->setValue(kColorNeutral);
        pSlider->setFixedHeight(46);
        // With no focus the slider never takes keyboard focus, so arrow keys cannot move it.
        pSlider->setFocusPolicy(Qt::NoFocus);
        *row.ppValue = new TextLabel(pContent);
        (*row.ppValue)->setAlignment(Qt::AlignCenter);
        gridLayout->addWidget(*row.ppName, nRow, 0);
        gridLayout->addWidget(pSlider, nRow, 1);
        gridLayout->addWidget(*row.ppValue, nRow, 2);
        ++nRow;
    }
    // Row 4: the spacer spans the name and slider columns and pushes the Restore button under the
    // value column.
    m_pSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    gridLayout->addItem(m_pSpacer, 4, 0, 1, 2);
    m_pBtnReset = new CSkinButton(pContent);
    m_pBtnReset->setObjectName(QStringLiteral("m_pBtnReset"));
    m_pBtnReset->setFocusPolicy(Qt::NoFocus);
    gridLayout->addWidget(m_pBtnReset, 4, 2);
    return true;
}

bool ColorAdjustDlg::InitBkgs()
{
    // Also needs GetMinButton to return a button, so this fails until the base frame has been set
    // up.
    if (!m_pBtnReset || !HasSliders() || !GetMinButton())
        return false;
    if (!CustomDialog::InitBkgs())
        return false;
    // A live adjustment window: no minimise or maximise, and no button bar (the change is already made).
    DialogCommon::HideFrameParts(this,
                                 DialogCommon::FRAME_MIN | DialogCommon::FRAME_MAX | DialogCommon::FRAME_BUTTON_BAR);
    m_pBtnReset->SetBitmap(QStringLiteral(":/Resources/BtnTransBkg_3.png"), true, false);
    // Groove images 1 to 4 follow the grid rows from top to bottom.
    m_pSlider_Hue->setStyleSheet(SliderSheet(m_pSlider_Hue->objectName(), 1));
    m_pSlider_Contrast->setStyleSheet(SliderSheet(m_pSlider_Contrast->objectName(), 2));
    m_pSlider_Saturation->setStyleSheet(SliderSheet(m_pSlider_Saturation->objectName(), 3));
    m_pSlider_Brightness->setStyleSheet(SliderSheet(m_pSlider_Brightness->objectName(), 4));
    return true;
}

bool ColorAdjustDlg::ConnectSignals()
{
    if (!CustomDialog::ConnectSignals() || !m_pBtnReset || !HasSliders())
        return false;
    // Connected once: Init may run the hooks again.
    static_cast<void>(disconnect(m_pBtnReset, nullptr, this, nullptr));
    for (QSlider* pSlider : {m_pSlider_Brightness, m_pSlider_Hue, m_pSlider_Contrast, m_pSlider_Saturation})
        static_cast<void>(disconnect(pSlider, nullptr, this, nullptr));
    // The chain short-circuits: if one connect fails, the sliders after it stay unconnected and
    // false is returned.
    return connect(m_pBtnReset, &QAbstractButton::clicked, this, &ColorAdjustDlg::On_Reset)
        && connect(m_pSlider_Brightness, &QSlider::valueChanged, this, &ColorAdjustDlg::On_ChangeBrightness)
        && connect(m_pSlider_Hue, &QSlider::valueChanged, this, &ColorAdjustDlg::On_ChangeHue)
        && connect(m_pSlider_Contrast, &QSlider::valueChanged, this, &ColorAdjustDlg::On_ChangeConstract)
        && connect(m_pSlider_Saturation, &QSlider::valueChanged, this, &ColorAdjustDlg::On_ChangeSaturation);
}

// The argument is ignored; this always retranslates the whole dialog, and also its labels once the
// widgets exist.
void ColorAdjustDlg::ReTranslateUI(QWidget*)
{
    CustomDialog::ReTranslateUI(this);
    if (!HasSliders() || !m_pBtnReset)
        return;
    const QString strFamily = DialogCommon::LanguageFamily();
    DialogCommon::SetTitle(this, Text("IDS_PlaySetDlg_ColorAdjust", "Color Adjust"));
    const struct {
        TextLabel* pName;
        TextLabel* pValue;
        QSlider* pSlider;
        const char* pszKey;
        const char* pszDefault;
    } aRows[] = {
        {m_pLabelHue, m_pLabelHueValue, m_pSlider_Hue, "IDS_PlaySetDlg_Hue", "Hue"},
        {m_pLabelContrast, m_pLabelContrastValue, m_pSlider_Contrast, "IDS_PlaySetDlg_Constrast", "Constrast"},
        {m_pLabelSaturation, m_pLabelSaturationValue, m_pSlider_Saturation, "IDS_PlaySetDlg_Chromaticity",
         "Saturation"},
        {m_pLabelBrightness, m_pLabelBrightnessValue, m_pSlider_Brightness, "IDS_PlaySetDlg_Lightness", "Brightness"}};
    for (const auto& row : aRows) {
        row.pName->SetFontCfg(DialogCommon::kCaptionColour, strFamily, 12, false);
        row.pValue->SetFontCfg(DialogCommon::kCaptionColour, strFamily, 12, false);
        row.pName->setText(Text(row.pszKey, row.pszDefault));
        // Value labels are refilled from the sliders, so after a language change they still show
        // the current positions.
        row.pValue->setText(QString::number(row.pSlider->value()));
    }
    DialogCommon::SetGoldButtonText(m_pBtnReset, Text("IDS_PlaySetDlg_ResetDefaultSetting", "Restore"), 8);
}

bool ColorAdjustDlg::HasSliders() const
{
    return m_pSlider_Brightness && m_pSlider_Contrast && m_pSlider_Saturation && m_pSlider_Hue;
}

// Rows outside 0..3 give nullptr, and so does every row before SetupUI has run.
QSlider* ColorAdjustDlg::Slider(int nRow) const
{
    QSlider* apSliders[] = {m_pSlider_Hue, m_pSlider_Contrast, m_pSlider_Saturation, m_pSlider_Brightness};
    return nRow >= 0 && nRow < 4 ? apSliders[nRow] : nullptr;
}

TextLabel* ColorAdjustDlg::ValueLabel(int nRow) const
{
    TextLabel* apLabels[] = {m_pLabelHueValue, m_pLabelContrastValue, m_pLabelSaturationValue, m_pLabelBrightnessValue};
    return nRow >= 0 && nRow < 4 ? apLabels[nRow] : nullptr;
}

// setValue emits valueChanged only when the position changes, so a slider already at its value
// reports nothing. A value outside 0..128 is clamped by the slider: nBrightness 200 moves the
// slider to 128 and signals 128, but the label is then set to "200".
bool ColorAdjustDlg::SetColor(int nBrightness, int nContrast, int nSaturation, int nHue)
{
    if (!HasSliders())
        return false;
    m_pSlider_Brightness->setValue(nBrightness);
    m_pSlider_Contrast->setValue(nContrast);
    m_pSlider_Saturation->setValue(nSaturation);
    m_pSlider_Hue->setValue(nHue);
    m_pLabelBrightnessValue->setText(QString::number(nBrightness));
    m_pLabelContrastValue->setText(QString::number(nContrast));
    m_pLabelSaturationValue->setText(QString::number(nSaturation));
    m_pLabelHueValue->setText(QString::number(nHue));
    return true;
}

// The signal's argument order is brightness, contrast, saturation, hue, which differs from the row
// order. The three unmoved sliders contribute their current positions.
bool ColorAdjustDlg::On_ChangeBrightness(int nValue)
{
    if (!HasSliders())
        return false;
    m_pLabelBrightnessValue->setText(QString::number(nValue));
    emit Sig_AdjustColor(nValue, m_pSlider_Contrast->value(), m_pSlider_Saturation->value(), m_pSlider_Hue->value());
    return true;
}

bool ColorAdjustDlg::On_ChangeHue(int nValue)
{
    if (!HasSliders())
        return false;
    m_pLabelHueValue->setText(QString::number(nValue));
    emit Sig_AdjustColor(m_pSlider_Brightness->value(), m_pSlider_Contrast->value(), m_pSlider_Saturation->value(),
                         nValue);
    return true;
}

bool ColorAdjustDlg::On_ChangeConstract(int nValue)
{
    if (!HasSliders())
        return false;
    m_pLabelContrastValue->setText(QString::number(nValue));
    emit Sig_AdjustColor(m_pSlider_Brightness->value(), nValue, m_pSlider_Saturation->value(), m_pSlider_Hue->value());
    return true;
}

bool ColorAdjustDlg::On_ChangeSaturation(int nValue)
{
    if (!HasSliders())
        return false;
    m_pLabelSaturationValue->setText(QString::number(nValue));
    emit Sig_AdjustColor(m_pSlider_Brightness->value(), m_pSlider_Contrast->value(), nValue, m_pSlider_Hue->value());
    return true;
}

bool ColorAdjustDlg::On_Reset()
{
    if (!HasSliders())
        return false;
    // If every slider is already at 64, SetColor emits nothing, so the explicit emit below
    // guarantees at least one signal. Otherwise a receiver gets one signal per slider that moved,
    // then this one.
    SetColor(kColorNeutral, kColorNeutral, kColorNeutral, kColorNeutral);
    emit Sig_AdjustColor(kColorNeutral, kColorNeutral, kColorNeutral, kColorNeutral);
    return true;
}
