// Runs the gst-rtsp-server fixture program (trc_rtsp_fixture) for one test on 127.0.0.1.
// Shared by every suite that needs a real RTSP peer.
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <csignal>
#include <sys/types.h>

class RtspFixtureProcess {
public:
    ~RtspFixtureProcess() { stop(); }

    // Starts the fixture with a launch line and further arguments; true once it listens.
    bool start(const QString& launch, const QStringList& extra = {})
    {
        const QString bin = qEnvironmentVariable("OSTRANA_BIN_DIR", QCoreApplication::applicationDirPath());
        m_proc.setProgram(bin + "/trc_rtsp_fixture");
        m_proc.setArguments(QStringList{"--launch", launch} + extra);
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start();
        if (!m_proc.waitForStarted(5000))
            return false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            if (m_proc.canReadLine() || m_proc.waitForReadyRead(200)) {
                const QByteArray line = m_proc.readLine().trimmed();
                if (line.startsWith("PORT ")) {
                    m_nPort = line.mid(5).toInt();
                    m_nPid = m_proc.processId();
                    return m_nPort > 0;
                }
            }
            if (m_proc.state() != QProcess::Running)
                return false;
        }
        return false;
    }

    void stop()
    {
        m_nPid = 0;
        if (m_proc.state() == QProcess::NotRunning)
            return;
        m_proc.closeWriteChannel(); // the fixture quits when stdin closes
        if (!m_proc.waitForFinished(3000)) {
            m_proc.kill();
            m_proc.waitForFinished(3000);
        }
    }

    // Closes every client connection the server has, as a camera dropping its viewers does; false when
    // the command cannot be handed over.
    bool dropClients()
    {
        return m_proc.state() == QProcess::Running && m_proc.write("drop\n") == 5 && m_proc.waitForBytesWritten(3000);
    }

    // Stops the server where it is, or lets it go on: a camera whose machine is too busy to run it for
    // a while, and then sends what it could not. False when there is no server to signal. Any thread,
    // while the server runs.
    bool hold(bool bHold) const { return m_nPid > 0 && ::kill(pid_t(m_nPid), bHold ? SIGSTOP : SIGCONT) == 0; }

    // The server vanishes without a word, as a camera losing power does.
    void kill()
    {
        m_nPid = 0;
        m_proc.kill();
        m_proc.waitForFinished(3000);
    }

    int port() const { return m_nPort; }

private:
    QProcess m_proc;
    int m_nPort = 0;
    qint64 m_nPid = 0; // set by start(), before any other thread may hold the server
};
