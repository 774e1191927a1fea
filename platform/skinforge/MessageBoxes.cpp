/*
 * Builds the suite's message boxes on CustomDialog. SkinMessageBox fills the client area with one
 * wrapped plain-text label and hides the frame's minimise, maximise and apply buttons, showing
 * Cancel only for a question. OwnerFor picks the parent each box is created under, so that a
 * running application-modal dialog does not block it. NonModalMessageBox::MsgBox shows a box that
 * deletes itself and returns at once. CustomMessageBox::MsgBox runs exec(), deletes the box itself
 * and turns Accepted into 1 and anything else into 0. Both return 0 when there is no QApplication.
 */
#include "MessageBoxes.h"

#include "CLanguageParser.h"
#include "SkinButtons.h"
#include "TextLabel.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Walks up the parent chain from pWidget, the widget itself included. True when pAncestor is met,
// false past the top-level window or when pWidget is null.
bool IsSameOrDescendant(const QWidget* pWidget, const QWidget* pAncestor)
{
    for (const QWidget* p = pWidget; p; p = p->parentWidget()) {
        if (p == pAncestor)
            return true;
    }
    return false;
}

} // namespace

QWidget* SkinMessageBox::OwnerFor(QWidget* pParent)
{
    // Only the top-level window matters, because modality blocks whole windows. For example, if a
    // settings dialog runs modally and the main window is not inside it, a box asked for on the
    // main window goes to the dialog instead.
    QWidget* pOwner = pParent ? pParent->window() : nullptr;
    QWidget* pModal = QApplication::activeModalWidget();
    // Qt blocks every window that is not the running modal dialog or one of its descendants.
    if (pModal && (!pOwner || !IsSameOrDescendant(pOwner, pModal)))
        pOwner = pModal;
    return pOwner;
}

SkinMessageBox::SkinMessageBox(QWidget* parent, const QString& strText, const QString& strTitle, bool bQuestion)
    : CustomDialog(parent), m_strText(strText), m_strTitle(strTitle), m_bQuestion(bQuestion)
{
    // When the frame cannot be built, the constructor stops here and m_pLabelText stays null,
    // which ReTranslateUI checks for.
    if (!InitDialog())
        return;
    GetMinButton()->hide();
    GetMaxButton()->hide();
    GetApplyButton()->hide();
    GetCancelButton()->setVisible(m_bQuestion);

    m_pLabelText = new TextLabel(GetClientContainer());
    m_pLabelText->setObjectName(QStringLiteral("m_pLabelText"));
    m_pLabelText->setWordWrap(true);
    m_pLabelText->setTextFormat(Qt::PlainText);
    m_pLabelText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Short texts still get a usable box; long ones wrap instead of widening it past 480 pixels.
    m_pLabelText->setMinimumWidth(280);
    m_pLabelText->setMaximumWidth(480);
    m_pLabelText->setText(m_strText);
    auto* pLayout = new QVBoxLayout(GetClientContainer());
    pLayout->setContentsMargins(24, 20, 24, 12);
    pLayout->addWidget(m_pLabelText);

    GetTitleLabel()->setText(m_strTitle);
    setWindowTitle(m_strTitle);
    // Applies the label's colour and font now that the label exists.
    ReTranslateUI(this);
}

void SkinMessageBox::ReTranslateUI(QDialog* pDlg)
{
    CustomDialog::ReTranslateUI(pDlg);
    // Only this box's own retranslation styles the label. Calls for another dialog, or made before
    // the label exists, stop after the frame's part.
    if (pDlg != this || !m_pLabelText)
        return;
    CLanguageParser* pParser = CLanguageParser::GetInstance();
    // The family is the current language's string, or empty without a parser, in which case the
    // label keeps its family.
    m_pLabelText->SetFontCfg(QColor(193, 196, 200), pParser ? pParser->CurrentLanguageTypeStr() : QString(), 10, false);
}

void SkinMessageBox::showEvent(QShowEvent* event)
{
    CustomDialog::showEvent(event);
    // Sized first so that rect() below is the final size the centring uses.
    adjustSize();
    // Centred over the owning window, else on its screen.
    QRect rcAround;
    if (QWidget* pOwner = parentWidget())
        rcAround = pOwner->window()->frameGeometry();
    else if (QScreen* pScreen = QGuiApplication::primaryScreen())
        rcAround = pScreen->availableGeometry();
    // With neither an owner nor a screen, the rectangle stays invalid and the window system places
    // the box.
    if (rcAround.isValid())
        move(rcAround.center() - rect().center());
}

NonModalMessageBox::NonModalMessageBox(QWidget* parent, const QString& strText, const QString& strTitle)
    : SkinMessageBox(parent, strText, strTitle, false)
{
    setAttribute(Qt::WA_DeleteOnClose, true);
    setModal(false);
}

int NonModalMessageBox::MsgBox(QWidget* parent, const QString& strText, const QString& strTitle)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return 0;
    // The pointer is not kept: WA_DeleteOnClose deletes the box when it is dismissed.
    auto* pBox = new NonModalMessageBox(OwnerFor(parent), strText, strTitle);
    pBox->show();
    pBox->raise();
    pBox->activateWindow();
    return 1;
}

CustomMessageBox::CustomMessageBox(QWidget* parent, const QString& strText, const QString& strTitle, int nStyle)
    : SkinMessageBox(parent, strText, strTitle, nStyle == STYLE_QUESTION)
{}

int CustomMessageBox::MsgBox(QWidget* parent, const QString& strText, const QString& strTitle, int nStyle)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return 0;
    // On the heap behind a guard: the owner may be destroyed while the box's own event loop runs.
    QPointer<CustomMessageBox> pBox = new CustomMessageBox(OwnerFor(parent), strText, strTitle, nStyle);
    const int nResult = pBox->exec();
    // data() is null when the owner already destroyed the box during exec(), and deleting null
    // does nothing.
    delete pBox.data();
    return nResult == QDialog::Accepted ? 1 : 0;
}
