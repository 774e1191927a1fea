// Helpers shared by the playback library's suites: waiting without fixed sleeps, the ffmpeg
// command and its framemd5 oracle, checksums of the pictures handed to callbacks, and keys.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QElapsedTimer>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <functional>

#include "TestSupport.h"
#include "Vidarun.h"

namespace vidrtest {

using ::waitFor;

// Runs the ffmpeg command; its standard output into *out or, for output that must not sit in memory
// (a recording written to a pipe), into the file stdoutFile.
inline bool runFfmpeg(const QStringList& args, QByteArray* out = nullptr, const QString& stdoutFile = QString())
{
    return RunFfmpeg(args, out, stdoutFile);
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

// The time of every picture of the first video stream as the container stamps it, in showing order:
// ms from the first picture. (ffmpeg's decode does not keep the stamps: where they repeat it falls
// back to the decode stamps.)
inline QList<qint64> frameTimesMs(const QString& path)
{
    QByteArray out;
    if (!runFfmpeg({"-i", path, "-map", "0:v:0", "-c", "copy", "-f", "framecrc", "-"}, &out))
        return {};
    double dTimeBase = 0;
    QList<qint64> pts;
    for (const QByteArray& line : out.split('\n')) {
        if (line.startsWith("#tb 0:")) {
            const QList<QByteArray> tb = line.mid(6).trimmed().split('/');
            dTimeBase = tb.size() == 2 && tb[1].toDouble() > 0 ? tb[0].toDouble() / tb[1].toDouble() : 0;
        }
        const QList<QByteArray> fields = line.split(',');
        if (!line.startsWith('#') && fields.size() > 2)
            pts << fields[2].trimmed().toLongLong();
    }
    std::sort(pts.begin(), pts.end());
    QList<qint64> ms;
    for (qint64 p : pts)
        ms << qRound64((p - pts.first()) * dTimeBase * 1000.0);
    return ms;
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
