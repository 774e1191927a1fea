/*
 * A dialog that asks for one decryption key per file, given as a map of file path to key. SetFiles
 * stores the map, and UpdateItems builds one row per entry in a scroll area: the file name, a
 * password field and an "Apply to all" button in a shared QButtonGroup. A click on that button
 * copies its row's key into every field. Below the rows, a wrapping hint is refitted by
 * FitWarningHeight after each resize of its container, seen through the event filter. On_OK checks
 * every key before it replaces the stored map that GetKeys copies out.
 */
#include "CGetDecryptKeyDlg.h"

#include "CLanguageParser.h"
#include "DialogCommon.h"
#include "CPlayHelper.h"
#include "MessageBoxes.h"
#include "SkinButtons.h"
#include "TextLabel.h"
#include "WidgetsEx.h"

#include <QButtonGroup>
#include <QFont>
#include <QEvent>
#include <QHBoxLayout>
#include <QTimer>
#include <QLabel>
#include <QPushButton>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <new>

namespace {

// The least height of the hint's container; FitWarningHeight only ever raises it.
const int kWarningMinHeight = 55;
const int kWarningMarginTop = 4;
const int kWarningMarginBottom = 8;
const int kFirstRowBottom = 50;
// Rows shown without scrolling; more scroll.
const int kMaxShownRows = 6;

using Language::Text;

// The font family of the current language; empty when there is no language parser.
QString LanguageFamily()
{
    CLanguageParser* pParser = CLanguageParser::GetInstance();
    return pParser ? pParser->CurrentLanguageTypeStr() : QString();
}

const char kLockPicture[] = ":/Resources/playlist_clip_lock_3.png";
const char kApplyAllPicture[] = ":/Resources/btns_2.png";

const QColor kRowText(122, 130, 136);
const QColor kButtonText(192, 196, 200);

// Row geometry inside the items container.
constexpr int kRowTop = 25;
constexpr int kRowStep = 30;
constexpr int kContainerWidth = 370;
// The container is 30 pixels per row plus 40.
constexpr int kContainerExtraHeight = 40;

// The ID selector limits the dark background to the widget of that object name, so it does not
// cascade to children.
QString DarkAreaSheet(const QString& strObjectName)
{
    return QStringLiteral("#%1{background: rgb(0, 28, 39); border: 0px solid rgb(13, 34, 42);}").arg(strObjectName);
}

} // namespace

CGetDecryptKeyDlg::CGetDecryptKeyDlg(QWidget* pParent) : CustomDialog(pParent) {}

// Tears down in order. The layouts release their widgets first. The button group goes before the
// rows' buttons. The container is taken back from the scroll area so it is deleted only once, and
// the hint widgets go last.
CGetDecryptKeyDlg::~CGetDecryptKeyDlg()
{
    if (m_pVLayout) {
        if (m_pScrollArea)
            m_pVLayout->removeWidget(m_pScrollArea);
        if (m_pWarningContainer)
            m_pVLayout->removeWidget(m_pWarningContainer);
    }
    if (m_pWarningHLayout) {
        if (m_pLabelWarningIcon)
            m_pWarningHLayout->removeWidget(m_pLabelWarningIcon);
        if (m_pLabelWarningText)
            m_pWarningHLayout->removeWidget(m_pLabelWarningText);
    }
    delete m_pVLayout;
    m_pVLayout = nullptr;
    delete m_pWarningHLayout;
    m_pWarningHLayout = nullptr;
    // The group holds the rows' buttons without owning them: it goes before the rows do.
    delete m_pApplyAllBtnGroup;
    m_pApplyAllBtnGroup = nullptr;
    // This only forgets the rows; their widgets are children of the items container and are
    // deleted with it below.
    m_vecItems.clear();
    if (m_pScrollArea && m_pItemsContainer)
        m_pScrollArea->takeWidget();
    delete m_pItemsContainer;
    m_pItemsContainer = nullptr;
    delete m_pScrollArea;
    m_pScrollArea = nullptr;
    delete m_pLabelWarningIcon;
    m_pLabelWarningIcon = nullptr;
    delete m_pLabelWarningText;
    m_pLabelWarningText = nullptr;
    delete m_pWarningContainer;
    m_pWarningContainer = nullptr;
    m_mapFileKeys.clear();
}

