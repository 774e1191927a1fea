// Runs the probe's fuzz targets on their generated seeds and on a fixed set of mutations of them,
// so that builds without libFuzzer (gcc, the sanitizer build in CI) exercise the same entry points.
// With OSTRANA_FUZZ_SEEDS set, the seeds are also written there as a corpus for libFuzzer.
#include "../../mediakit/fuzz/FuzzReplay.h"
#include "ProbeFuzzTargets.h"

#include <QtTest>

namespace {

using Target = void (*)(const uint8_t*, size_t);

} // namespace

class TestProbeFuzzReplay : public QObject {
    Q_OBJECT

private slots:
    void replay_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("mutations");
        QTest::newRow("buffer probe") << 0 << 20000;
        QTest::newRow("file probe") << 1 << 3000; // a file per input
        QTest::newRow("sdp and parameter sets") << 2 << 20000;
    }

    void replay()
    {
        QFETCH(int, target);
        QFETCH(int, mutations);
        static const Target targets[] = {FuzzProbeBuffer, FuzzProbeFile, FuzzSdpParamSets};
        static const char* names[] = {"probe_buffer", "probe_file", "probe_sdp"};
        const std::vector<std::vector<uint8_t>> seeds = target == 0 ? ProbeBufferSeeds()
            : target == 1                                           ? ProbeFileSeeds()
                                                                    : SdpParamSetSeeds();
        QVERIFY(!seeds.empty());
        QVERIFY(ReplaySeeds(targets[target], seeds, names[target], mutations, 4321 + unsigned(target)));
    }
};

QTEST_GUILESS_MAIN(TestProbeFuzzReplay)
#include "tst_probe_fuzz_replay.moc"
