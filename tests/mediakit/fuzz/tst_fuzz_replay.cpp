// Runs every fuzz target on its generated seeds and on a fixed set of mutations of them, so that
// builds without libFuzzer (gcc, the sanitizer build in CI) exercise the same entry points.
// With OSTRANA_FUZZ_SEEDS set, the seeds are also written there as a corpus for libFuzzer.
#include "FuzzReplay.h"
#include "FuzzTargets.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

using Target = void (*)(const uint8_t*, size_t);

} // namespace

class TestFuzzReplay : public QObject {
    Q_OBJECT

    QTemporaryDir m_work;

private slots:
    void initTestCase() { QVERIFY(m_work.isValid()); }

    void replay_data()
    {
        QTest::addColumn<int>("target");
        QTest::newRow("own container") << 0;
        QTest::newRow("descriptors") << 1;
        QTest::newRow("sdp") << 2;
        QTest::newRow("rtp") << 3;
        QTest::newRow("picture order") << 4;
    }

    void replay()
    {
        QFETCH(int, target);
        static const Target targets[] = {FuzzOwnContainer, FuzzDescriptors, FuzzSdp, FuzzRtp, FuzzPictureOrder};
        static const char* names[] = {"own", "descriptors", "sdp", "rtp", "picture_order"};
        const std::vector<std::vector<uint8_t>> seeds = target == 0 ? OwnContainerSeeds()
            : target == 1                                           ? DescriptorSeeds()
            : target == 2                                           ? SdpSeeds()
            : target == 3                                           ? RtpSeeds()
                                                                    : PictureOrderSeeds(m_work.path().toStdString());
        // Every codec and container the picture order's seeds are meant to cover was written.
        QVERIFY2(target != 4 || seeds.size() == 10, "ffmpeg did not write every seed");
        QVERIFY(!seeds.empty());
        QVERIFY(ReplaySeeds(targets[target], seeds, names[target], 20000, 1234 + unsigned(target)));
    }
};

QTEST_GUILESS_MAIN(TestFuzzReplay)
#include "tst_fuzz_replay.moc"
