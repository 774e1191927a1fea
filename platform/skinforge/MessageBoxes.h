// The suite's message boxes, in the frame of CustomDialog. Both take (parent, text, title[, style]):
// the title goes to the title bar (and the window title), the text to the body.
//
// A box raised while an application-modal dialog runs is parented to that dialog whenever the given
// parent would be blocked by it, so the box can still be clicked.
#pragma once

#include "CustomDialog.h"

#include <QString>

class TextLabel;

// The common body of both boxes: one wrapped text and the frame's OK (and, for a question, Cancel).
class SkinMessageBox : public CustomDialog {
    Q_OBJECT
public:
    SkinMessageBox(QWidget* parent, const QString& strText, const QString& strTitle, bool bQuestion);

    TextLabel* GetTextLabel() const { return m_pLabelText; }
    QString GetText() const { return m_strText; }
    QString GetTitle() const { return m_strTitle; }

    void ReTranslateUI(QDialog* pDlg) override;

    // The window a box for pParent must belong to so that it is not blocked by a running modal dialog.
    static QWidget* OwnerFor(QWidget* pParent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_strText;
    QString m_strTitle;
    bool m_bQuestion = false;
    TextLabel* m_pLabelText = nullptr;
};

// A box that returns at once and closes itself when dismissed.
class NonModalMessageBox : public SkinMessageBox {
    Q_OBJECT
public:
    NonModalMessageBox(QWidget* parent, const QString& strText, const QString& strTitle);

    // Shows the box and returns at once: 1 when it is shown, 0 when there is no application to show it in.
    static int MsgBox(QWidget* parent, const QString& strText, const QString& strTitle);
};

// A modal box. Style 2 asks a question (OK and Cancel); any other style informs (OK only).
class CustomMessageBox : public SkinMessageBox {
    Q_OBJECT
public:
    enum EStyle { STYLE_INFORMATION = 0, STYLE_QUESTION = 2 };

    CustomMessageBox(QWidget* parent, const QString& strText, const QString& strTitle, int nStyle);

    // Runs the box: 1 when confirmed with OK; 0 for Cancel, Escape and the close control.
    static int MsgBox(QWidget* parent, const QString& strText, const QString& strTitle, int nStyle = STYLE_QUESTION);
};
