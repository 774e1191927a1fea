// Helpers shared by the playback library's suites: waiting without fixed sleeps, the ffmpeg
// command and its framemd5 oracle, checksums of the pictures handed to callbacks, and keys.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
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
inline QStringList md5OfFrameMd5(const QByteArray& out)
{
    QStringList md5;
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        md5 << QString::fromLatin1(line.split(',').last().trimmed());
    }
    return md5;
}

inline QStringList frameMd5(const QString& path)
{
    QByteArray out;
    if (!runFfmpeg(
            {"-i", path, "-map", "0:v:0", "-fps_mode", "passthrough", "-pix_fmt", "yuv420p", "-f", "framemd5", "-"},
            &out))
        return {};
    return md5OfFrameMd5(out);
}

// frameMd5 of several recordings from one ffmpeg run: starting the program costs more than decoding a
// small recording. Empty lists when it fails.
inline QList<QStringList> frameMd5s(const QStringList& paths)
{
    QTemporaryDir dir;
    QStringList args;
    for (const QString& path : paths)
        args << "-i" << path;
    for (int i = 0; i < paths.size(); ++i)
        args << "-map" << QStringLiteral("%1:v:0").arg(i) << "-fps_mode"
             << "passthrough"
             << "-pix_fmt"
             << "yuv420p"
             << "-f"
             << "framemd5" << dir.filePath(QString::number(i));
    QList<QStringList> md5s;
    const bool bOk = dir.isValid() && runFfmpeg(args);
    for (int i = 0; i < paths.size(); ++i) {
        QFile f(dir.filePath(QString::number(i)));
        md5s << (bOk && f.open(QIODevice::ReadOnly) ? md5OfFrameMd5(f.readAll()) : QStringList());
    }
    return md5s;
}

// The time of every picture of the first video stream as the container stamps its packets, in
// showing order: ms from the first picture. For a raw stream, whose pictures carry no stamps, the times
// libavformat makes up for its packets.
inline QList<qint64> packetTimesMs(const QString& path)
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

// The time of every picture of the first video stream as its own stamp gives it, in showing order: ms
// from the first picture. A stamp earlier than the picture's before it (a muxer's bump by a tick, a
// clock set back) leaves the time where it was. (ffmpeg's decode does not keep the stamps: where they
// repeat it falls back to the decode stamps. ffprobe reports each picture's own.)
inline QList<qint64> frameTimesMs(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/ffprobe"),
            {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=time_base:frame=pts", "-of", "csv=p=0",
             path});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    double dTimeBase = 0;
    QList<qint64> pts;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QByteArray field = line.split(',').first().trimmed();
        if (field == "N/A") {
            return packetTimesMs(path);
        } else if (field.contains('/')) {
            const QList<QByteArray> tb = field.split('/');
            dTimeBase = tb[1].toDouble() > 0 ? tb[0].toDouble() / tb[1].toDouble() : 0;
        } else if (!field.isEmpty()) {
            const qint64 n = field.toLongLong();
            pts << (pts.isEmpty() ? n : std::max(n, pts.last()));
        }
    }
    QList<qint64> ms;
    for (qint64 n : pts)
        ms << qRound64((n - pts.first()) * dTimeBase * 1000.0);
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
