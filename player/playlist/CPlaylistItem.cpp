/*
 * A playlist entry widget that keeps an Item_FileInfo record and draws it as a picture, a name, a
 * time and a size. SetFileInfo and SetThumbnail copy into the record and emit Sig_UpdateUI, which
 * is directly connected to On_UpdateUI. That slot re-renders every label and rebuilds the picture
 * from the record. SetPlayProgress rewrites only the time text and emits Sig_UpdatePlayProgress,
 * which schedules a repaint so paintEvent can draw the played band. The remove button appears
 * while the mouse is over the entry, and clicking it emits Sig_DeleteHoverItem.
 */
#include "CPlaylistItem.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QListWidgetItem>
#include <QPainter>
#include <QSpacerItem>

#include "CLanguageParser.h"
#include "CPlayHelper.h"
#include "SkinButtons.h"
#include "TextLabel.h"

namespace {
// Skin resources are read by On_UpdateUI on each rebuild. The default picture gets a filled
// fallback and the clip frame a black one when a load fails.
const char* const kPixDefault = ":/Resources/playlist_clip_default.png";
const char* const kPixRemove = ":/Resources/playlist_item_remove.png";
const char* const kPixClipBg = ":/Resources/playlist_clip_bg.png";
const char* const kPixLock1 = ":/Resources/playlist_clip_lock_1.png";
const char* const kPixLock2 = ":/Resources/playlist_clip_lock_2.png";
// SetupUI uses this as both the minimum and the maximum height, so every entry has the same row
// height whatever its content.
const int kItemHeight = 75;
const int kTextMarginV = 2;

// On_UpdateUI uses the current language's type string as the font family of the name label, so a
// language change plus ReTranslateUI changes the name font.
QString LanguageFamily()
{
    return CLanguageParser::GetInstance()->CurrentLanguageTypeStr();
}
} // namespace

CPlaylistItem::CPlaylistItem(QWidget* pParent)
    : QWidget(pParent), m_pListItem(nullptr), m_pGridLayout(nullptr), m_pLabFileSize(nullptr), m_pSpacer(nullptr),
      m_pLabFirstFrameClip(nullptr), m_pLabFileName(nullptr), m_pLabFileTime(nullptr), m_pBtnRemoveItem(nullptr),
      m_ePictureKind(PICTURE_DEFAULT)
{
    // SetupUI has to run first because On_UpdateUI writes into the labels. Running it on the
    // still-empty record loads m_pixDefault and sets the default picture before any file is set.
    SetupUI();
    ReTranslateUI();
    if (m_pBtnRemoveItem)
        connect(m_pBtnRemoveItem, &CSkinButton::clicked, this, &CPlaylistItem::On_DeleteBtnClick);
    // The slot runs inside the emit, so GetPictureKind and the text getters already reflect the
    // new record when SetFileInfo or SetThumbnail returns.
    connect(this, &CPlaylistItem::Sig_UpdateUI, this, &CPlaylistItem::On_UpdateUI, Qt::DirectConnection);
    // Progress changes only schedule a repaint. Several SetPlayProgress calls before the next
    // paint cost a single paintEvent.
    connect(this, &CPlaylistItem::Sig_UpdatePlayProgress, this, QOverload<>::of(&QWidget::update));
}

// The labels and button are children of this widget. The spacer belongs to the layout, so none of
// them is deleted here by hand.
CPlaylistItem::~CPlaylistItem() = default;

