#pragma once
// The last video, sequence and picture parameter set of every id that a stream
// has carried, so that a decoder made again (after a failure) or opened later
// than the sets came can be given them.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "AnnexB.h"

namespace tavlo::codec {

class ParameterSetStore {
public:
    // Keeps the parameter sets among the payload's NAL units (read as codec
    // units), each in place of the one of the same kind and id kept before.
    void Keep(StreamCodec codec, const uint8_t* data, size_t size);

    // The kept sets as one Annex B payload: video, then sequence, then picture
    // parameter sets, each by id; empty when none are kept.
    std::vector<uint8_t> Payload() const;

    bool Empty() const { return m_sets.empty(); }

private:
    std::map<uint32_t, std::vector<uint8_t>> m_sets; // by ParameterSetKey
};

} // namespace tavlo::codec
