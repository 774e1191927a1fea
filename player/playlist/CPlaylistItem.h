// The widget of one playlist entry: a 70x54 picture (thumbnail, lock, "Invalid" or the default picture),
// the elided name, the duration or played/total time, and the size; a remove button while the mouse is
// over it; a band in the background that grows with the played fraction.
#pragma once

#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

#include "PlaylistTypes.h"

class CSkinButton;
class QGridLayout;
class QLabel;
class QListWidgetItem;
class QSpacerItem;
class TextLabel;

class CPlaylistItem : public QWidget {
    Q_OBJECT
public:
    // Which picture the entry shows, in order of precedence.
    enum EPictureKind {
        PICTURE_DEFAULT = 0,
        PICTURE_INVALID,          // the default picture with the translated "Invalid"
        PICTURE_THUMBNAIL,        // the thumbnail on its frame
        PICTURE_THUMBNAIL_LOCKED, // the thumbnail with the open lock on top
        PICTURE_LOCKED_NO_KEY,    // the default picture with the closed lock
        PICTURE_LOCKED_WITH_KEY,  // the default picture with the open lock
    };

    explicit CPlaylistItem(QWidget* pParent = nullptr);
    ~CPlaylistItem() override;

    bool SetupUI();
    bool ReTranslateUI();
    bool SetListItem(QListWidgetItem* pItem);
    // Copies every field but Thumbnail and PlayProgress in / out. False for null.
    bool SetFileInfo(Item_FileInfo* pInfo);
    bool GetFileInfo(Item_FileInfo* pInfo) const;
    // Swaps the caller's image with the entry's thumbnail (the caller gets the previous one); null clears.
    bool SetThumbnail(QImage* pImage);
    // A new copy of the shown picture (else the default picture), or null; the caller deletes it.
    QPixmap* GetFirstFramePixmap();
    QString GetFilePath() const { return m_stFileInfo.FilePath; }
    bool IsEncrypt() const { return m_stFileInfo.IsEncrypt; }
    bool SetDecryptKey(const QString& strKey);
    // False for null, an invalid entry, a stream, or a start or end that is no valid calendar time.
    bool GetGlobalTimeRange(FILE_INFO_SYNC* pRange) const;
    bool SetPlayProgress(PlayProgressInfo* pProgress);

    // What the entry shows, for its owner.
    EPictureKind GetPictureKind() const { return m_ePictureKind; }
    QString GetFileNameText() const;
    QString GetFileTimeText() const;
    QString GetFileSizeText() const;
    const QImage& GetThumbnail() const { return m_stFileInfo.Thumbnail; }
    PlayProgressInfo GetPlayProgress() const { return m_stFileInfo.PlayProgress; }
    CSkinButton* GetRemoveButton() const { return m_pBtnRemoveItem; }

    // Texts as the entry shows them.
    static QString FormatDuration(unsigned int uSeconds);
    static QString FormatProgress(unsigned int uPlayed, unsigned int uTotal);
    static QString FormatSize(quint64 u64Bytes);
    // The picture chosen for a record, by precedence: invalid, thumbnail, lock, default.
    static EPictureKind ChoosePicture(const Item_FileInfo& stInfo);
    // The background and the played band of an entry of rectangle rcWidget; false when no band is drawn
    // (no total time, or more played than the total).
    static bool ProgressRects(const QRect& rcWidget, unsigned int uPlayed, unsigned int uTotal, QRect* pBackground,
                              QRect* pBand);

signals:
    void Sig_DeleteHoverItem(CPlaylistItem* pItem);
    void Sig_UpdateUI();
    void Sig_UpdatePlayProgress();

public slots:
    bool On_DeleteBtnClick();
    bool On_UpdateUI();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowTimeText();

    Item_FileInfo m_stFileInfo;
    QPixmap m_pixDefault;
    QPixmap m_pixFirstFrame;
    QListWidgetItem* m_pListItem;
    QGridLayout* m_pGridLayout;
    TextLabel* m_pLabFileSize;
    QSpacerItem* m_pSpacer;
    QLabel* m_pLabFirstFrameClip;
    TextLabel* m_pLabFileName;
    TextLabel* m_pLabFileTime;
    CSkinButton* m_pBtnRemoveItem;
    EPictureKind m_ePictureKind;
};
