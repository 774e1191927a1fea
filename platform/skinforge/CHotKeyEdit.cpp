#include "CHotKeyEdit.h"

#include "CLanguageParser.h"
#include "TextLabel.h"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMetaEnum>
#include <QToolTip>

namespace {

const Qt::KeyboardModifiers kHotKeyModifiers =
    Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;

bool IsModifierKey(int nQtKey)
{
    switch (nQtKey) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch: return true;
    default: return false;
    }
}

bool IsUnsupportedKey(int nQtKey)
{
    switch (nQtKey) {
    case 0:
    case Qt::Key_unknown:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock: return true;
    default: return false;
    }
}

// A digit alone would fire while the user types numbers elsewhere in the window; with Ctrl, Alt or
// Meta it is fine.
bool IsBareDigit(int nQtKey, Qt::KeyboardModifiers modifiers)
{
    return nQtKey >= Qt::Key_0 && nQtKey <= Qt::Key_9
        && !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

} // namespace

CHotKeyEdit::CHotKeyEdit(QWidget* parent) : QLineEdit(parent)
{
    // Read-only keeps paste, drops and input methods from writing text into the field; key presses
    // still reach keyPressEvent.
    setReadOnly(true);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setFocusPolicy(Qt::StrongFocus);
}

int CHotKeyEdit::KeyFromPress(int nQtKey, Qt::KeyboardModifiers modifiers)
{
    if (IsModifierKey(nQtKey) || IsUnsupportedKey(nQtKey) || IsBareDigit(nQtKey, modifiers))
        return 0;
    return nQtKey | int(modifiers & kHotKeyModifiers);
}

QString CHotKeyEdit::KeyText(int nKey)
{
    if (nKey == 0)
        return QString();
    return QKeySequence(nKey).toString(QKeySequence::PortableText);
}

QString CHotKeyEdit::WidestKeyText(const QFont& font)
{
    const QFontMetrics fm(font);
    const QMetaEnum keys = QMetaEnum::fromType<Qt::Key>();
    QString strWidest;
    int nWidest = -1;
    for (int i = 0; i < keys.keyCount(); ++i) {
        const QString strText = KeyText(KeyFromPress(keys.value(i), kHotKeyModifiers));
        const int nWidth = fm.horizontalAdvance(strText);
        if (nWidth > nWidest) {
            nWidest = nWidth;
            strWidest = strText;
        }
    }
    return strWidest;
}

void CHotKeyEdit::SetKey(int nKey)
{
    m_nCurKey = nKey;
    m_nSaveKey = nKey;
    ShowKey();
}

void CHotKeyEdit::SetSaveKey()
{
    m_nCurKey = m_nSaveKey;
    ShowKey();
}

void CHotKeyEdit::SetFontCfg(const QColor& clrText, const QString& strFamily, int nPointSize, bool bBold)
{
    TextLabel::ApplyFontCfg(this, clrText, strFamily, nPointSize, bBold);
}

void CHotKeyEdit::ShowKey()
{
    setText(KeyText(m_nCurKey));
}

void CHotKeyEdit::keyPressEvent(QKeyEvent* event)
{
    event->accept();
    const int nQtKey = event->key();
    if (IsModifierKey(nQtKey))
        return;
    const int nNewKey = KeyFromPress(nQtKey, event->modifiers());
    if (nNewKey == 0) {
        QString strText;
        if (IsBareDigit(nQtKey, event->modifiers()))
            CLanguageParser::FindString("IDS_HotKeyEdit_Number", strText,
                                        QStringLiteral("Number keys cannot be used as hotkeys."));
        else
            CLanguageParser::FindString("IDS_HotKeyEdit_UnSupport", strText,
                                        QStringLiteral("The key cannot be used as a hotkey."));
        // The notice is longer than the field: show it whole as a tip too.
        setText(strText);
        QToolTip::showText(mapToGlobal(rect().bottomLeft()), strText, this);
        return;
    }
    if (nNewKey == m_nCurKey) {
        ShowKey();
        return;
    }
    const int nOldKey = m_nCurKey;
    m_nCurKey = nNewKey;
    ShowKey();
    Q_EMIT Sig_NewHotKey(this, nNewKey, nOldKey);
    // A receiver that refused the key has called SetSaveKey; otherwise the new key stands.
    if (m_nCurKey == nNewKey)
        m_nSaveKey = nNewKey;
}

void CHotKeyEdit::focusOutEvent(QFocusEvent* event)
{
    ShowKey(); // drop a notice still shown
    QLineEdit::focusOutEvent(event);
}

void CHotKeyEdit::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept(); // copy/paste make no sense for a key field
}
