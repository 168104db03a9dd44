#pragma once
// How a port's frames are read and paced: the client's setting, kept across files and
// streams. OpenFile sets File; SetStreamOpenMode stores any value. Any value but File
// reads the stream queues; any but RealTime is paced by the stamps; the speed scales
// the intervals of File, Stamped and RealTime only.

#include <cstdint>

namespace tavlo {

enum class OpenMode : int32_t {
    None = -1,    // nothing chosen
    File = 0,     // recorded file
    Stamped = 1,  // stream paced by its stamps
    RealTime = 2, // stream paced by its queue
};

} // namespace tavlo
