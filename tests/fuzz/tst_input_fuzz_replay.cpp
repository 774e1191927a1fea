// Runs every input fuzz target on its generated seeds and on a fixed set of mutations of them, so
// that builds without libFuzzer (gcc, the sanitizer build in CI) exercise the same entry points.
// With OSTRANA_FUZZ_SEEDS set, the seeds are also written there as a corpus for libFuzzer.
#include "FuzzReplay.h"
#include "InputFuzzTargets.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

using Target = void (*)(const uint8_t*, size_t);

std::string MkRecording()
{
    return QDir(qEnvironmentVariable("OSTRANA_BIN_DIR")).filePath("mkrecording").toStdString();
}

} // namespace

class TestInputFuzzReplay : public QObject {
    Q_OBJECT

    QTemporaryDir m_work;
    std::vector<std::vector<uint8_t>> m_recordingSeeds;

    // The recording time and the clip input start from the same recordings: each is written once
    // (a sanitizer build of mkrecording takes a good part of a second to start).
    const std::vector<std::vector<uint8_t>>& RecordingSeeds()
    {
        if (m_recordingSeeds.empty())
            m_recordingSeeds = ::RecordingSeeds(MkRecording(), m_work.path().toStdString());
        return m_recordingSeeds;
    }

private slots:
    void initTestCase() { QVERIFY(m_work.isValid()); }

    void replay_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("mutations");
        // The file targets open each input with libavformat: fewer rounds keep the suite short.
        QTest::newRow("stream address") << 0 << 20000;
        QTest::newRow("container transform") << 4 << 300;
        QTest::newRow("HLS request") << 5 << 300;
        QTest::newRow("recording time") << 1 << 600;
        QTest::newRow("clip input") << 2 << 600;
        QTest::newRow("player config") << 3 << 3000;
    }

    void replay()
    {
        QFETCH(int, target);
        QFETCH(int, mutations);
        static const Target targets[] = {FuzzStreamAddress, FuzzRecordingTime, FuzzClipInput,
                                         FuzzPlayerConfig,  FuzzRemuxaInput,   FuzzHlsRequest};
        static const char* names[] = {"stream_address", "recording_time", "clip_input",
                                      "player_config",  "remuxa",         "hls_request"};
        std::vector<std::vector<uint8_t>> seeds;
        if (target == 0)
            seeds = StreamAddressSeeds();
        else if (target == 3)
            seeds = PlayerConfigSeeds();
        else if (target == 5)
            seeds = HlsRequestSeeds();
        else if (target == 4)
            seeds = RemuxaSeeds(MkRecording(), m_work.path().toStdString());
        else
            seeds = RecordingSeeds();
        // Every container the seeds are meant to cover was written.
        QVERIFY2(target == 0 || target == 3 || target == 5 || seeds.size() == (target == 4 ? 6u : 8u),
                 "mkrecording did not write every seed");
        QVERIFY(!seeds.empty());
        QVERIFY(ReplaySeeds(targets[target], seeds, names[target], mutations, 4321 + unsigned(target)));
    }
};

QTEST_GUILESS_MAIN(TestInputFuzzReplay)
#include "tst_input_fuzz_replay.moc"
