// The player's persistent configuration, kept in "PlayerConfig.xml".
#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include "PlayerSetInfo.h"

// One entry saved at exit.
struct PlaylistFileItem {
    int MediaType = 0; // MediaSourceType; 0 is kept as it stands (an unread or invalid file)
    QString FilePath;  // path of the recording, or URL of the stream
    bool IsEncrypt = false;
    QString DecryptKey;       // plain key in memory; sealed only inside the file
    QString KeptSealedKey;    // the file's sealed key text when this account cannot open it
    int TransmitMode = 0;     // stream: 0 TCP, 1 UDP, 2 HTTP
    int Port = 0;             // stream: the port given with it
    int FilePlayProgress = 0; // seconds played at exit; 0 for a plain playlist entry
};

// Owned by the main window; CPlorvexDlg::SetDefaultConfig gives the defaults, the
// constructor only zeroes so that a record can be built before the application exists.
struct PlayerConfig {
    int Language = 0;       // ELanguageType
    int PlayLocateMode = 0; // LocateType
    bool ExitKeepPlaylistFiles = false;
    bool KeepPlayProgress = false;
    bool AutoAddSimilarFileName = false;
    int HotKeys[HOT_KEY_COUNT] = {};
    QString CapPicFolder;   // native separators, ends with a separator
    int CapPicSaveType = 0; // 0 BMP, 1 JPEG
    int ConCapPicMode = 0;
    int ConCapPicGap = 0;
    int MaxConCapPicNum = 0;
    QList<PlaylistFileItem> PlaylistFiles;
    // Sealed key texts read from the file that this account cannot open, by file path. Written back
    // unchanged for an entry that still has no key, so a restored key file brings them back.
    QHash<QString, QString> KeptSealedKeys;
    // True when the file held sealed secrets (keys, camera passwords) this account cannot open.
    bool HasUnopenedSecrets = false;
};