// Each block is guarded by a null check, so calling it again creates nothing twice. The layout
// block has to stay first because every later block adds to m_pGridLayout. The grid has the
// picture in column 0 over rows 0 to 2, then the name, spacer and remove button in row 0, then the
// time in row 1 and the size in row 2, each spanning columns 1 to 3.
bool CPlaylistItem::SetupUI()
{
    resize(240, kItemHeight);
    setMinimumSize(0, kItemHeight);
    setMaximumSize(QWIDGETSIZE_MAX, kItemHeight);
    setObjectName("CPlaylistItem");
    // Not painted by a plain QWidget subclass on purpose: the list's hover and selection colours show
    // through the entry.
    setStyleSheet("#CPlaylistItem{background: rgb(38,48,53);}");

    if (!m_pGridLayout) {
        m_pGridLayout = new QGridLayout(this);
        m_pGridLayout->setObjectName("gridLayout");
        m_pGridLayout->setHorizontalSpacing(5);
        // Three lines of text in 75 pixels: the name's 14 points need their full height in Chinese, so
        // the lines touch and the margins above and below are small (the picture is centred anyway).
        // The right margin leaves a played/total time its whole width beside the picture.
        m_pGridLayout->setVerticalSpacing(0);
        m_pGridLayout->setContentsMargins(10, kTextMarginV, 10, kTextMarginV);
    }
    if (!m_pLabFileSize) {
        m_pLabFileSize = new TextLabel(this);
        m_pGridLayout->addWidget(m_pLabFileSize, 2, 1, 1, 3);
    }
    if (!m_pSpacer) {
        m_pSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        m_pGridLayout->addItem(m_pSpacer, 0, 2);
    }
    if (!m_pLabFirstFrameClip) {
        m_pLabFirstFrameClip = new QLabel(this);
        m_pLabFirstFrameClip->setObjectName("m_pLabFirstFrameClip");
        m_pLabFirstFrameClip->setFixedSize(70, 54);
        m_pLabFirstFrameClip->setAlignment(Qt::AlignCenter);
        m_pGridLayout->addWidget(m_pLabFirstFrameClip, 0, 0, 3, 1);
    }
    if (!m_pLabFileName) {
        m_pLabFileName = new TextLabel(this);
        // On_UpdateUI elides the name to fit this fixed width, and the full name stays in the
        // tooltip.
        m_pLabFileName->setFixedWidth(120);
        m_pGridLayout->addWidget(m_pLabFileName, 0, 1);
    }
    if (!m_pLabFileTime) {
        m_pLabFileTime = new TextLabel(this);
        // The whole width right of the picture: a played/total time needs more than the name's 120.
        m_pGridLayout->addWidget(m_pLabFileTime, 1, 1, 1, 3);
    }
    if (!m_pBtnRemoveItem) {
        m_pBtnRemoveItem = new CSkinButton(this);
        m_pBtnRemoveItem->setObjectName("m_pBtnRemoveItem");
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHorizontalStretch(0);
        policy.setVerticalStretch(0);
        m_pBtnRemoveItem->setSizePolicy(policy);
        m_pBtnRemoveItem->setFixedSize(16, 16);
        m_pBtnRemoveItem->SetBitmap(kPixRemove, true, false);
        // Beside the name, which is elided to its own width anyway, never over the time.
        m_pGridLayout->addWidget(m_pBtnRemoveItem, 0, 3);
        // The button stays hidden until enterEvent shows it.
        m_pBtnRemoveItem->hide();
    }
    return true;
}

// Re-renders the texts, so the translated "Invalid" and the current language's name font are
// picked up.
bool CPlaylistItem::ReTranslateUI()
{
    return On_UpdateUI();
}

// The pointer is not owned. paintEvent reads it only to choose the selected colours, and a null
// pointer means the unselected ones.
bool CPlaylistItem::SetListItem(QListWidgetItem* pItem)
{
    m_pListItem = pItem;
    return true;
}

// The thumbnail and play progress are not among the copied fields, so a record update keeps the
// picture and the played band.
bool CPlaylistItem::SetFileInfo(Item_FileInfo* pInfo)
{
    if (!pInfo)
        return false;
    CopyFileInfo(pInfo, &m_stFileInfo);
    emit Sig_UpdateUI();
    return true;
}

bool CPlaylistItem::GetFileInfo(Item_FileInfo* pInfo) const
{
    if (!pInfo)
        return false;
    CopyFileInfo(&m_stFileInfo, pInfo);
    return true;
}

// A swap moves the image in without copying its pixels, and the caller's QImage receives the
// entry's previous thumbnail.
bool CPlaylistItem::SetThumbnail(QImage* pImage)
{
    if (pImage) {
        SwapThumbnail(*pImage, &m_stFileInfo);
    } else {
        m_stFileInfo.Thumbnail = QImage();
    }
    emit Sig_UpdateUI();
    return true;
}

