/*
 * Starts programs and hands paths and URLs to the desktop through Qt, and asks a file manager on
 * the session bus to show a file in its folder. ShellUrlFromText decides whether text is a URL or
 * a local path, and ShellOpen passes its result to QDesktopServices. ShellShowInFolder asks the
 * FileManager1 service to select the file. When there is no bus, no such service or the call
 * fails, it falls back to ShellOpen on the file's folder.
 */
#include "WinShell.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

bool ShellStartProgram(const QString& strProgram, const QStringList& lstArgs)
{
    if (strProgram.isEmpty()) {
        return false;
    }
    // startDetached does not wait for the program; false here means it could not be started at
    // all.
    if (!QProcess::startDetached(strProgram, lstArgs)) {
        qWarning() << "ShellStartProgram() QProcess::startDetached Fail" << strProgram;
        return false;
    }
    return true;
}

QUrl ShellUrlFromText(const QString& strPathOrUrl)
{
    // Static, so the pattern is compiled once. It needs a letter, then letters, digits, '+', '.'
    // or '-', then "://"; "C:/x", "mailto:x" or "a.txt" fall through to the file branch.
    static const QRegularExpression s_reScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (s_reScheme.match(strPathOrUrl).hasMatch()) {
        return QUrl(strPathOrUrl);
    }
    // Empty text gives an invalid URL, which ShellOpen refuses.
    if (strPathOrUrl.isEmpty()) {
        return QUrl();
    }
    // Relative paths are resolved against the current working directory, e.g. "clip.mp4" run from
    // /tmp becomes a file URL for /tmp/clip.mp4.
    return QUrl::fromLocalFile(QFileInfo(strPathOrUrl).absoluteFilePath());
}

bool ShellOpen(const QString& strPathOrUrl)
{
    const QUrl url = ShellUrlFromText(strPathOrUrl);
    if (!url.isValid()) {
        return false;
    }
    if (!QDesktopServices::openUrl(url)) {
        qWarning() << "ShellOpen() QDesktopServices::openUrl Fail" << url;
        return false;
    }
    return true;
}

bool ShellShowInFolder(const QString& strFilePath)
{
    const QFileInfo fileInfo(strFilePath);
    if (strFilePath.isEmpty() || !fileInfo.exists()) {
        return false;
    }
    const QString strService = QStringLiteral("org.freedesktop.FileManager1");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        // The file manager may be bus-activated, so ask for it even when nobody owns the name yet,
        // but only when the bus knows how to start it.
        QDBusConnectionInterface* pBusInterface = bus.interface();
        // isServiceRegistered only reports a name that is owned right now.
        bool bAvailable = pBusInterface != nullptr && pBusInterface->isServiceRegistered(strService).value();
        if (!bAvailable && pBusInterface != nullptr) {
            QDBusMessage listCall = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames"));
            // Blocks for at most 2 seconds; an error reply or a timeout leaves bAvailable false.
            const QDBusMessage listReply = bus.call(listCall, QDBus::Block, 2000);
            bAvailable = listReply.type() == QDBusMessage::ReplyMessage && !listReply.arguments().isEmpty()
                && listReply.arguments().first().toStringList().contains(strService);
        }
        if (bAvailable) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                strService, QStringLiteral("/org/freedesktop/FileManager1"), strService, QStringLiteral("ShowItems"));
            // ShowItems takes a list of file URIs and a startup id, here left empty.
            call << QStringList(QUrl::fromLocalFile(fileInfo.absoluteFilePath()).toString()) << QString();
            // Waits up to 5 seconds, which also covers the bus starting the file manager first.
            const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
            if (reply.type() == QDBusMessage::ReplyMessage) {
                return true;
            }
            qWarning() << "ShellShowInFolder() ShowItems Fail" << reply.errorName() << reply.errorMessage();
        }
    }
    // Opens the parent folder without selecting the file.
    return ShellOpen(fileInfo.absolutePath());
}
