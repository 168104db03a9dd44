#pragma once
// Moves of the recorded-file reader made on a client's thread (a position set, or a
// seek while the port does not play), as normal play learns of them: the stamps of the
// frames on either side of such a jump say nothing of the time between them, so the
// frame read after it takes a plain frame's interval. So does the first frame after
// Tavlo_MP4Play_Play starts a run, whose stamp follows nothing.
//
// Normal play samples the count of finished moves before it reads a frame. A frame is
// taken as read after a move when a move is under way as it looks, or when one has
// ended since the sample taken before the previous frame it looked at: whichever thread
// gets there first, the first frame read behind a move takes it (the frame before it may
// too), also when a whole move falls between a read and the look that follows it.

#include <atomic>
#include <cstdint>

namespace tavlo {

class ReaderMoves {
public:
    // Client threads, around the seek.
    void Begin() { m_nUnderWay.fetch_add(1); }
    void End()
    {
        m_nEnded.fetch_add(1);
        m_nUnderWay.fetch_sub(1);
    }

    // A new run of the play thread: its first frame is taken as read after a move.
    void Restart() { m_bRestarted.store(1); }

    // Normal play, before it reads a frame.
    uint32_t Sample() const { return m_nEnded.load(); }

    // Normal play, for each frame it paces, given the sample taken before its read: true
    // when the frame may have been read after a move.
    bool TakeForFrame(uint32_t sampledBeforeRead)
    {
        const bool restarted = m_bRestarted.exchange(0) != 0;
        const bool underWay = m_nUnderWay.load() != 0;
        const bool ended = m_nEnded.load() != m_nSeen.exchange(sampledBeforeRead);
        return restarted || underWay || ended;
    }

private:
    std::atomic<int32_t> m_nUnderWay{0};
    std::atomic<uint32_t> m_nEnded{0};
    std::atomic<uint32_t> m_nSeen{0}; // the play thread's: the previous frame's sample
    std::atomic<int32_t> m_bRestarted{0};
};

// One move of the reader, for the length of a scope.
class ReaderMove {
public:
    explicit ReaderMove(ReaderMoves& moves) : m_moves(moves) { m_moves.Begin(); }
    ~ReaderMove() { m_moves.End(); }
    ReaderMove(const ReaderMove&) = delete;
    ReaderMove& operator=(const ReaderMove&) = delete;

private:
    ReaderMoves& m_moves;
};

} // namespace tavlo
