// Helpers shared by the playback library's suites: waiting without fixed sleeps, the ffmpeg
// command and its framemd5 oracle, checksums of the pictures handed to callbacks, and keys.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <functional>

#include "Vidarun.h"

namespace vidrtest {

// Polls cond while the event loop runs; false when ms passed first.
inline bool waitFor(const std::function<bool()>& cond, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

// Runs the ffmpeg command; its standard output into *out or into the file stdoutFile.
inline bool runFfmpeg(const QStringList& args, QByteArray* out = nullptr, const QString& stdoutFile = QString())
{
    QProcess p;
    if (!stdoutFile.isEmpty())
        p.setStandardOutputFile(stdoutFile);
    p.start(QStringLiteral("/usr/bin/ffmpeg"), QStringList{"-v", "error", "-nostdin", "-y"} + args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << "ffmpeg failed" << args << p.readAllStandardError();
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

// Checksums of every picture of the first video stream as ffmpeg decodes it, in showing order.
inline QStringList frameMd5(const QString& path)
{
    QByteArray out;
    if (!runFfmpeg(
            {"-i", path, "-map", "0:v:0", "-fps_mode", "passthrough", "-pix_fmt", "yuv420p", "-f", "framemd5", "-"},
            &out))
        return {};
    QStringList md5;
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        md5 << QString::fromLatin1(line.split(',').last().trimmed());
    }
    return md5;
}

// The framemd5 checksum of a picture handed to a callback.
inline QString md5OfYv12(const char* p, int w, int h)
{
    // framemd5 hashes Y, U, V; our pictures carry Y, V, U.
    const int ys = w * h, cs = (w / 2) * (h / 2);
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(p, ys);
    hash.addData(p + ys + cs, cs);
    hash.addData(p + ys, cs);
    return QString::fromLatin1(hash.result().toHex());
}

// Gives the port a key as the player does: the text's first 16 bytes, zero-padded.
inline void setKey(int port, const char* key)
{
    char buf[16] = {};
    std::memcpy(buf, key, std::min<size_t>(16, std::strlen(key)));
    Vidr_SetSecretKey(port, 1, buf, 128);
}

} // namespace vidrtest
