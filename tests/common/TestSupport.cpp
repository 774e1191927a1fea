/*
 * Shared test helpers: polling a condition while Qt events run, and running ffmpeg and the
 * recording tool as child processes under one long timeout. Also tells which language Qt's own
 * dialog texts are in.
 */
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

namespace {

// Encoding a few seconds of pictures takes well under this, even on a loaded sanitizer build.
constexpr int FIXTURE_PROGRAM_TIMEOUT_MS = 600000;

} // namespace

bool waitFor(const std::function<bool()>& cond, int nTimeoutMs)
{
    QElapsedTimer t;
    t.start();
    // The condition is checked before any wait, so one already true returns at once. The timeout
    // is only checked after a failed check.
    while (!cond()) {
        if (t.elapsed() > nTimeoutMs)
            return false;
        // Events run for up to 5 ms per round so queued signals and timers can make the condition
        // true; the 2 ms sleep keeps the loop from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

bool RunFfmpeg(const QStringList& args, QByteArray* pOut, const QString& strStdoutFile)
{
    QProcess p;
    if (!strStdoutFile.isEmpty())
        p.setStandardOutputFile(strStdoutFile);
    // -nostdin keeps ffmpeg from waiting on input, -y overwrites existing outputs, and -v error
    // limits stderr to the failure text logged below.
    p.start(QStringLiteral("/usr/bin/ffmpeg"), QStringList{"-v", "error", "-nostdin", "-y"} + args);
    // A timeout, a crash or a nonzero exit all count as failure.
    if (!p.waitForFinished(FIXTURE_PROGRAM_TIMEOUT_MS) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning() << "ffmpeg failed" << args << p.readAllStandardError();
        return false;
    }
    // When stdout went to strStdoutFile, *pOut gets nothing, since nothing passes through the
    // pipe.
    if (pOut)
        *pOut = p.readAllStandardOutput();
    return true;
}

QString RecordingToolPath()
{
    // OSTRANA_BIN_DIR overrides the directory; without it, the tool is looked up beside the test
    // binary.
    return QDir(qEnvironmentVariable("OSTRANA_BIN_DIR", QCoreApplication::applicationDirPath()))
        .filePath(QStringLiteral("mkrecording"));
}

bool MakeWithTool(const QString& strPath, const QStringList& options, QString* pstrError)
{
    const QString strTool = RecordingToolPath();
    QProcess p;
    // libx265 keeps encoder buffers past its close: not ours to report when LeakSanitizer is on.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LSAN_OPTIONS"),
               QStringLiteral("suppressions=") + qEnvironmentVariable("OSTRANA_SOURCE_DIR")
                   + QStringLiteral("/tests/common/lsan-x265.supp"));
    p.setProcessEnvironment(env);
    // The output path always comes last, after --quiet and the caller's options.
    p.start(strTool, QStringList{"--quiet"} + options + QStringList{strPath});
    if (p.waitForFinished(FIXTURE_PROGRAM_TIMEOUT_MS) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    const QString strError = strTool + ": " + QString::fromLocal8Bit(p.readAllStandardError());
    // The error goes to the caller when asked for, otherwise to the log, never both.
    if (pstrError)
        *pstrError = strError;
    else
        qWarning() << "mkrecording failed" << options << strError;
    return false;
}

int QtOwnTextsLanguage()
{
    // Any character in U+4E00–U+9FFF in the translated text gives 1. Untranslated English text,
    // like every other text, gives 2.
    const QString strText = QCoreApplication::translate("QFileDialog", "Look in:");
    for (const QChar c : strText)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return 1;
    return 2;
}
