// Runs every fuzz target on its generated seeds and on a fixed set of mutations of them, so that
// builds without libFuzzer (gcc, the sanitizer build in CI) exercise the same entry points.
// With OSTRANA_FUZZ_SEEDS set, the seeds are also written there as a corpus for libFuzzer.
#include "FuzzTargets.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <random>

namespace {

using Target = void (*)(const uint8_t*, size_t);

std::vector<uint8_t> Mutate(const std::vector<std::vector<uint8_t>>& seeds, std::mt19937& rng)
{
    std::vector<uint8_t> v = seeds[rng() % seeds.size()];
    const int steps = 1 + int(rng() % 8);
    for (int s = 0; s < steps; ++s) {
        switch (rng() % 6) {
        case 0: // flip bits
            if (!v.empty())
                v[rng() % v.size()] ^= uint8_t(1u << (rng() % 8));
            break;
        case 1: // random byte
            if (!v.empty())
                v[rng() % v.size()] = uint8_t(rng());
            break;
        case 2: // truncate
            if (!v.empty())
                v.resize(rng() % v.size());
            break;
        case 3: { // insert random bytes
            const size_t at = v.empty() ? 0 : rng() % v.size();
            std::vector<uint8_t> ins(1 + rng() % 16);
            for (auto& b : ins)
                b = uint8_t(rng());
            v.insert(v.begin() + long(at), ins.begin(), ins.end());
            break;
        }
        case 4: // interesting values
            if (v.size() >= 4) {
                static const uint32_t values[] = {0, 1, 0xFF, 0x7FFFFFFF, 0xFFFFFFFF, 0x1000, 0x1003, 0x10000};
                const uint32_t x = values[rng() % 8];
                const size_t at = rng() % (v.size() - 3);
                for (int k = 0; k < 4; ++k)
                    v[at + size_t(k)] = uint8_t(x >> (8 * k));
            }
            break;
        default: { // splice with another seed
            const auto& o = seeds[rng() % seeds.size()];
            if (!o.empty() && !v.empty())
                v.insert(v.begin() + long(rng() % v.size()), o.begin() + long(rng() % o.size()), o.end());
            break;
        }
        }
    }
    return v;
}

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
        const std::vector<std::vector<uint8_t>> seeds =
            target == 0 ? OwnContainerSeeds() : target == 1 ? DescriptorSeeds() : target == 2 ? SdpSeeds() : RtpSeeds();
        QVERIFY(!seeds.empty());
        const QString corpus = qEnvironmentVariable("OSTRANA_FUZZ_SEEDS");
        if (!corpus.isEmpty()) {
            const QString dir = QDir(corpus).filePath(names[target]);
            QVERIFY(QDir().mkpath(dir));
            for (size_t i = 0; i < seeds.size(); ++i) {
                QFile f(QDir(dir).filePath(QString("seed-%1").arg(i)));
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write(reinterpret_cast<const char*>(seeds[i].data()), qint64(seeds[i].size()));
            }
        }
        for (const auto& s : seeds)
            targets[target](s.data(), s.size());
        std::mt19937 rng(1234 + unsigned(target));
        for (int i = 0; i < 20000; ++i) {
            const std::vector<uint8_t> input = Mutate(seeds, rng);
            targets[target](input.data(), input.size());
        }
    }
};

QTEST_GUILESS_MAIN(TestFuzzReplay)
#include "tst_fuzz_replay.moc"
