#pragma once
// The exact account of the counted stream port: every frame handed in is queued,
// refused or ignored as the input's result says; every queued frame is either seen
// at the decode callback, in the order queued, or dropped by a rule the feeder knows
// in advance (a payload above 1 MiB, a non-key frame that does not follow, a non-key
// frame at speed 3 or above). Anything else is a frame lost or one that came from
// nowhere.

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace tavlo::chaos {

// Why the play thread gives a queued frame no picture, or that it gives one.
enum class Fate { Decoded, DroppedOversize, DroppedSkipped, DroppedSpeed };

// What the play thread decides for each queued frame, as the feeder predicts it: the
// interval rule's "follows" (frame number one above the last frame that passed, same
// size), the speed rule and the taker's size limit.
class FateModel {
public:
    // A new play thread: nothing has passed yet.
    void Restart() { m_havePassed = false; }
    Fate Next(uint32_t frameNum, bool key, uint32_t payloadBytes, int32_t speed);

private:
    bool m_havePassed = false;
    uint32_t m_lastNum = 0;
};

class FrameLedger {
public:
    struct Counts {
        uint64_t queued = 0;
        uint64_t decoded = 0;
        uint64_t droppedOversize = 0;
        uint64_t droppedSkipped = 0;
        uint64_t droppedSpeed = 0;
        uint64_t lost = 0;
        uint64_t unexpected = 0;
    };

    // The feeder, in the order its frames are queued, before it hands each in (the
    // picture may come before the input returns); Refused takes back the last one.
    void Queued(uint32_t stamp, Fate fate);
    void Refused(uint32_t stamp, Fate fate);
    // The decode callback: the stamp of the picture handed over. Empty, or what was
    // wrong with it.
    std::string Decoded(uint32_t stamp);
    // Pictures still awaited.
    size_t Awaited() const;
    // Gives up on the pictures still awaited: they count as lost. What was lost.
    std::string GiveUp();
    Counts Totals() const;

private:
    mutable std::mutex m_mutex;
    std::deque<uint32_t> m_awaited;
    Counts m_counts;
};

} // namespace tavlo::chaos
