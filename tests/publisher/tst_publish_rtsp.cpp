// A generated recording published over RTSP and HLS by the local-file task and read by real
// clients on 127.0.0.1; the task's states through its life.
#include "PublishFixtures.h"
#include "ServerConfig.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestPublishLocalFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void rtspPlaysRecording();
    void stopFreesMount();

private:
    std::unique_ptr<CThreadLocalFile> StartTask(const QString& strPath, int nProtocol, const QString& strStream);
    QTemporaryDir m_dir;
    QString m_strRecording;
};

void TestPublishLocalFile::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(PickServerPorts());
    m_strRecording = m_dir.filePath("cam.ps");
    QVERIFY(MakeWithTool(m_strRecording, {"--container", "header+ps", "--size", "320x240", "--duration", "8"}));
}

void TestPublishLocalFile::cleanupTestCase()
{
    QVERIFY(StopRtspServer());
    QVERIFY(StopHlsServer());
}

std::unique_ptr<CThreadLocalFile> TestPublishLocalFile::StartTask(const QString& strPath, int nProtocol,
                                                                  const QString& strStream)
{
    auto pThread = std::make_unique<CThreadLocalFile>();
    if (!pThread->SetTaskAndStart("task", strPath, strStream, nProtocol, NewTaskId()))
        return nullptr;
    return pThread;
}

void TestPublishLocalFile::rtspPlaysRecording()
{
    const QString strStream = CreateRandomStreamName();
    auto pThread = StartTask(m_strRecording, PROTOCOL_RTSP, strStream);
    QVERIFY(pThread);
    TaskProbe probe(pThread.get());
    QVERIFY(waitFor([&] { return probe.Has(PUBLISH_SUCCEEDED) || probe.Has(PUBLISH_FAILED); }));
    QVERIFY(!probe.Has(PUBLISH_FAILED));
    QVERIFY(waitFor([&] { return pThread->Publisher()->IsPublished(); }));
    const QString strUrl = pThread->Publisher()->PublishName();
    QVERIFY2(strUrl.endsWith("/vod/" + strStream), qPrintable(strUrl));

    const QString strLocal = LoopbackUrl(strUrl);
    QCOMPARE(ProbeVideo(strLocal), QStringLiteral("h264,320,240"));

    // Five seconds recorded while the file loops under the publisher: every frame decodes.
    const QString strOut = m_dir.filePath("rec.mkv");
    QVERIFY(RecordUrl(strLocal, 5, strOut));
    const int nFrames = DecodedFrames(strOut);
    QVERIFY2(nFrames >= 100, qPrintable(QString::number(nFrames)));

    QVERIFY(pThread->StopTask(pThread->TaskId(), true));
    QVERIFY(waitFor([&] { return probe.Has(PUBLISH_STOPPED); }));
    QVERIFY(pThread->wait(10000));
}

void TestPublishLocalFile::stopFreesMount()
{
    const QString strStream = CreateRandomStreamName();
    auto pThread = StartTask(m_strRecording, PROTOCOL_RTSP, strStream);
    QVERIFY(pThread);
    QVERIFY(waitFor([&] { return pThread->Publisher()->IsPublished(); }));
    const QString strLocal = LoopbackUrl(pThread->Publisher()->PublishName());
    QVERIFY(!ProbeVideo(strLocal).isEmpty());
    QVERIFY(pThread->StopTask(pThread->TaskId(), true));
    QVERIFY(pThread->wait(10000));
    QVERIFY(!pThread->Publisher()->IsPublished());
    QVERIFY(ProbeVideo(strLocal, 15000).isEmpty());

    // The same name can be published again at once.
    auto pAgain = StartTask(m_strRecording, PROTOCOL_RTSP, strStream);
    QVERIFY(pAgain);
    QVERIFY(waitFor([&] { return pAgain->Publisher()->IsPublished(); }));
    QCOMPARE(ProbeVideo(strLocal), QStringLiteral("h264,320,240"));
}

QTEST_GUILESS_MAIN(TestPublishLocalFile)
#include "tst_publish_rtsp.moc"