// Order matters. The base builds the frame and the content widget, SetupUI fills it,
// ConnectSignals needs the button group that SetupUI made, and the texts come last.
bool CGetDecryptKeyDlg::Init()
{
    if (!CustomDialog::SetupUI(this))
        return false;
    if (!SetupUI(GetContentWidget()))
        return false;
    InitBkgs();
    ConnectSignals();
    CustomDialog::ReTranslateUI(this);
    ReTranslateUI(GetContentWidget());
    // This dialog has no use for Apply.
    if (GetApplyButton())
        GetApplyButton()->hide();
    // ReTranslateUI already built the rows; this build replaces them rather than adding more.
    UpdateItems();
    return true;
}

// Each piece is created only while its pointer is null, so a second call after a failed allocation
// creates just the missing ones. A failure returns false and keeps the pieces already made.
bool CGetDecryptKeyDlg::SetupUI(QWidget* pContent)
{
    if (pContent == nullptr)
        return false;
    if (!m_pVLayout) {
        m_pVLayout = new (std::nothrow) QVBoxLayout(pContent);
        if (!m_pVLayout)
            return false;
        m_pVLayout->setContentsMargins(0, 0, 0, 0);
    }
    if (!m_pScrollArea) {
        m_pScrollArea = new (std::nothrow) QScrollArea(pContent);
        if (!m_pScrollArea)
            return false;
        m_pScrollArea->setObjectName(QStringLiteral("m_pScrollArea"));
        m_pScrollArea->setStyleSheet(DarkAreaSheet(m_pScrollArea->objectName()));
        m_pScrollArea->verticalScrollBar()->setStyleSheet(DialogCommon::DarkScrollBarSheet());
        m_pScrollArea->horizontalScrollBar()->setStyleSheet(DialogCommon::DarkScrollBarSheet());
        m_pVLayout->addWidget(m_pScrollArea);
        // Low enough for the hint to grow, high enough to show the first row (25 + 22) whole.
        m_pScrollArea->setMinimumHeight(kFirstRowBottom);
    }
    if (!m_pItemsContainer) {
        // Parented to the scroll area, then handed to it with setWidget.
        m_pItemsContainer = new (std::nothrow) QWidget(m_pScrollArea);
        if (!m_pItemsContainer)
            return false;
        m_pItemsContainer->setObjectName(QStringLiteral("m_pItemsContainer"));
        m_pItemsContainer->setStyleSheet(QStringLiteral("#m_pItemsContainer{background-color: rgb(0, 28, 39);}"));
        m_pScrollArea->setWidget(m_pItemsContainer);
    }
    if (!m_pApplyAllBtnGroup) {
        // Created without a parent, so the destructor deletes it itself.
        m_pApplyAllBtnGroup = new (std::nothrow) QButtonGroup();
        if (!m_pApplyAllBtnGroup)
            return false;
    }
    if (!m_pWarningContainer) {
        m_pWarningContainer = new (std::nothrow) QWidget(pContent);
        if (!m_pWarningContainer)
            return false;
        m_pWarningContainer->setObjectName(QStringLiteral("m_pWarningContainer"));
        // 55 high, or higher where the wrapped hint needs it: four lines in English at 400 wide.
        m_pWarningContainer->setFixedHeight(kWarningMinHeight);
        // The dialog watches this container's resizes to refit the hint's height.
        m_pWarningContainer->installEventFilter(this);
        m_pWarningContainer->setStyleSheet(DarkAreaSheet(m_pWarningContainer->objectName()));
    }
    if (!m_pWarningHLayout) {
        m_pWarningHLayout = new (std::nothrow) QHBoxLayout(m_pWarningContainer);
        if (!m_pWarningHLayout)
            return false;
        // A little room above and below, so the hint's last line keeps clear of the buttons; the dialog
        // grows where the hint and the rows need more than it was given.
        m_pWarningHLayout->setContentsMargins(20, kWarningMarginTop, 20, kWarningMarginBottom);
        m_pWarningHLayout->setSpacing(20);
    }
    if (!m_pLabelWarningIcon) {
        m_pLabelWarningIcon = new (std::nothrow) QLabel(m_pWarningContainer);
        if (!m_pLabelWarningIcon)
            return false;
        m_pLabelWarningIcon->setObjectName(QStringLiteral("m_pLabelWarningIcon"));
        const QPixmap pixLock(QString::fromLatin1(kLockPicture));
        m_pLabelWarningIcon->setPixmap(pixLock);
        m_pLabelWarningIcon->setFixedSize(pixLock.size());
        m_pWarningHLayout->addWidget(m_pLabelWarningIcon);
    }
    if (!m_pLabelWarningText) {
        m_pLabelWarningText = new (std::nothrow) TextLabel(m_pWarningContainer);
        if (!m_pLabelWarningText)
            return false;
        m_pLabelWarningText->setObjectName(QStringLiteral("m_pLabelWarningText"));
        m_pWarningHLayout->addWidget(m_pLabelWarningText);
    }
    // The hint goes below the scroll area. The index check keeps a second call from adding it
    // twice.
    if (m_pVLayout->indexOf(m_pWarningContainer) < 0)
        m_pVLayout->addWidget(m_pWarningContainer);
    return true;
}

