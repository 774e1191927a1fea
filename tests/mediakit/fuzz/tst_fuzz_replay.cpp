// Runs every fuzz target on its generated seeds and on a fixed set of mutations of them, so that
// builds without libFuzzer (gcc, the sanitizer build in CI) exercise the same entry points.
// With OSTRANA_FUZZ_SEEDS set, the seeds are also written there as a corpus for libFuzzer.
#include "FuzzReplay.h"
#include "FuzzTargets.h"

#include <QtTest>

namespace {

using Target = void (*)(const uint8_t*, size_t);

} // namespace

class TestFuzzReplay : public QObject {
    Q_OBJECT

private slots:
    void replay_data()
    {
        QTest::addColumn<int>("target");
        QTest::newRow("own container") << 0;
        QTest::newRow("descriptors") << 1;
        QTest::newRow("sdp") << 2;
        QTest::newRow("rtp") << 3;
    }

    void replay()
    {
        QFETCH(int, target);
        static const Target targets[] = {FuzzOwnContainer, FuzzDescriptors, FuzzSdp, FuzzRtp};
        static const char* names[] = {"own", "descriptors", "sdp", "rtp"};
        const std::vector<std::vector<uint8_t>> seeds = target == 0 ? OwnContainerSeeds()
            : target == 1                                           ? DescriptorSeeds()
            : target == 2                                           ? SdpSeeds()
                                                                    : RtpSeeds();
        QVERIFY(!seeds.empty());
        QVERIFY(ReplaySeeds(targets[target], seeds, names[target], 20000, 1234 + unsigned(target)));
    }
};

QTEST_GUILESS_MAIN(TestFuzzReplay)
#include "tst_fuzz_replay.moc"
