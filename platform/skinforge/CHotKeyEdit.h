// A field that takes one key combination instead of text.
//
// A hot key is the Qt key code plus the modifier bits of Ctrl (0x04000000), Shift (0x02000000),
// Alt (0x08000000) and Meta (0x10000000); the keypad bit is dropped, so the digit keys of the keypad give
// the same value as those above the letters. Pressing a modifier alone does nothing; keys that cannot be
// hot keys (a digit without Ctrl, Alt or Meta, lock keys, keys Qt does not know) show a short notice and
// change nothing. Every key is taken,
// Escape and Enter included, so the dialog around the field does not see them.
//
// The field keeps two keys: the current one, which it shows, and the saved one, which SetKey sets and
// which a new combination becomes once the receivers of Sig_NewHotKey let it stand. A receiver refuses a
// combination by calling SetSaveKey from its slot, which puts the field back to the saved key.
#pragma once

#include <QColor>
#include <QLineEdit>
#include <QString>

class CHotKeyEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CHotKeyEdit(QWidget* parent = nullptr);

    void SetKey(int nKey); // current and saved key; 0 shows an empty field
    int GetKey() const { return m_nCurKey; }
    int GetCurKey() const { return m_nCurKey; }
    int GetSaveKey() const { return m_nSaveKey; }
    void SetSaveKey(); // back to the saved key

    void SetFontCfg(const QColor& clrText, const QString& strFamily, int nPointSize, bool bBold);

    // The hot-key value of a key press, 0 when the press cannot be a hot key (a modifier alone, a bare
    // digit, a lock key, an unknown key).
    static int KeyFromPress(int nQtKey, Qt::KeyboardModifiers modifiers);
    // "Ctrl+O", "Space", "F11": the text the field shows for a value; empty for 0.
    static QString KeyText(int nKey);
    // The most a field may have to show: of every key Qt names that a field takes, held with all four
    // modifiers, the text that is widest in font.
    static QString WidestKeyText(const QFont& font);

Q_SIGNALS:
    // A new combination was typed: the field, the new value and the value it showed before.
    void Sig_NewHotKey(CHotKeyEdit* pSender, int nNewKey, int nOldKey);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void ShowKey();

    int m_nCurKey = 0;
    int m_nSaveKey = 0;
};
