/*
 * Receives each picture the player shows on one port, keeps a copy of the last one and writes BMP
 * snapshots from it. The player calls Display, which finds the tap through a global pointer and
 * hands over to OnPicture; that stores the picture and writes the timed snapshots that have come
 * due. The main loop collects results through TakeNotes, SnapshotNow and PictureSize. The mutex
 * guards the kept picture, the due seconds and the notes, while the arrival time and the picture
 * count are atomics.
 */
#include "PictureTap.h"

#include <atomic>
#include <filesystem>

namespace tavlo_play {

namespace {

// The display callback has no user value: the one tap is found here.
std::atomic<PictureTap*> g_tap{nullptr};

// The size covers luma plus two quarter-size chroma planes, so two thirds of it is luma. For 352 x
// 288, 152064 * 2 / 3 / 288 = 352. The product is taken in 64 bits because doubling a large size
// would overflow 32.
int32_t LumaStride(int32_t size, int32_t height)
{
    return height > 0 ? int32_t(int64_t(size) * 2 / 3 / height) : 0;
}

} // namespace

PictureTap::PictureTap(uint32_t port, std::string stem, std::vector<uint32_t> snapshotSeconds)
    : m_port(port), m_stem(std::move(stem)), m_due(std::move(snapshotSeconds))
{
    // Stored before the callback is set, so that the first picture already finds its tap; the
    // destructor undoes the two in reverse.
    g_tap.store(this);
    Tavlo_MP4Play_SetDisplayCallBack(m_port, &PictureTap::Display);
}

PictureTap::~PictureTap()
{
    Tavlo_MP4Play_SetDisplayCallBack(m_port, nullptr);
    g_tap.store(nullptr);
}

void PictureTap::PictureSize(int32_t& width, int32_t& height) const
{
    std::lock_guard lock(m_mutex);
    width = m_kept.width;
    height = m_kept.height;
}

Clock::time_point PictureTap::LastPictureAt() const
{
    // Before the first picture this is the clock's epoch, which is why the headless loop takes the
    // later of it and the feed's end.
    return Clock::time_point(Clock::duration(m_lastAt.load()));
}

std::string PictureTap::PathOf(const std::string& name)
{
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(name, ec);
    return ec ? name : path.string();
}

void TAVLO_CALL PictureTap::Display(int32_t port, uint8_t* y, int32_t size, int32_t width,
                                    int32_t height, int32_t, uint8_t* v, uint8_t* u)
{
    PictureTap* tap = g_tap.load();
    if (tap != nullptr && uint32_t(port) == tap->m_port)
        tap->OnPicture(y, size, width, height, v, u);
}

void PictureTap::OnPicture(uint8_t* y, int32_t size, int32_t width, int32_t height, uint8_t* v,
                           uint8_t* u)
{
    const int32_t stride = LumaStride(size, height);
    // A refused picture changes nothing: the kept one, the count and the arrival time stay as they
    // were.
    if (y == nullptr || u == nullptr || v == nullptr || width <= 0 || height <= 0 ||
        stride < width)
        return;
    const size_t lumaBytes = size_t(stride) * size_t(height);
    // An odd height rounds up to a whole chroma row: 5 luma rows have 3.
    const size_t chromaBytes = size_t(stride / 2) * size_t((height + 1) / 2);
    const uint32_t frame = Tavlo_MP4Play_GetCurrentFrameNum(m_port);
    const uint32_t played = Tavlo_MP4Play_GetPlayedTime(m_port);
    {
        // Held while the files are written too, so the main loop's calls wait until the snapshots
        // are done.
        std::lock_guard lock(m_mutex);
        m_kept.width = width;
        m_kept.height = height;
        m_kept.size = size;
        m_kept.frame = frame;
        m_kept.y.assign(y, y + lumaBytes);
        m_kept.u.assign(u, u + chromaBytes);
        m_kept.v.assign(v, v + chromaBytes);
        // Every second reached at once is written from this picture.
        while (!m_due.empty() && m_due.front() <= played) {
            // With 10 and 12 due and 12 s played, this one picture gives both the -at-10s and the
            // -at-12s file.
            const std::string name = m_stem + "-at-" + std::to_string(m_due.front()) + "s.bmp";
            SnapshotNote note = Write(y, size, width, height, v, u, name);
            if (note.ok)
                note.text = "snapshot at " + std::to_string(m_due.front()) + " s (frame " +
                            std::to_string(frame) + "): " + note.text;
            m_notes.push_back(std::move(note));
            // Dropped even when the write failed: it is not tried again, and Pending does not list
            // it as unreached.
            m_due.erase(m_due.begin());
        }
    }
    m_lastAt.store(Clock::now().time_since_epoch().count());
    m_shown.fetch_add(1);
}

SnapshotNote PictureTap::SnapshotNow()
{
    std::lock_guard lock(m_mutex);
    Kept& k = m_kept;
    // OnPicture keeps no picture without a positive width, so zero means that none has come.
    if (k.width == 0)
        return {false, "no picture to take a snapshot of yet"};
    SnapshotNote note = Write(k.y.data(), k.size, k.width, k.height, k.v.data(), k.u.data(),
                              m_stem + "-frame-" + std::to_string(k.frame) + ".bmp");
    if (note.ok)
        note.text = "snapshot of frame " + std::to_string(k.frame) + ": " + note.text;
    return note;
}

std::vector<SnapshotNote> PictureTap::TakeNotes()
{
    std::lock_guard lock(m_mutex);
    std::vector<SnapshotNote> notes;
    // The swap empties the list, so each note is handed out once.
    notes.swap(m_notes);
    return notes;
}

std::vector<uint32_t> PictureTap::Pending() const
{
    std::lock_guard lock(m_mutex);
    return m_due;
}

SnapshotNote PictureTap::Write(uint8_t* y, int32_t size, int32_t width, int32_t height,
                               uint8_t* v, uint8_t* u, const std::string& name)
{
    const std::string path = PathOf(name);
    if (Tavlo_MP4Play_ConvertToBmpFile(y, size, width, height, v, u, path.c_str()) != 1)
        return {false, "cannot write the snapshot " + path};
    return {true, path};
}

} // namespace tavlo_play
