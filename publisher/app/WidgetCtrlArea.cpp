/*
 * Builds the strip's buttons and the Add menu in Init and turns their clicks into signals. Add
 * pops the menu up under its button, and each menu entry emits SigAddTask with its source kind.
 * Delete and Clear only emit SigDel and SigClear. Delete and Clear start disabled and are switched
 * by OnCtrlDisable as the table fills or empties. Release, also run by the destructor, deletes
 * every part and nulls its pointer, so the slots that check their pointers then do nothing.
 */
#include "WidgetCtrlArea.h"

#include "FluminoTexts.h"
#include "FluminoResources.h"
#include "SkinButtons.h"
#include "WidgetsEx.h"
#include "WindowPosition.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPushButton>

namespace {

// A 16 x 16 picture button whose three looks come from a style sheet; disabled until a task exists.
QPushButton* NewIconButton(QWidget* parent, const char* pszObjectName, const QString& strPicture, const char* pszTipKey,
                           const QString& strTipDefault)
{
    auto* pButton = new QPushButton(parent);
    pButton->setFixedSize(16, 16);
    pButton->setObjectName(pszObjectName);
    // One rule template serves the three states: %1 is the object name, %2 the pseudo-state, %3
    // the picture base and %4 the suffix. With "delete" and the normal state, for example, it
    // reads :/Resources/delete_nor.png.
    const QString strRule("#%1%2{                border-image: url(:/Resources/%3_%4.png) 5;               "
                          "border-width: 5;}");
    // The three rules are joined into one sheet, each scoped by the button's object name.
    pButton->setStyleSheet(strRule.arg(pszObjectName, "", strPicture, "nor")
                           + strRule.arg(pszObjectName, ":hover", strPicture, "hov")
                           + strRule.arg(pszObjectName, ":disabled", strPicture, "dis"));
    pButton->setToolTip(FluminoText(pszTipKey, strTipDefault));
    pButton->setEnabled(false);
    return pButton;
}

} // namespace

WidgetCtrlArea::WidgetCtrlArea(QWidget* parent) : QWidget(parent) {}

WidgetCtrlArea::~WidgetCtrlArea()
{
    Release();
}

bool WidgetCtrlArea::Init()
{
    InitFluminoResources();
    m_pMenuAdd = new QMenuEx();
    m_pActionLocalFile = new QAction(FluminoText("IDS_TRS_LOCAL_FILE", "AddLocalFile"), this);
    m_pActionStream = new QAction(FluminoText("IDS_TRS_STREAM", "AddStream"), this);
    m_pActionDesktop = new QAction(FluminoText("IDS_TRS_DESKTOP", "AddDesktop"), this);
    m_pMenuAdd->addAction(m_pActionLocalFile);
    m_pMenuAdd->addAction(m_pActionStream);
    m_pMenuAdd->addAction(m_pActionDesktop);
    m_pMenuAdd->setFixedSize(104, 84);

    m_pSkinBtnAdd = new SkinMergeButton(this);
    m_pSkinBtnAdd->setFixedSize(66, 28);
    m_pSkinBtnAdd->SetCenterWndText(FluminoText("IDS_JointraDlg_AddFile", "Add"), QColor(193, 196, 200),
                                    FluminoFont(10));
    m_pSkinBtnAdd->SetBkBitmap(":/Resources/btns_2.png", false, false);
    m_pSkinBtnAdd->SetBitmap(":/Resources/transcoding_add.png", false, false);

    m_pSkinBtnDel = NewIconButton(this, "m_pSkinBtnDel", "delete", "IDS_TRS_DEL", "Del");
    m_pSkinBtnClear = NewIconButton(this, "m_pSkinBtnClear", "clear", "IDS_TRS_CLEAR", "Clear");

    m_pLayout = new QHBoxLayout(this);
    m_pLayout->setContentsMargins(1, 0, 1, 0);
    m_pLayout->addSpacing(11);
    m_pLayout->addWidget(m_pSkinBtnAdd);
    m_pLayout->addStretch();
    m_pLayout->addWidget(m_pSkinBtnDel);
    m_pLayout->addSpacing(20);
    m_pLayout->addWidget(m_pSkinBtnClear);
    m_pLayout->addSpacing(10);

    if (!connect(m_pSkinBtnAdd, &QAbstractButton::clicked, this, &WidgetCtrlArea::OnAdd)
        || !connect(m_pSkinBtnDel, &QPushButton::clicked, this, &WidgetCtrlArea::OnDel)
        || !connect(m_pSkinBtnClear, &QPushButton::clicked, this, &WidgetCtrlArea::OnClear)
        || !connect(m_pActionLocalFile, &QAction::triggered, this, &WidgetCtrlArea::OnClickAddLocalFile)
        || !connect(m_pActionStream, &QAction::triggered, this, &WidgetCtrlArea::OnClickAddStream)
        || !connect(m_pActionDesktop, &QAction::triggered, this, &WidgetCtrlArea::OnClickAddDesktop)) {
        // Release can clean up even after a partial failure, because every pointer is already set
        // before the first connect.
        Release();
        return false;
    }
    return true;
}

void WidgetCtrlArea::Release()
{
    delete m_pMenuAdd;
    m_pMenuAdd = nullptr;
    // The layout goes before the widgets it arranges; deleting it leaves them alive, because they
    // are children of the strip, not of the layout.
    delete m_pLayout;
    m_pLayout = nullptr;
    delete m_pSkinBtnAdd;
    m_pSkinBtnAdd = nullptr;
    delete m_pSkinBtnDel;
    m_pSkinBtnDel = nullptr;
    delete m_pSkinBtnClear;
    m_pSkinBtnClear = nullptr;
    delete m_pActionLocalFile;
    m_pActionLocalFile = nullptr;
    delete m_pActionStream;
    m_pActionStream = nullptr;
    delete m_pActionDesktop;
    m_pActionDesktop = nullptr;
}

void WidgetCtrlArea::OnAdd()
{
    if (!m_pMenuAdd || !m_pSkinBtnAdd)
        return;
    // The menu belongs to no window, so the application's position guard cannot correct it: the window's
    // position is made right before the button's is taken from it.
    ResyncWindowPosition(this);
    // Takes the bottom-left corner of the Add button in screen coordinates; the menu opens there,
    // 10 pixels to the right.
    const QPoint pt = m_pSkinBtnAdd->mapToGlobal(m_pSkinBtnAdd->rect().bottomLeft());
    m_pMenuAdd->popup(pt + QPoint(10, 0));
}

void WidgetCtrlArea::OnDel()
{
    emit SigDel();
}

void WidgetCtrlArea::OnClear()
{
    emit SigClear();
}

void WidgetCtrlArea::OnClickAddLocalFile()
{
    // Each entry emits one fixed EFILEITEMTYPE value: 0 for a local file, 1 for a stream, 2 for
    // the desktop.
    emit SigAddTask(FILE_ITEM_LOCAL);
}

void WidgetCtrlArea::OnClickAddStream()
{
    emit SigAddTask(FILE_ITEM_STREAM);
}

void WidgetCtrlArea::OnClickAddDesktop()
{
    emit SigAddTask(FILE_ITEM_DESKTOP);
}

void WidgetCtrlArea::OnCtrlDisable(bool bDisable)
{
    // The buttons are checked for null, so a call after Release does nothing.
    if (m_pSkinBtnDel)
        m_pSkinBtnDel->setEnabled(!bDisable);
    if (m_pSkinBtnClear)
        m_pSkinBtnClear->setEnabled(!bDisable);
}
