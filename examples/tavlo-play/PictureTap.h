#pragma once
// The pictures a port shows, taken from its display callback: the last one kept for
// a snapshot on request, snapshots written when the played time reaches the seconds
// asked for, and the picture size and arrival time for the window and the end of a
// stream.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Tavlo_PlaySDK.h"

namespace tavlo_play {

using Clock = std::chrono::steady_clock;

// A snapshot written, or why not.
struct SnapshotNote {
    bool ok = false;
    std::string text;
};

class PictureTap {
public:
    // Snapshots go into the current directory, named after stem. One tap at a time.
    PictureTap(uint32_t port, std::string stem, std::vector<uint32_t> snapshotSeconds);
    ~PictureTap();
    PictureTap(const PictureTap&) = delete;
    PictureTap& operator=(const PictureTap&) = delete;

    // The last picture's size; 0 x 0 before the first.
    void PictureSize(int32_t& width, int32_t& height) const;
    uint64_t PicturesShown() const { return m_shown.load(); }
    Clock::time_point LastPictureAt() const;

    // Writes the picture shown last as STEM-frame-N.bmp.
    SnapshotNote SnapshotNow();
    // The notes of the timed snapshots written since the last call.
    std::vector<SnapshotNote> TakeNotes();
    // The seconds asked for that no picture has reached yet.
    std::vector<uint32_t> Pending() const;

    // The path of a snapshot file name in the current directory, as printed.
    static std::string PathOf(const std::string& name);

private:
    struct Kept {
        int32_t width = 0;
        int32_t height = 0;
        int32_t size = 0; // luma stride x height x 3 / 2, as the callback gives it
        uint32_t frame = 0;
        std::vector<uint8_t> y, u, v;
    };

    static void TAVLO_CALL Display(int32_t port, uint8_t* y, int32_t size, int32_t width,
                                   int32_t height, int32_t type, uint8_t* v, uint8_t* u);
    void OnPicture(uint8_t* y, int32_t size, int32_t width, int32_t height, uint8_t* v,
                   uint8_t* u);
    static SnapshotNote Write(uint8_t* y, int32_t size, int32_t width, int32_t height,
                              uint8_t* v, uint8_t* u, const std::string& name);

    uint32_t m_port;
    std::string m_stem;
    std::atomic<uint64_t> m_shown{0};
    std::atomic<int64_t> m_lastAt{0}; // Clock ticks
    mutable std::mutex m_mutex;
    Kept m_kept;                    // under m_mutex
    std::vector<uint32_t> m_due;    // under m_mutex, ascending
    std::vector<SnapshotNote> m_notes; // under m_mutex
};

} // namespace tavlo_play
