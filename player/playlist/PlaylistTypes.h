// The playlist's value records: what it knows of an entry, the request to open one,
// the progress an entry shows, and one job of the information worker.
#pragma once

#include <QImage>
#include <QMetaType>
#include <QString>

#include "PlayTypes.h"
#include "VidarunTypes.h"

// Played and total time an entry shows while its recording is open in a play window.
struct PlayProgressInfo {
    PlayProgressInfo();

    int Reserved1;
    int Reserved2;
    unsigned int PlayedTime; // seconds
    unsigned int FileTime;   // seconds
    bool ShowProgress;       // set by the entry itself when PlayedTime is not 0
};

// Everything the playlist knows of one entry.
// Do not hand one over with operator=: CopyFileInfo is the copy the playlist relies on,
// because the thumbnail and the progress belong to the receiving entry.
struct Item_FileInfo {
    Item_FileInfo();

    int MediaType;    // MediaSourceType; 0 also for a local file not read yet or found invalid
    QString FilePath; // "/" separators, or the stream's URL unchanged
    int TransmitMode; // stream: 0 TCP, 1 UDP, 2 HTTP
    int Port;         // stream: the port given with it
    bool IsEncrypt;
    FILE_INFO_SYNC FileTimeRange;
    unsigned int FileDuration; // seconds
    bool IsFileInfoReady;
    quint64 FileSize;   // bytes on disk
    QString DecryptKey; // at most 16 characters, empty when none is known
    bool IsInvalid;
    QImage Thumbnail; // 96x64 or null
    PlayProgressInfo PlayProgress;
};

// Copies every field of pSrc into pDst except Thumbnail and PlayProgress. Null arguments do nothing.
void CopyFileInfo(const Item_FileInfo* pSrc, Item_FileInfo* pDst);

// Hands a thumbnail over without copying pixels: the receiver takes the giver's picture and
// the giver is left holding the receiver's previous one.
void SwapThumbnail(QImage& giver, Item_FileInfo* pReceiver);

// The request to open one entry.
struct OpenInfo {
    OpenInfo();

    int MediaType;
    QString FilePath;
    bool IsEncrypt;
    QString DecryptKey;
    bool IsFileInfoReady;
    int TransmitMode;
    int Port;
};

// Fills pDst from the seven fields of the same names in pSrc. Null arguments do nothing.
void FillOpenInfo(const Item_FileInfo* pSrc, OpenInfo* pDst);

// One job of the information and thumbnail worker.
struct ThumbJobInfo {
    QString FilePath;   // as stored in the playlist
    QString DecryptKey; // possibly empty
};

Q_DECLARE_METATYPE(OpenInfo*)
Q_DECLARE_METATYPE(Item_FileInfo*)
Q_DECLARE_METATYPE(QImage*)

// Registers the record pointers that queued signals carry between threads. Safe to call repeatedly.
void RegisterPlaylistMetaTypes();
