// What the player's dialogs share: the language text of a key, the language's font family, the
// caption colour and the skinned Restore-button look.
#pragma once

#include "CLanguageParser.h"

#include <QColor>
#include <QList>
#include <QString>

class CSkinButton;
class QLineEdit;
class TextLabel;
class CustomDialog;

namespace DialogCommon {

// The current table's text for a key, or its default when the table lacks it.
using Language::Text;
// The font family of the loaded language (empty without language table).
QString LanguageFamily();

// Caption labels of the dialogs: grey at 12 points.
const QColor kCaptionColour(152, 158, 160);

// A Restore-style text button in the language font at nPointSize, the gold colours of its states.
void SetGoldButtonText(CSkinButton* pButton, const QString& strText, int nPointSize);

// The standard parts of the dialog frame a dialog does not use.
enum EFramePart {
    FRAME_MIN = 1,
    FRAME_MAX = 2,
    FRAME_CANCEL = 4,
    FRAME_APPLY = 8,
    FRAME_BUTTON_BAR = 16,
    FRAME_TITLE_ICON = 32,
};
// Hides the given parts (EFramePart bits); false when the frame is not built yet.
bool HideFrameParts(CustomDialog* pDlg, int nParts);

// The title bar's text and the window title.
void SetTitle(CustomDialog* pDlg, const QString& strTitle);

// TextLabel::SetFontCfg at nPointSize, or a point at a time smaller down to nMinPointSize when the
// text would not fit the label's width: the fixed form geometry was laid out for narrower fonts than
// some systems have, and a right-aligned caption would otherwise lose its first letters.
void SetFittingFontCfg(TextLabel* pLabel, const QColor& clrText, const QString& strFamily, int nPointSize, bool bBold,
                       int nMinPointSize = 7);

// One font for a dialog's captions: TextLabel::SetFontCfg at the largest size from nPointSize down to
// nMinPointSize at which every caption's text fits the room its row leaves it. A right-aligned caption
// may grow leftwards, up to its nearest sibling in the row or 6 px from its parent's edge, and grows
// when its text needs it; a caption of another alignment keeps its width.
void SetCaptionsFontCfg(const QList<TextLabel*>& lstLabels, const QColor& clrText, const QString& strFamily,
                        int nPointSize, bool bBold, int nMinPointSize = 7);

// The width a line edit needs to show strText whole in its current font, with the cursor after it: its
// frame, margins and padding as its own size hint counts them.
int EditWidthFor(const QLineEdit* pEdit, const QString& strText);
// The same for any number of nDigits digits.
int NumberEditWidth(const QLineEdit* pEdit, int nDigits);

// The program's dark scroll bars (14 px, arrows "tongbubofang_scroll_*").
QString DarkScrollBarSheet();

} // namespace DialogCommon
