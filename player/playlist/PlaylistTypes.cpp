/*
 * Default values and helpers for the playlist records. CopyFileInfo leaves out Thumbnail and
 * PlayProgress, and SwapThumbnail moves the picture by swapping.
 */
#include "PlaylistTypes.h"

PlayProgressInfo::PlayProgressInfo() : Reserved1(0), Reserved2(0), PlayedTime(0), FileTime(0), ShowProgress(false) {}

Item_FileInfo::Item_FileInfo()
    : MediaType(MEDIA_SOURCE_NONE), TransmitMode(0), Port(0), IsEncrypt(false), FileTimeRange(), FileDuration(0),
      IsFileInfoReady(false), FileSize(0), IsInvalid(false)
{}

void CopyFileInfo(const Item_FileInfo* pSrc, Item_FileInfo* pDst)
{
    // Copying a record onto itself does nothing.
    if (!pSrc || !pDst || pSrc == pDst)
        return;
    pDst->MediaType = pSrc->MediaType;
    pDst->FilePath = pSrc->FilePath;
    pDst->TransmitMode = pSrc->TransmitMode;
    pDst->Port = pSrc->Port;
    pDst->IsEncrypt = pSrc->IsEncrypt;
    pDst->FileTimeRange = pSrc->FileTimeRange;
    pDst->FileDuration = pSrc->FileDuration;
    pDst->IsFileInfoReady = pSrc->IsFileInfoReady;
    pDst->FileSize = pSrc->FileSize;
    pDst->DecryptKey = pSrc->DecryptKey;
    pDst->IsInvalid = pSrc->IsInvalid;
}

void SwapThumbnail(QImage& giver, Item_FileInfo* pReceiver)
{
    // With a null receiver, the giver keeps its picture.
    if (pReceiver)
        pReceiver->Thumbnail.swap(giver);
}

OpenInfo::OpenInfo() : MediaType(MEDIA_SOURCE_NONE), IsEncrypt(false), IsFileInfoReady(false), TransmitMode(0), Port(0)
{}

void FillOpenInfo(const Item_FileInfo* pSrc, OpenInfo* pDst)
{
    if (!pSrc || !pDst)
        return;
    pDst->MediaType = pSrc->MediaType;
    pDst->FilePath = pSrc->FilePath;
    pDst->IsEncrypt = pSrc->IsEncrypt;
    pDst->DecryptKey = pSrc->DecryptKey;
    pDst->IsFileInfoReady = pSrc->IsFileInfoReady;
    pDst->TransmitMode = pSrc->TransmitMode;
    pDst->Port = pSrc->Port;
}

// Needed before these pointer types travel through queued signal connections.
void RegisterPlaylistMetaTypes()
{
    qRegisterMetaType<OpenInfo*>("OpenInfo*");
    qRegisterMetaType<Item_FileInfo*>("Item_FileInfo*");
    qRegisterMetaType<QImage*>("QImage*");
}