// Each call returns a new heap copy, so the caller can change or delete it without touching the
// entry.
QPixmap* CPlaylistItem::GetFirstFramePixmap()
{
    if (!m_pixFirstFrame.isNull())
        return new QPixmap(m_pixFirstFrame);
    if (!m_pixDefault.isNull())
        return new QPixmap(m_pixDefault);
    return nullptr;
}

// Calls the slot directly, with the same effect as the directly connected signal. For an encrypted
// file without a thumbnail, an empty or non-empty key switches between the closed and the open
// lock.
bool CPlaylistItem::SetDecryptKey(const QString& strKey)
{
    m_stFileInfo.DecryptKey = strKey;
    On_UpdateUI();
    return true;
}

// The range is handed out only when both ends pass IsSystemTimeValid. An all-zero range, as the
// thumbnail thread leaves for unreadable files, is refused unless that check accepts zero times.
bool CPlaylistItem::GetGlobalTimeRange(FILE_INFO_SYNC* pRange) const
{
    if (!pRange || m_stFileInfo.IsInvalid || m_stFileInfo.MediaType == MEDIA_SOURCE_NET_STREAM)
        return false;
    if (!CPlayHelper::IsSystemTimeValid(&m_stFileInfo.FileTimeRange.stStartTime)
        || !CPlayHelper::IsSystemTimeValid(&m_stFileInfo.FileTimeRange.stEndTime))
        return false;
    *pRange = m_stFileInfo.FileTimeRange;
    return true;
}

// A played time of 0 clears ShowProgress, so the label falls back to the duration. Played 65 of
// 3600 shows "00:01:05/01:00:00".
bool CPlaylistItem::SetPlayProgress(PlayProgressInfo* pProgress)
{
    if (!pProgress)
        return false;
    PlayProgressInfo& stProgress = m_stFileInfo.PlayProgress;
    stProgress.PlayedTime = pProgress->PlayedTime;
    stProgress.FileTime = pProgress->FileTime;
    // Cleared again by an all-zero progress (a file leaving its window), so the duration comes back.
    stProgress.ShowProgress = pProgress->PlayedTime != 0;
    ShowTimeText();
    emit Sig_UpdatePlayProgress();
    return true;
}

QString CPlaylistItem::GetFileNameText() const
{
    return toolTip();
}

QString CPlaylistItem::GetFileTimeText() const
{
    return m_pLabFileTime ? m_pLabFileTime->text() : QString();
}

QString CPlaylistItem::GetFileSizeText() const
{
    return m_pLabFileSize ? m_pLabFileSize->text() : QString();
}

// Hours do not wrap: 3725 gives "01:02:05" and 360000 gives "100:00:00".
QString CPlaylistItem::FormatDuration(unsigned int uSeconds)
{
    return QString::asprintf("%02u:%02u:%02u", uSeconds / 3600, uSeconds % 3600 / 60, uSeconds % 60);
}

QString CPlaylistItem::FormatProgress(unsigned int uPlayed, unsigned int uTotal)
{
    return FormatDuration(uPlayed) + "/" + FormatDuration(uTotal);
}

// Thresholds are binary. 0 gives an empty string, which leaves the size label blank, 1023 gives
// "1023 B", and 1536 gives "1.50 KB". The int cast only sees values below 1024.
QString CPlaylistItem::FormatSize(quint64 u64Bytes)
{
    if (u64Bytes == 0)
        return QString();
    if (u64Bytes >= 1073741824ULL)
        return QString::asprintf("%.2f GB", u64Bytes / 1073741824.0);
    if (u64Bytes >= 1048576ULL)
        return QString::asprintf("%.2f MB", u64Bytes / 1048576.0);
    if (u64Bytes >= 1024ULL)
        return QString::asprintf("%.2f KB", u64Bytes / 1024.0);
    return QString::asprintf("%d B", static_cast<int>(u64Bytes));
}