bool CGetDecryptKeyDlg::InitBkgs()
{
    if (!CustomDialog::InitBkgs())
        return false;
    if (GetMinButton())
        GetMinButton()->hide();
    if (GetMaxButton())
        GetMaxButton()->hide();
    return true;
}

bool CGetDecryptKeyDlg::ConnectSignals()
{
    if (!CustomDialog::ConnectSignals())
        return false;
    // Fails when SetupUI did not create the button group.
    if (!m_pApplyAllBtnGroup)
        return false;
    // Unique: Init may run the hooks again without doubling the slot's calls.
    connect(m_pApplyAllBtnGroup, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this,
            &CGetDecryptKeyDlg::On_BtnApplyAllPressed, Qt::UniqueConnection);
    return true;
}

// Works on the whole dialog rather than pContent. Rebuilding the rows picks up the new "Apply to
// all" text and font family.
void CGetDecryptKeyDlg::ReTranslateUI(QWidget* pContent)
{
    Q_UNUSED(pContent);
    CustomDialog::ReTranslateUI(this);
    const QString strTitle = Text("IDS_MainWnd_SetSecret", "Set Secret");
    if (GetTitleLabel())
        GetTitleLabel()->setText(strTitle);
    setWindowTitle(strTitle);
    UpdateItems();
}

// Replaces the whole map and rebuilds the rows at once. QMap keeps its keys sorted, so rows appear
// in path order.
void CGetDecryptKeyDlg::SetFiles(const QMap<QString, QString>& mapFileKeys)
{
    m_mapFileKeys = mapFileKeys;
    UpdateItems();
}

// Copies out the map last accepted by On_OK, or the one given to SetFiles if OK never succeeded.
// The out-parameter is also returned.
QMap<QString, QString>& CGetDecryptKeyDlg::GetKeys(QMap<QString, QString>& mapFileKeys) const
{
    mapFileKeys.clear();
    mapFileKeys = m_mapFileKeys;
    return mapFileKeys;
}

// Returns DECRYPT_KEY_EMPTY for empty text, DECRYPT_KEY_TOO_LONG when the conversion fails, and
// DECRYPT_KEY_OK otherwise.
EDecryptKeyCheck CGetDecryptKeyDlg::CheckKey(const QString& strKey)
{
    if (strKey.isEmpty())
        return DECRYPT_KEY_EMPTY;
    // The same conversion the key goes through on its way to the library: a key that does not fit
    // there would be cut short silently.
    unsigned char abyKey[kMaxKeyBytes];
    if (!CPlayHelper::DecryptKeyToBytes(strKey, abyKey))
        return DECRYPT_KEY_TOO_LONG;
    return DECRYPT_KEY_OK;
}

void CGetDecryptKeyDlg::ClearItems()
{
    // Each button leaves the group before it is deleted, so the group never holds a deleted
    // button.
    for (DecryptKeyItem& item : m_vecItems) {
        if (m_pApplyAllBtnGroup && item.m_pBtnApplyAll)
            m_pApplyAllBtnGroup->removeButton(item.m_pBtnApplyAll);
        delete item.m_pLabelFileName;
        delete item.m_pEditKey;
        delete item.m_pBtnApplyAll;
    }
    m_vecItems.clear();
}

