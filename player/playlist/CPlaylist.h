// The playlist view: up to 200 entries in the order they were added, no two for the same path or URL
// (exact, case-sensitive). Each entry is a QListWidgetItem with a CPlaylistItem as its item widget. The
// view owns the information and thumbnail worker, queues local files for it and collects its results one
// at a time; it drags entries out as URLs and takes dropped local files. It never reports to the user:
// every refusal is false / null / -1 with nothing changed.
#pragma once

#include <QList>
#include <QListWidget>
#include <QMap>
#include <QMutex>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QUrl>

#include "CPlaylistItem.h"
#include "GetThumbThread.h"
#include "PlaylistTypes.h"

class CPlaylist : public QListWidget {
    Q_OBJECT
public:
    enum { MAX_ENTRIES = 200 };

    explicit CPlaylist(QWidget* pParent = nullptr);
    // Removes every entry (Sig_CloseFile for each, last row first), then stops the worker.
    ~CPlaylist() override;

    bool AddFile(OpenInfo* pOpenInfo);
    bool AddNetStream(OpenInfo* pOpenInfo);
    bool AddItem(Item_FileInfo* pInfo);
    bool RemoveItem(QListWidgetItem* pItem);
    bool RemoveByIndex(int nIndex);
    bool RemoveItems(QList<QListWidgetItem*> listItems);
    bool RemoveAll();
    QListWidgetItem* FindItemByFilePath(const QString& strFilePath) const;
    int FindIndexByFilePath(const QString& strFilePath) const;
    bool GetOpenInfoByIndex(int nIndex, OpenInfo* pOpenInfo) const;
    bool GetOpenInfoByItem(QListWidgetItem* pItem, OpenInfo* pOpenInfo) const;
    bool GetFileEncrypt(const QString& strFilePath, bool* pbEncrypt) const;
    bool SetDecryptKey(const QString& strFilePath, const QString& strKey);
    // A new copy of the entry's picture, or null; the caller deletes it.
    QPixmap* GetFirstFramePixmap(const QString& strFilePath);
    bool SetFileInvalid(const QString& strFilePath, bool bInvalid);
    bool SetPlayProgress(QMap<QString, PlayProgressInfo>& mapProgress);
    // The entry's absolute range; otherwise false, and an entry never read yet is queued first.
    bool GetFileGlobalTimeRange(const QString& strFilePath, FILE_INFO_SYNC* pRange);
    void ReTranslateUI();
    // Starts a drag of the selected entries (LinkAction only); false when nothing is selected.
    bool DragSelectedItems();
    // The URLs a drag of the selection carries, and the drag picture made in m_pixDrag; false when
    // nothing selected can be read.
    bool PrepareDrag(QList<QUrl>* pUrls);
    const QPixmap& GetDragPixmap() const { return m_pixDrag; }

    CPlaylistItem* GetEntryWidget(int nRow) const;
    GetThumbThread* GetThumbWorker() { return &m_GetThumbThread; }

    // Search (name search ignores case, words are ANDed, "?" is any one character, "*" splits a word into
    // parts that must occur in order).
    static QString NormalizeKeywords(const QString& strKeywords);
    static bool MatchKeyword(const QString& strName, const QString& strKeyword);
    static int FindIgnoreCase(const QString& strText, const QString& strPiece, int nFrom);

signals:
    void Sig_OpenFileInSelectedWnd(OpenInfo* pOpenInfo); // heap object: the one receiver deletes it
    void Sig_ListRButtonDown(QPoint ptGlobal);
    void Sig_CloseFile(QString strFilePath); // before the entry is removed

public slots:
    bool On_ItemDoubleClick(QListWidgetItem* pItem);
    bool On_FileInfoUpdate();
    // Owns pImage and pInfo and deletes both in every case.
    bool On_UpdateThumbnail(QString strFilePath, QImage* pImage, Item_FileInfo* pInfo);
    bool On_DeleteHoverItem(CPlaylistItem* pItem);
    bool On_SearchByFileName(QString strKeywords);
    bool On_SearchByGlobalTime(VIDR_SYSTEM_TIME* pTime);
    bool On_SearchShowAllFiles();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Our own drag starts from mouseMoveEvent; the view's default drag would be a second, stray one.
    void startDrag(Qt::DropActions supportedActions) override;

private:
    CPlaylistItem* EntryOf(QListWidgetItem* pItem) const;
    void ShowEntry(int nRow, bool bShow);
    void InitStyleSheets();

    QPoint m_ptDragStart;
    QPixmap m_pixDrag;
    CPlaylistItem m_DragRenderItem;
    GetThumbThread m_GetThumbThread;
    QMutex m_Mutex; // held only while On_UpdateThumbnail writes entries
};