// An invalid record shows "Invalid" even when a thumbnail or encryption flag is set. A thumbnail
// outranks the lock pictures, and an encrypted file that has a thumbnail gets the lock overlay on
// it.
CPlaylistItem::EPictureKind CPlaylistItem::ChoosePicture(const Item_FileInfo& stInfo)
{
    if (stInfo.IsInvalid)
        return PICTURE_INVALID;
    if (!stInfo.Thumbnail.isNull())
        return stInfo.IsEncrypt ? PICTURE_THUMBNAIL_LOCKED : PICTURE_THUMBNAIL;
    if (stInfo.IsEncrypt)
        return stInfo.DecryptKey.isEmpty() ? PICTURE_LOCKED_NO_KEY : PICTURE_LOCKED_WITH_KEY;
    return PICTURE_DEFAULT;
}

// For a 240x75 widget, top is 2 and bottom is 74 - 5 = 69, giving height 68. Played 30 of 120
// gives a band 240*30/120 = 60 pixels wide. Played 0 still returns true with an empty band, so the
// background alone is drawn.
bool CPlaylistItem::ProgressRects(const QRect& rcWidget, unsigned int uPlayed, unsigned int uTotal, QRect* pBackground,
                                  QRect* pBand)
{
    if (uTotal == 0 || uPlayed > uTotal)
        return false;
    QRect rc = rcWidget;
    rc.setTop(2);
    rc.setBottom(rc.bottom() - 5);
    const unsigned int uWidth = static_cast<unsigned int>(rc.width()) * uPlayed / uTotal;
    if (pBackground)
        *pBackground = rc;
    if (pBand)
        *pBand = QRect(rc.left(), rc.top(), static_cast<int>(uWidth), rc.height());
    return true;
}

// The duration shown while there is no progress comes from the record's FileDuration, not from
// PlayProgress.FileTime.
void CPlaylistItem::ShowTimeText()
{
    if (!m_pLabFileTime)
        return;
    const PlayProgressInfo& stProgress = m_stFileInfo.PlayProgress;
    if (stProgress.ShowProgress)
        m_pLabFileTime->setText(FormatProgress(stProgress.PlayedTime, stProgress.FileTime));
    else
        m_pLabFileTime->setText(FormatDuration(m_stFileInfo.FileDuration));
}

// Hiding comes before the emit because the connected slot removes the entry.
bool CPlaylistItem::On_DeleteBtnClick()
{
    if (m_pBtnRemoveItem)
        m_pBtnRemoveItem->hide();
    // The playlist removes this entry in the connected slot: nothing of this widget is touched after.
    emit Sig_DeleteHoverItem(this);
    return true;
}