void CGetDecryptKeyDlg::UpdateItems()
{
    const QString strFamily = LanguageFamily();
    // Without the container, the group or any file, the rows stay as they are and only the hint is
    // refreshed.
    if (m_pItemsContainer && m_pApplyAllBtnGroup && !m_mapFileKeys.isEmpty()) {
        // A second call replaces the rows rather than stacking new ones over them; typed keys survive
        // for the paths still listed.
        QMap<QString, QString> mapTyped;
        for (const DecryptKeyItem& item : qAsConst(m_vecItems)) {
            if (item.m_pEditKey)
                mapTyped.insert(item.strFilePath, item.m_pEditKey->text());
        }
        ClearItems();

        QFont fontKey(strFamily, 12, QFont::Normal, false);
        QFont fontButton(strFamily, 8, QFont::Normal, false);
        const QString strApplyAll = Text("IDS_MainWnd_ApplyToAll", "Apply to all");
        const int nRows = m_mapFileKeys.size();
        // For example, 5 rows give 30 × 5 + 40 = 190 pixels; the scroll area scrolls when its view
        // is shorter.
        m_pItemsContainer->resize(kContainerWidth, kRowStep * nRows + kContainerExtraHeight);

        int nRow = 0;
        for (auto it = m_mapFileKeys.constBegin(); it != m_mapFileKeys.constEnd(); ++it, ++nRow) {
            DecryptKeyItem item;
            item.strFilePath = it.key();
            // Row n starts at 25 + 30n, e.g. 25, 55 and 85 for the first three rows.
            const int nTop = kRowTop + kRowStep * nRow;

            item.m_pLabelFileName = new (std::nothrow) TextLabel(m_pItemsContainer);
            item.m_pEditKey = new (std::nothrow) QLineEditEx(m_pItemsContainer);
            item.m_pBtnApplyAll = new (std::nothrow) CSkinButton(m_pItemsContainer);
            if (item.m_pLabelFileName) {
                const QString strName = CPlayHelper::DisplayText(CPlayHelper::GetFileNameFormPath(item.strFilePath));
                item.m_pLabelFileName->SetFontCfg(kRowText, strFamily, 12, false);
                item.m_pLabelFileName->setGeometry(20, nTop, 140, 22);
                // A long name ends in its column, whole in the tooltip, rather than cut under the key's field.
                item.m_pLabelFileName->setText(
                    item.m_pLabelFileName->fontMetrics().elidedText(strName, Qt::ElideMiddle, 140));
                item.m_pLabelFileName->setToolTip(strName);
            }
            if (item.m_pEditKey) {
                item.m_pEditKey->setEchoMode(QLineEdit::Password);
                item.m_pEditKey->setFont(fontKey);
                item.m_pEditKey->setContextMenuPolicy(Qt::NoContextMenu);
                item.m_pEditKey->setFocusPolicy(Qt::StrongFocus);
                item.m_pEditKey->setText(mapTyped.value(item.strFilePath));
                // With one file there is no visible button, so the field runs 200 wide, to 365.
                // Otherwise it is 130 wide and ends at 295, before the button at 305.
                item.m_pEditKey->setGeometry(165, nTop, nRows == 1 ? 200 : 130, 22);
            }
            if (item.m_pBtnApplyAll) {
                item.m_pBtnApplyAll->SetBitmap(QString::fromLatin1(kApplyAllPicture), false, false);
                item.m_pBtnApplyAll->setFocusPolicy(Qt::NoFocus);
                item.m_pBtnApplyAll->SetCenterWndText(strApplyAll, fontButton, kButtonText, kButtonText, kButtonText,
                                                      kButtonText);
                item.m_pBtnApplyAll->move(305, nTop);
                // Shown only with two or more rows. With one row it stays hidden but still joins
                // the group.
                item.m_pBtnApplyAll->setVisible(nRows > 1);
                m_pApplyAllBtnGroup->addButton(item.m_pBtnApplyAll);
            }
            // The button is left out here, because setVisible above already decided whether it
            // shows.
            for (QWidget* pWidget :
                 {static_cast<QWidget*>(item.m_pLabelFileName), static_cast<QWidget*>(item.m_pEditKey)}) {
                if (pWidget)
                    pWidget->show();
            }
            m_vecItems.append(item);
        }
        // The first row's key field takes focus. The map was not empty and each entry appended one
        // row, so first() exists.
        if (m_vecItems.first().m_pEditKey)
            m_vecItems.first().m_pEditKey->setFocus();
    }

    // The hint is refreshed even when no rows were built, so it picks up a change of language.
    if (m_pLabelWarningText) {
        m_pLabelWarningText->SetFontCfg(kRowText, strFamily, 12, false);
        m_pLabelWarningText->setWordWrap(true);
        m_pLabelWarningText->setText(Text("IDS_MainWnd_GetDecryptKeyWarning",
                                          "Please enter the correct key of the file. If the file failed to play, "
                                          "contact the provider of the video to get the correct key and try again."));
        FitWarningHeight();
    }
}

