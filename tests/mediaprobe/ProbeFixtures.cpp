/*
 * Makes test recordings by running external tools into a temporary folder, and moves raw bytes in
 * and out of it. Every name goes through Path, so all files land in that folder.
 */
#include "ProbeFixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

// Waits up to two minutes and, on timeout, kills and reaps the process. Otherwise *error receives
// the merged output even on success, and the result is true only for a normal exit with code 0.
bool Run(const QString& program, const QStringList& args, QString* error)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // In the sanitizer build the tools carry the leak checker too, and libx265 does not free its
    // encoder: a leak there is not what these fixtures are for.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString asan = env.value("ASAN_OPTIONS");
    // Existing options are kept, with the leak setting appended after a colon.
    env.insert("ASAN_OPTIONS", (asan.isEmpty() ? QString() : asan + ":") + "detect_leaks=0");
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(120000)) {
        *error = program + " did not finish";
        p.kill();
        p.waitForFinished();
        return false;
    }
    *error = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

bool CProbeFixtures::Recording(const QString& name, const QStringList& args, QString* error)
{
    // Looks for the tool in OSTRANA_BIN_DIR, or else beside the test binary.
    const QString tool =
        QDir(qEnvironmentVariable("OSTRANA_BIN_DIR", QCoreApplication::applicationDirPath())).filePath("mkrecording");
    return Run(tool, args + QStringList{"--quiet", "--no-mtime", Path(name)}, error);
}

bool CProbeFixtures::Ffmpeg(const QString& name, const QStringList& args, QString* error)
{
    return Run("ffmpeg",
               QStringList{"-hide_banner", "-nostdin", "-loglevel", "error", "-y"} + args + QStringList{Path(name)},
               error);
}

bool CProbeFixtures::Write(const QString& name, const std::vector<uint8_t>& data)
{
    QFile f(Path(name));
    // True only when the whole buffer was written.
    return f.open(QIODevice::WriteOnly)
        && f.write(reinterpret_cast<const char*>(data.data()), qint64(data.size())) == qint64(data.size());
}

std::vector<uint8_t> CProbeFixtures::Read(const QString& name) const
{
    QFile f(Path(name));
    // A file that cannot be opened reads as empty, just like an empty file.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    return std::vector<uint8_t>(b.begin(), b.end());
}