// A stream shows its whole FilePath, while a file shows only its file name. The tooltip keeps the
// unelided text, which GetFileNameText returns instead of the label's elided one.
bool CPlaylistItem::On_UpdateUI()
{
    const bool bStream = m_stFileInfo.MediaType == MEDIA_SOURCE_NET_STREAM;
    const QString strName =
        CPlayHelper::DisplayText(bStream ? m_stFileInfo.FilePath : QFileInfo(m_stFileInfo.FilePath).fileName());
    if (m_pLabFileName)
        CPlayHelper::SetTextLabelElidedText(m_pLabFileName, strName);
    setToolTip(strName);
    ShowTimeText();
    if (m_pLabFileSize)
        m_pLabFileSize->setText(FormatSize(m_stFileInfo.FileSize));

    // An invalid entry greys all three texts with one colour.
    const bool bInvalid = m_stFileInfo.IsInvalid;
    const QString strFamily = LanguageFamily();
    const QColor clrGrey(103, 108, 111);
    if (m_pLabFileName)
        m_pLabFileName->SetFontCfg(bInvalid ? clrGrey : QColor(255, 255, 255), strFamily, 14, false);
    if (m_pLabFileTime)
        m_pLabFileTime->SetFontCfg(bInvalid ? clrGrey : QColor(191, 193, 196), "Arial", 12, false);
    if (m_pLabFileSize)
        m_pLabFileSize->SetFontCfg(bInvalid ? clrGrey : QColor(191, 193, 196), "Arial", 12, false);

    // The default picture is loaded once and kept, and with the fallback below it is never null
    // after the first call.
    if (m_pixDefault.isNull()) {
        m_pixDefault.load(kPixDefault);
        // Without the skin's picture an even field of the entry's colour keeps the texts drawable.
        if (m_pixDefault.isNull()) {
            m_pixDefault = QPixmap(70, 54);
            m_pixDefault.fill(QColor(28, 36, 40));
        }
    }
    // The picture is rebuilt from the record on every call, so overlays from an earlier state
    // never remain. copy() gives the painter its own pixmap and leaves m_pixDefault unmarked.
    m_ePictureKind = ChoosePicture(m_stFileInfo);
    switch (m_ePictureKind) {
    case PICTURE_INVALID: {
        m_pixFirstFrame = m_pixDefault.copy();
        QString strInvalid;
        // "Invalid" is the fallback text when the language has no entry for the key.
        CLanguageParser::FindString("IDS_Global_Invalid", strInvalid, "Invalid");
        QPainter painter(&m_pixFirstFrame);
        painter.setPen(QColor(180, 180, 180));
        painter.drawText(m_pixFirstFrame.rect(), Qt::AlignCenter, strInvalid);
        break;
    }
    case PICTURE_THUMBNAIL:
    case PICTURE_THUMBNAIL_LOCKED: {
        // The thumbnail is scaled into 64x48 at (2, 2) inside the frame. Without the frame
        // resource, a black field of the default picture's size takes its place.
        m_pixFirstFrame.load(kPixClipBg);
        if (m_pixFirstFrame.isNull()) {
            m_pixFirstFrame = QPixmap(m_pixDefault.size());
            m_pixFirstFrame.fill(Qt::black);
        }
        QPainter painter(&m_pixFirstFrame);
        painter.drawImage(QRect(2, 2, 64, 48), m_stFileInfo.Thumbnail);
        if (m_ePictureKind == PICTURE_THUMBNAIL_LOCKED)
            painter.drawPixmap(QRect(1, 1, 60, 50), QPixmap(kPixLock2));
        break;
    }
    case PICTURE_LOCKED_NO_KEY:
    case PICTURE_LOCKED_WITH_KEY: {
        m_pixFirstFrame = m_pixDefault.copy();
        const QPixmap pixLock(m_ePictureKind == PICTURE_LOCKED_NO_KEY ? kPixLock1 : kPixLock2);
        QPainter painter(&m_pixFirstFrame);
        painter.drawPixmap(0, 0, pixLock);
        break;
    }
    // Nothing is painted here, so the default picture is shared rather than copied.
    default: m_pixFirstFrame = m_pixDefault; break;
    }
    if (m_pLabFirstFrameClip)
        m_pLabFirstFrameClip->setPixmap(m_pixFirstFrame);
    return true;
}

void CPlaylistItem::enterEvent(QEvent* event)
{
    if (m_pBtnRemoveItem)
        m_pBtnRemoveItem->show();
    QWidget::enterEvent(event);
}

void CPlaylistItem::leaveEvent(QEvent* event)
{
    if (m_pBtnRemoveItem)
        m_pBtnRemoveItem->hide();
    QWidget::leaveEvent(event);
}

// Child widgets are painted after this widget, so the band lies behind the labels and the picture.
void CPlaylistItem::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    const PlayProgressInfo& stProgress = m_stFileInfo.PlayProgress;
    QRect rcBackground, rcBand;
    if (!ProgressRects(rect(), stProgress.PlayedTime, stProgress.FileTime, &rcBackground, &rcBand))
        return;
    // A selected entry gets brighter background and band colours so the band stays visible against
    // the list's selection.
    const bool bSelected = m_pListItem && m_pListItem->isSelected();
    QPainter painter(this);
    painter.fillRect(rcBackground, bSelected ? QColor(65, 82, 90) : QColor(49, 62, 69));
    painter.fillRect(rcBand, bSelected ? QColor(125, 150, 162) : QColor(74, 93, 103));
}
