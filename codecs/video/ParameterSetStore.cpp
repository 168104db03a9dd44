#include "ParameterSetStore.h"

#include "ParameterSets.h"

namespace tavlo::codec {

void ParameterSetStore::Keep(StreamCodec codec, const uint8_t* data, size_t size)
{
    ForEachNalUnit(data, size, [&](const uint8_t* nal, size_t n) {
        uint32_t key = 0;
        if (ParameterSetKey(codec, nal, n, key))
            m_sets[key].assign(nal, nal + n);
    });
}

std::vector<uint8_t> ParameterSetStore::Payload() const
{
    // Keys order by unit type, then id: H.264 7 (SPS) before 8 (PPS), H.265 32
    // (VPS), 33 (SPS), 34 (PPS).
    std::vector<uint8_t> out;
    for (const auto& [key, unit] : m_sets) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

} // namespace tavlo::codec