void CGetDecryptKeyDlg::FitWarningHeight()
{
    // Before the dialog shows, the container has no width of its own yet.
    if (!m_pWarningContainer || !m_pWarningHLayout || !m_pLabelWarningText || !isVisible())
        return;
    const QMargins margins = m_pWarningHLayout->contentsMargins();
    // The icon takes its width plus the layout spacing from the text. For example, a container 400
    // wide, margins of 20 on each side, an icon 24 wide and a spacing of 20 leave 400 − 40 − 44 =
    // 316 pixels for the text.
    const int nIconWidth = m_pLabelWarningIcon ? m_pLabelWarningIcon->width() + m_pWarningHLayout->spacing() : 0;
    const int nTextWidth = m_pWarningContainer->width() - margins.left() - margins.right() - nIconWidth;
    if (nTextWidth <= 0)
        return;
    // heightForWidth gives the wrapped text's height at that width. The top and bottom margins, 4
    // and 8, are added, and 55 stays the floor.
    const int nHeight = m_pLabelWarningText->heightForWidth(nTextWidth) + margins.top() + margins.bottom();
    const int nNewWarning = qMax(kWarningMinHeight, nHeight);
    m_pWarningContainer->setFixedHeight(nNewWarning);
    // The rows (up to six) whole above the hint, without a scroll bar: the layouts hold both heights as the
    // dialog's least, so no late answer of a window manager to an earlier resize can take rows' pixels.
    if (!m_pScrollArea || m_vecItems.isEmpty())
        return;
    const int nRows = qMin(int(m_vecItems.size()), kMaxShownRows);
    // For example, 3 rows need 30 × 3 + 40 = 130 pixels plus the frame on both sides. Ten rows are
    // held to six, 220 plus the frame, and the rest scroll.
    m_pScrollArea->setMinimumHeight(kRowStep * nRows + kContainerExtraHeight + 2 * m_pScrollArea->frameWidth());
    if (layout()) {
        // activate makes the layout take in the new minimums now, so minimumSize reflects them.
        layout()->activate();
        const int nLeast = layout()->minimumSize().height();
        if (height() < nLeast)
            resize(width(), nLeast);
    }
}

// The resize event itself is passed on to the base unchanged.
bool CGetDecryptKeyDlg::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    // After the resize has been delivered: the container's layout still lays out the old size.
    if (pWatched == m_pWarningContainer && pEvent->type() == QEvent::Resize)
        QTimer::singleShot(0, this, [this] { FitWarningHeight(); });
    return CustomDialog::eventFilter(pWatched, pEvent);
}

// Finds the row whose button was clicked, by pointer, then copies that row's key into every key
// field, its own included. Returns false when the button belongs to no row.
bool CGetDecryptKeyDlg::On_BtnApplyAllPressed(QAbstractButton* pButton)
{
    const DecryptKeyItem* pSource = nullptr;
    for (const DecryptKeyItem& item : qAsConst(m_vecItems)) {
        if (item.m_pBtnApplyAll && item.m_pBtnApplyAll == pButton) {
            pSource = &item;
            break;
        }
    }
    if (!pSource || !pSource->m_pEditKey)
        return false;
    const QString strKey = pSource->m_pEditKey->text();
    for (const DecryptKeyItem& item : qAsConst(m_vecItems)) {
        if (item.m_pEditKey)
            item.m_pEditKey->setText(strKey);
    }
    return true;
}

// Rows are checked in order. The first empty or too-long key shows a box and returns false without
// calling the base's On_OK, and the stored map stays untouched.
bool CGetDecryptKeyDlg::On_OK()
{
    QMap<QString, QString> mapKeys;
    for (const DecryptKeyItem& item : qAsConst(m_vecItems)) {
        const QString strKey = item.m_pEditKey ? item.m_pEditKey->text() : QString();
        const EDecryptKeyCheck eCheck = CheckKey(strKey);
        if (eCheck != DECRYPT_KEY_OK) {
            const QString strText = eCheck == DECRYPT_KEY_EMPTY
                ? Text("IDS_MainWnd_KeyCannotBlank", "The key cannot be empty!")
                : Text("IDS_MainWnd_KeyTooLong", "The key length exceeds the limit!");
            // The box belongs to the window that opened the dialog, as every box of the program does.
            NonModalMessageBox::MsgBox(parentWidget(), strText, Text("IDS_Global_Information", "Information"));
            return false;
        }
        mapKeys.insert(item.strFilePath, strKey);
    }
    // Reached only when every key passed; the new map holds exactly the rows' paths.
    m_mapFileKeys = mapKeys;
    return CustomDialog::On_OK();
}

// Keys typed before Cancel are not saved; GetKeys keeps returning the earlier map.
bool CGetDecryptKeyDlg::On_Cancel()
{
    return CustomDialog::On_Cancel();
}
