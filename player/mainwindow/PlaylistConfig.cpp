/*
 * Moves playlist entries between the playlist and the saved configuration in both directions. The
 * restore feeds each saved item back through the playlist's add methods. The save reads each row's
 * open record and turns it into an item through CopyOpenInfoToItem, which holds the fields both
 * directions share.
 */
#include "PlaylistConfig.h"

#include "CPlaylist.h"

bool RestorePlaylistFromConfig(CPlaylist* pPlaylist, const PlayerConfig& stConfig)
{
    // These early outs mean "nothing to restore", so they return true like a full restore.
    if (!pPlaylist || !stConfig.ExitKeepPlaylistFiles || stConfig.PlaylistFiles.isEmpty())
        return true;
    for (const PlaylistFileItem& stItem : stConfig.PlaylistFiles) {
        // The cap is checked before each add: with MAX_ENTRIES - 1 rows one more entry goes in,
        // and the next pass stops the loop.
        if (pPlaylist->count() >= CPlaylist::MAX_ENTRIES)
            break;
        OpenInfo stOpen;
        stOpen.MediaType = stItem.MediaType;
        stOpen.FilePath = stItem.FilePath;
        // A stream carries only its transmit mode and port, a file only its key and encryption
        // flag; the other pair keeps OpenInfo's defaults.
        if (stItem.MediaType == MEDIA_SOURCE_NET_STREAM) {
            stOpen.TransmitMode = stItem.TransmitMode;
            stOpen.Port = stItem.Port;
            pPlaylist->AddNetStream(&stOpen);
        } else {
            stOpen.DecryptKey = stItem.DecryptKey;
            stOpen.IsEncrypt = stItem.IsEncrypt;
            pPlaylist->AddFile(&stOpen);
        }
    }
    return true;
}

bool AppendPlaylistToConfig(CPlaylist* pPlaylist, PlayerConfig* pConfig)
{
    if (!pPlaylist || !pConfig)
        return false;
    // With the option off the configuration is left untouched and the call still succeeds.
    if (!pConfig->ExitKeepPlaylistFiles)
        return true;
    for (int i = 0; i < pPlaylist->count(); ++i) {
        OpenInfo stOpen;
        if (!pPlaylist->GetOpenInfoByIndex(i, &stOpen) || stOpen.FilePath.isEmpty())
            continue;
        PlaylistFileItem stItem;
        CopyOpenInfoToItem(stOpen, &stItem);
        // Each saved item starts with played progress 0, whatever the row held.
        stItem.FilePlayProgress = 0;
        pConfig->PlaylistFiles.append(stItem);
    }
    return true;
}

void CopyOpenInfoToItem(const OpenInfo& stOpen, PlaylistFileItem* pItem)
{
    pItem->MediaType = stOpen.MediaType;
    pItem->FilePath = stOpen.FilePath;
    pItem->DecryptKey = stOpen.DecryptKey;
    pItem->IsEncrypt = stOpen.IsEncrypt;
    pItem->TransmitMode = stOpen.TransmitMode;
    pItem->Port = stOpen.Port;
}
