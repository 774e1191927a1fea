// The fixed mutations the replay tests apply to fuzz seeds, so that builds without libFuzzer
// exercise the fuzz entry points beyond their seeds: bit flips, random bytes, cuts, insertions,
// interesting 32-bit values and splices of two seeds.
#pragma once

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
