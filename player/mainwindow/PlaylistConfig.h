// The playlist's part of the start-up restore and the exit save of the player configuration.
#pragma once

#include "PlayerConfig.h"
#include "PlaylistTypes.h"

class CPlaylist;

// Puts the saved entries back in saved order while the playlist holds fewer than 200 (streams through
// CPlaylist::AddNetStream with their transmit mode and port, files through CPlaylist::AddFile with their
// key and encryption flag); entries the playlist refuses are skipped. Nothing when ExitKeepPlaylistFiles
// is off, the saved list is empty or there is no playlist. Saved played seconds are not applied here.
// Always true.
bool RestorePlaylistFromConfig(CPlaylist* pPlaylist, const PlayerConfig& stConfig);

// When ExitKeepPlaylistFiles is on, appends one item per playlist row with a readable record and a
// non-empty path (media type, path, key, encryption flag, transmit mode, port; played seconds 0) to
// pConfig->PlaylistFiles, after whatever the caller put there first. False without a playlist or record.
bool AppendPlaylistToConfig(CPlaylist* pPlaylist, PlayerConfig* pConfig);

// Copies what a saved item keeps of an entry: media type, path, key, encryption flag, transmit mode, port.
void CopyOpenInfoToItem(const OpenInfo& stOpen, PlaylistFileItem* pItem);
