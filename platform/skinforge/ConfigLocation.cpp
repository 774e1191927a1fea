/*
 * Chooses the folder where the suite keeps its settings, and creates folders on demand.
 * SetConfigFolder stores an override, and ConfigFolder returns it first when it is not empty.
 * Otherwise ConfigFolder uses the program's own folder when the process may write there, and
 * UserConfigFolder when it may not. EnsureFolder is the separate step that makes a chosen path
 * exist.
 */
#include "ConfigLocation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Empty means no override; only SetConfigFolder changes it.
QString g_strFolderOverride;
}

void SetConfigFolder(const QString& strFolder)
{
    g_strFolderOverride = strFolder;
}

QString UserConfigFolder()
{
    // XDG_CONFIG_HOME must be absolute; a relative value is ignored, as the XDG rules require.
    QString strBase = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (strBase.isEmpty() || QDir::isRelativePath(strBase))
        strBase = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(strBase + QStringLiteral("/Ostrana"));
}

QString ConfigFolder()
{
    if (!g_strFolderOverride.isEmpty())
        return QDir::cleanPath(g_strFolderOverride);
    // An installed program usually sits in a folder the user cannot write.
    const QString strAppDir = QCoreApplication::applicationDirPath();
    if (!strAppDir.isEmpty() && ::access(QFile::encodeName(strAppDir).constData(), W_OK) == 0)
        return strAppDir;
    return UserConfigFolder();
}

bool EnsureFolder(const QString& strFolder)
{
    if (strFolder.isEmpty())
        return false;
    if (QFileInfo(strFolder).isDir())
        return true;
    const QString strParent = QFileInfo(strFolder).absolutePath();
    if (!QDir().mkpath(strParent))
        return false;
    // The parents come from mkpath with default modes, and only the last level gets 0700. EEXIST
    // is accepted because the folder may appear between the checks; the isDir test below then
    // rejects a plain file of that name.
    if (::mkdir(QFile::encodeName(strFolder).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return QFileInfo(strFolder).isDir();
}
