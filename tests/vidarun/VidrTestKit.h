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
#include <QPair>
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

// The time of every picture of the first video stream as its own stamp gives it, in showing order: ms
// from the first picture. A picture without a stamp of its own (a program stream stamps few, a raw
// stream none) takes the time ffmpeg's decoder reckons for it, else the one before it plus a frame at
// the stream's rate (the first: the start). The times are the file's: they fall where a muxer bumped a stamp back by a
// tick or a clock was set back. (ffmpeg's decode does not keep the stamps: where they repeat it falls back to the
// decode stamps. ffprobe reports each picture's own.)
inline QList<qint64> frameTimesMs(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/ffprobe"),
            {"-v", "error", "-select_streams", "v:0", "-show_entries",
             "stream=r_frame_rate,time_base:frame=pts,best_effort_timestamp", "-of", "csv=p=0", path});
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    auto ratio = [](const QByteArray& field) {
        const QList<QByteArray> nd = field.trimmed().split('/');
        return nd.size() == 2 && nd[1].toDouble() > 0 ? nd[0].toDouble() / nd[1].toDouble() : 0.0;
    };
    double dTimeBase = 0, dRate = 0;
    QList<QList<QByteArray>> frames;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(',');
        if (fields.size() >= 2 && fields[0].contains('/') && fields[0] != "N/A") {
            dRate = ratio(fields[0]);
            dTimeBase = ratio(fields[1]);
        } else if (fields.size() >= 2) {
            frames << fields;
        }
    }
    QList<qint64> ticks;
    for (const QList<QByteArray>& fields : frames) {
        bool bOwn = false, bGuess = false;
        const qint64 own = fields[0].trimmed().toLongLong(&bOwn), guess = fields[1].trimmed().toLongLong(&bGuess);
        if (bOwn || bGuess)
            ticks << (bOwn ? own : guess);
        else if (ticks.isEmpty())
            ticks << 0;
        else if (dRate > 0 && dTimeBase > 0)
            ticks << ticks.last() + qRound64(1.0 / dRate / dTimeBase);
        else
            return {};
    }
    QList<qint64> ms;
    for (qint64 n : ticks)
        ms << qRound64((n - ticks.first()) * dTimeBase * 1000.0);
    return ms;
}

// The frames a seek to time t may show, of the pictures' own times ms (frameTimesMs): from the last
// one before the first picture stamped after t, to the last picture stamped at or before t. One frame
// where the stamps rise; where they fall, which frame of the range is the port's own rule.
inline QPair<int, int> framesAtMs(const QList<qint64>& ms, qint64 t)
{
    const int nAfter = int(std::find_if(ms.begin(), ms.end(), [&](qint64 x) { return x > t; }) - ms.begin());
    int nLast = int(ms.size()) - 1;
    while (nLast > 0 && ms[nLast] > t)
        --nLast;
    return {std::max(0, nAfter - 1), std::max(0, nLast)};
}

// The frames a seek from time t (the first picture not before it) may show: from the first picture
// stamped at or after t to the one after the last picture stamped before it, the last frame at most.
inline QPair<int, int> framesFromMs(const QList<qint64>& ms, qint64 t)
{
    const int last = int(ms.size()) - 1;
    const int nFirst = int(std::find_if(ms.begin(), ms.end(), [&](qint64 x) { return x >= t; }) - ms.begin());
    int nBefore = last;
    while (nBefore >= 0 && ms[nBefore] >= t)
        --nBefore;
    return {std::min(nFirst, last), std::min(nBefore + 1, last)};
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
