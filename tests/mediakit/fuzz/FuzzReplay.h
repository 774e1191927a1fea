// The replay of fuzz targets in builds without libFuzzer: the seeds and a fixed set of mutations of
// them (bit flips, random bytes, cuts, insertions, interesting 32-bit values, splices of two seeds),
// and the seeds written out as the corpus libFuzzer starts from.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <random>
#include <vector>

inline std::vector<uint8_t> Mutate(const std::vector<std::vector<uint8_t>>& seeds, std::mt19937& rng)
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

// With OSTRANA_FUZZ_SEEDS set, writes the seeds into <that folder>/<name> as a corpus; then runs the
// target on every seed and on the given number of mutations. False when the corpus cannot be written.
inline bool ReplaySeeds(void (*target)(const uint8_t*, size_t), const std::vector<std::vector<uint8_t>>& seeds,
                        const char* name, int mutations, unsigned rngSeed)
{
    const QString corpus = qEnvironmentVariable("OSTRANA_FUZZ_SEEDS");
    if (!corpus.isEmpty()) {
        const QString dir = QDir(corpus).filePath(name);
        if (!QDir().mkpath(dir))
            return false;
        for (size_t i = 0; i < seeds.size(); ++i) {
            QFile f(QDir(dir).filePath(QString("seed-%1").arg(i)));
            if (!f.open(QIODevice::WriteOnly))
                return false;
            f.write(reinterpret_cast<const char*>(seeds[i].data()), qint64(seeds[i].size()));
        }
    }
    for (const auto& s : seeds)
        target(s.data(), s.size());
    std::mt19937 rng(rngSeed);
    for (int i = 0; i < mutations; ++i) {
        const std::vector<uint8_t> input = Mutate(seeds, rng);
        target(input.data(), input.size());
    }
    return true;
}
