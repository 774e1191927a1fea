#include "PlayerSetInfo.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>

const int g_DefaultHotKeys[HOT_KEY_COUNT] = {
    0x0400004F, // OpenFiles         Ctrl+O
    0x04000044, // OpenFolder        Ctrl+D
    0x04000055, // OpenURL           Ctrl+U
    0x00000020, // PlayOrPause       Space
    0x04000053, // Stop              Ctrl+S
    0x01000014, // FrameForward      Right
    0x01000012, // FrameBackward     Left
    0x05000014, // Fast              Ctrl+Right
    0x05000012, // Slow              Ctrl+Left
    0x04000052, // RestoreSpeed      Ctrl+R
    0x01000013, // VolumeUp          Up
    0x01000015, // VolumeDown        Down
    0x0400004B, // GotoBegin         Ctrl+K
    0x0400004A, // GotoEnd           Ctrl+J
    0x0100003A, // CapPic            F11
    0x04000046, // FullScreen        Ctrl+F
    0x04000057, // Exit              Ctrl+W
    0x04000043, // RepeatAB          Ctrl+C
    0x04000050, // FisheyeExpansion  Ctrl+P
};

QString DefaultSetInfoCapPicFolder()
{
    QString strFolder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (strFolder.isEmpty())
        strFolder = QDir::homePath();
    strFolder = QDir::toNativeSeparators(strFolder);
    if (!strFolder.endsWith(QDir::separator()))
        strFolder += QDir::separator();
    return strFolder;
}

PlayerSetInfo::PlayerSetInfo()
    : TopMode(TOP_DISPLAY_NEVER), PlayLocateMode(LOCATE_TYPE_FRAME), ExitKeepPlaylistFiles(false),
      KeepPlayProgress(false), AutoAddSimilarFileName(false), AutoShowGuide(false),
      CapPicFolder(DefaultSetInfoCapPicFolder()), CapPicSaveType(0), ConCapPicMode(0), ConCapPicGap(1),
      MaxConCapPicNum(100)
{
    std::copy(g_DefaultHotKeys, g_DefaultHotKeys + HOT_KEY_COUNT, HotKeys);
}
