#pragma once
// Moves of the recorded-file reader made on a client's thread (a position set, or a
// seek while the port does not play), as normal play learns of them: the stamps of the
// frames on either side of such a jump say nothing of the time between them, so the
// frame read after it takes a plain frame's interval.
//
// A move counts from before its seek to after it, so that a frame read while the seek
// is under way, or just behind it, is taken as read after a move, whichever thread
// gets there first.

#include <atomic>
#include <cstdint>

namespace tavlo {

class ReaderMoves {
public:
    // Client threads, around the seek.
    void Begin() { m_nUnderWay.fetch_add(1); }
    void End()
    {
        m_bMoved.store(1);
        m_nUnderWay.fetch_sub(1);
    }

    // Normal play, for each frame it paces: true when the frame may have been read after
    // a move; a finished move is then taken.
    bool TakeForFrame()
    {
        const bool underWay = m_nUnderWay.load() != 0;
        const bool moved = m_bMoved.exchange(0) != 0;
        return underWay || moved;
    }

private:
    std::atomic<int32_t> m_nUnderWay{0};
    std::atomic<int32_t> m_bMoved{0};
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
