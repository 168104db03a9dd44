// Live streams on the hostile ports: heads good and bad, damaged runs and frames,
// the buffer's queries and settings.

#include <cstring>

#include "Actions.h"
#include "Callbacks.h"
#include "RecWriter.h"

namespace tavlo::chaos {

namespace {

// Queued video bytes stay within the largest capacity and one held-back frame of the
// largest payload a cut frame may announce.
constexpr uint64_t kMostQueued = 4000000ull + 1024000ull + 36ull;

// Returns a reference into the fixtures that the world holds, so callers copy the bytes out before
// they damage them.
const StreamSource& PickSource(Worker& k)
{
    return k.rng.Pick(k.world.fixtures.streams);
}

// Gives exactly the number of bytes asked for: a SysHead cut short when the size is smaller, or
// followed by random bytes when it is larger. A size of 10 yields the first 10 bytes of the head.
// Callers ask for at least one byte.
std::vector<uint8_t> HeadBytes(Worker& k, size_t size)
{
    std::vector<uint8_t> bytes(size);
    // Mostly an argument of 1 to 3, otherwise any word.
    SysHead head = rec::MakeSysHead(k.rng.Chance(80) ? 1 + k.rng.Below(3) : k.rng.Word());
    // Drawn apart from the line above, so a head can have an ordinary argument with a spoiled
    // magic, or both made up.
    if (k.rng.Chance(15))
        head.magic = k.rng.Word();
    std::memcpy(bytes.data(), &head, std::min(size, sizeof head));
    for (size_t i = sizeof head; i < size; ++i)
        bytes[i] = uint8_t(k.rng.Word());
    return bytes;
}

// The sizes run from nothing to the largest 32-bit value. The pair 4000000 and 4000001 stands at
// and just above the capacity that kMostQueued counts on; raise both together with it.
uint32_t PickPoolSize(Rng& rng)
{
    const uint32_t sizes[] = {0, 10, 1000000, 2500000, 4000000, 4000001, 0xFFFFFFFFu};
    return sizes[rng.Below(std::size(sizes))];
}

// Opens a stream through one of the two exports, at times after setting the open mode on the same
// port. It does not look at whether the port already has a stream, so opening twice is part of the
// test.
void OpenStream(Worker& k)
{
    World& w = k.world;
    const uint32_t p = PickPort(k.rng);
    if (k.rng.Chance(30)) {
        // Mostly a mode from 0 to 2, otherwise whatever PickSmall gives.
        const int32_t mode = k.rng.Chance(85) ? k.rng.Range(0, 2) : PickSmall(k.rng);
        const int32_t r = Call(w, "Tavlo_MP4Play_SetStreamOpenMode", Args(p, mode), kQuick,
                               [&] { return Tavlo_MP4Play_SetStreamOpenMode(p, mode); });
        // A valid port is expected to answer with the mode itself, not a success flag: mode 0 must
        // give 0 and mode 2 must give 2. That is why only an invalid port goes to
        // CheckRefusedPort.
        if (ValidPort(p))
            Expect(w, r == mode, "Tavlo_MP4Play_SetStreamOpenMode", Args(p, mode),
                   "gave " + std::to_string(r));
        else
            CheckRefusedPort(w, "Tavlo_MP4Play_SetStreamOpenMode", p, r);
    }
    const uint32_t pool = PickPoolSize(k.rng);
    if (k.rng.Chance(70)) {
        std::vector<uint8_t> head = HeadBytes(k, sizeof(SysHead));
        const uint8_t* bytes = k.rng.Chance(5) ? nullptr : head.data();
        const uint32_t size = k.rng.Chance(80) ? uint32_t(head.size()) : k.rng.Below(64);
        const int32_t r = Call(w, "Tavlo_MP4Play_OpenStream", Args(p, bytes, size, pool), kQuick,
                               [&] { return Tavlo_MP4Play_OpenStream(p, bytes, size, pool); });
        CheckRefusedPort(w, "Tavlo_MP4Play_OpenStream", p, r);
        // A null head must be refused on valid and invalid ports alike, whatever length and pool
        // size go with it.
        if (bytes == nullptr)
            Expect(w, r == 0, "Tavlo_MP4Play_OpenStream", Args(p), "a null head accepted");
        // Ends the run here, so a run opens through one export only.
        return;
    }
    // The headLength is honest: the buffer holds that many bytes.
    const uint32_t size = k.rng.Chance(60) ? uint32_t(sizeof(SysHead)) : k.rng.Below(200);
    // One byte is kept even for a length of 0, so that the export gets a real pointer with an
    // empty length; the null pointer is a case of its own on the next line.
    std::vector<uint8_t> head = HeadBytes(k, std::max<size_t>(size, 1));
    const uint8_t* bytes = k.rng.Chance(5) ? nullptr : head.data();
    const int32_t speedCtrl = k.rng.Chance(70) ? 1 : PickSmall(k.rng);
    const int32_t r =
        Call(w, "Tavlo_MP4Play_OpenStreamEx", Args(p, bytes, size, pool, speedCtrl), kQuick,
             [&] { return Tavlo_MP4Play_OpenStreamEx(p, bytes, size, pool, speedCtrl); });
    CheckRefusedPort(w, "Tavlo_MP4Play_OpenStreamEx", p, r);
}

// The port is drawn without asking whether a stream is open on it, so closing a port twice or
// before any open is tried too.
void CloseStream(Worker& k)
{
    const uint32_t p = PickPort(k.rng);
    const int32_t r = Call(k.world, "Tavlo_MP4Play_CloseStream", Args(p), kQuick,
                           [&] { return Tavlo_MP4Play_CloseStream(p); });
    CheckRefusedPort(k.world, "Tavlo_MP4Play_CloseStream", p, r);
}

// Damage to a run: bytes flipped, a piece cut out, garbage let in, a header's fields
// made up.
void Damage(Worker& k, std::vector<uint8_t>& run)
{
    // The cases below draw an offset under the run's size, which needs at least one byte.
    if (run.empty())
        return;
    // Draws 4 and 5 both reach the default case, so a third of the runs handed in come back
    // unchanged.
    switch (k.rng.Below(6)) {
    case 0: // flipped bytes
        // The mask is 1 to 255 and never 0, so each flip changes its byte: 0x41 with mask 0x01
        // becomes 0x40. Two equal flips of the same byte cancel out.
        for (uint32_t n = 1 + k.rng.Below(8); n > 0; --n)
            run[k.rng.Below(uint32_t(run.size()))] ^= uint8_t(1 + k.rng.Below(255));
        break;
    case 1: { // a piece cut out
        const uint32_t at = k.rng.Below(uint32_t(run.size()));
        // The cut is held to what follows the offset: in a run of 500 bytes cut at 450, at most 50
        // go. A cut from offset 0 can leave the run empty, so callers must cope with that.
        const uint32_t n = std::min<uint32_t>(k.rng.Below(2000), uint32_t(run.size()) - at);
        run.erase(run.begin() + at, run.begin() + at + n);
        break;
    }
    case 2: { // garbage let in
        // The offset is below the size, so the garbage lands before an existing byte and never
        // after the last one. The run may grow by up to 2999 bytes.
        const uint32_t at = k.rng.Below(uint32_t(run.size()));
        std::vector<uint8_t> noise(k.rng.Below(3000));
        for (uint8_t& b : noise)
            b = uint8_t(k.rng.Word());
        run.insert(run.begin() + at, noise.begin(), noise.end());
        break;
    }
    case 3: { // a header's fields made up
        // Looks at every byte offset, since a run may start in the middle of a frame. The size is
        // added on the left rather than subtracted on the right, so a run shorter than a header
        // ends the loop at once instead of wrapping round. Only the first header found is changed;
        // a run without one stays as it is.
        for (size_t i = 0; i + sizeof(FrameHeader) <= run.size(); ++i) {
            FrameHeader h;
            // Copied out and back, because the header may lie at any offset and need not be
            // aligned for its type.
            std::memcpy(&h, run.data() + i, sizeof h);
            if (h.magic != TAVLO_FRAME_MAGIC)
                continue;
            switch (k.rng.Below(6)) {
            // Either any length at all or 1024000 to 1024002, which is the largest payload counted
            // in kMostQueued and the two lengths just above it.
            case 0: h.dataLen = k.rng.Chance(50) ? k.rng.Word() : 1024000 + k.rng.Below(3); break;
            case 1: h.frameType = k.rng.Word(); break;
            case 2: h.width = uint16_t(k.rng.Word()); h.height = uint16_t(k.rng.Word()); break;
            case 3: h.frameNum = k.rng.Word(); break;
            case 4: h.pts90k = k.rng.Word(); h.timeSec = k.rng.Word(); break;
            // The mask keeps the low five bits, so the made-up value is 0 to 31.
            default: h.width = uint16_t(k.rng.Word() & 0x1F); break; // a made-up audio codec
            }
            // The break below leaves the search loop, not the inner switch, so later headers in
            // the run stay whole.
            std::memcpy(run.data() + i, &h, sizeof h);
            break;
        }
        break;
    }
    default: // left whole
        break;
    }
}

// Feeds consecutive pieces of one source, cut without regard to frame borders, so the receiver has
// to join frames up again and find its place after damage. A piece is counted as taken only when
// the export gives 1.
void FeedRuns(Worker& k)
{
    World& w = k.world;
    const uint32_t p = PickPort(k.rng);
    const StreamSource& source = PickSource(k);
    // An empty source has no offset to draw.
    if (source.bytes.empty())
        return;
    // Half of the feeds start at the beginning of the source; the others start at any byte, often
    // inside a frame.
    size_t at = k.rng.Chance(50) ? 0 : k.rng.Below(uint32_t(source.bytes.size()));
    for (uint32_t n = 1 + k.rng.Below(40); n > 0 && at < source.bytes.size(); --n) {
        // Mostly 36 to 9035 bytes, now and then 0 to 39, and never past the end of the source. A
        // piece of 0 bytes leaves the offset where it is, but the count still falls, so the loop
        // ends.
        const size_t size = std::min<size_t>(k.rng.Chance(10) ? k.rng.Below(40)
                                                              : 36 + k.rng.Below(9000),
                                             source.bytes.size() - at);
        std::vector<uint8_t> run(source.bytes.begin() + long(at),
                                 source.bytes.begin() + long(at + size));
        // The offset moves by the size cut from the source, before any damage changes the copy's
        // length. The next piece then starts where this one ended in the source.
        at += size;
        if (k.rng.Chance(25))
            Damage(k, run);
        const uint32_t length = uint32_t(run.size());
        // An empty run, drawn so or cut to nothing by Damage, is passed as a null pointer with
        // length 0.
        const uint8_t* bytes = run.empty() ? nullptr : run.data();
        const int32_t r =
            Call(w, "Tavlo_MP4Play_InputData", Args(p, source.name, length), kQuick,
                 [&] { return Tavlo_MP4Play_InputData(p, bytes, length); });
        CheckRefusedPort(w, "Tavlo_MP4Play_InputData", p, r);
        (r == 1 ? w.figures.runsTaken : w.figures.runsRefused).fetch_add(1);
        if (r == 0 && k.rng.Chance(50))
            break; // a refusing buffer: come back later
    }
}

// Feeds frames one by one in source order from a drawn index. Unlike FeedRuns it goes on after a
// refusal, so the refused frame is lost and the receiver sees a gap before the next one.
void FeedFrames(Worker& k)
{
    World& w = k.world;
    const uint32_t p = PickPort(k.rng);
    const StreamSource& source = PickSource(k);
    // Without frame offsets there is no index to draw.
    if (source.frameOffsets.empty())
        return;
    uint32_t index = k.rng.Below(uint32_t(source.frameOffsets.size()));
    for (uint32_t n = 1 + k.rng.Below(30); n > 0 && index < source.frameOffsets.size();
         --n, ++index) {
        const size_t begin = source.frameOffsets[index];
        // A frame ends where the next one begins, and the last one ends with the source. With
        // offsets 0, 900 and 1500 in 2000 bytes, index 1 covers 900 to 1499 and index 2 covers
        // 1500 to 1999.
        const size_t end = index + 1 < source.frameOffsets.size()
                               ? source.frameOffsets[index + 1]
                               : source.bytes.size();
        std::vector<uint8_t> frame(source.bytes.begin() + long(begin),
                                   source.bytes.begin() + long(end));
        if (k.rng.Chance(15))
            Damage(k, frame);
        if (k.rng.Chance(3))
            frame.resize(std::max<size_t>(k.rng.Below(40), 1)); // shorter than a header
        const uint32_t length = k.rng.Chance(5) ? uint32_t(frame.size()) - k.rng.Below(2)
                                                : uint32_t(frame.size());
        const uint8_t* bytes = k.rng.Chance(3) ? nullptr : frame.data();
        const int32_t r =
            Call(w, "Tavlo_MP4Play_InputDataEx", Args(p, source.name, index, length), kQuick,
                 [&] { return Tavlo_MP4Play_InputDataEx(p, bytes, length); });
        CheckRefusedPort(w, "Tavlo_MP4Play_InputDataEx", p, r);
        // Null data must be refused on every port, whatever length is told with it.
        if (bytes == nullptr)
            Expect(w, r == 0, "Tavlo_MP4Play_InputDataEx", Args(p, bytes, length),
                   "null data accepted");
        (r == 1 ? w.figures.framesTaken : w.figures.framesRefused).fetch_add(1);
    }
}

// Makes one query or setting of the source buffer on a drawn port, whether or not a stream is open
// there.
void BufferQueries(Worker& k)
{
    World& w = k.world;
    const uint32_t p = PickPort(k.rng);
    switch (k.rng.Below(6)) {
    case 0: {
        const uint32_t r = Call(w, "Tavlo_MP4Play_GetSourceBufferRemain", Args(p), kQuick,
                                [&] { return Tavlo_MP4Play_GetSourceBufferRemain(p); });
        CheckRefusedPort(w, "Tavlo_MP4Play_GetSourceBufferRemain", p, r);
        // The bound is 4000000 + 1024000 + 36 = 5024036 bytes. It is checked on every port, so the
        // value given for an invalid one must also stay within it.
        Expect(w, r <= kMostQueued, "Tavlo_MP4Play_GetSourceBufferRemain", Args(p),
               std::to_string(r) + " bytes queued");
        break;
    }
    case 1: {
        const int32_t r = Call(w, "Tavlo_MP4Play_ResetSourceBuffer", Args(p), kQuick,
                               [&] { return Tavlo_MP4Play_ResetSourceBuffer(p); });
        CheckRefusedPort(w, "Tavlo_MP4Play_ResetSourceBuffer", p, r);
        break;
    }
    case 2: {
        // From the lowest to the highest possible threshold, with ordinary buffer sizes between
        // them.
        const uint32_t thresholds[] = {0, 1000000, 2000000, 4000000, 0xFFFFFFFFu};
        const uint32_t threshold = thresholds[k.rng.Below(std::size(thresholds))];
        SourceBufCallBack cb = k.rng.Chance(70) ? &OnSourceBuf : nullptr;
        // The user value and the reserved one are both made from the port, so registrations on
        // different ports carry different reserved values: port 3 gives 10.
        const TAVLO_USER user = UserFor(p);
        const uintptr_t reserved = uintptr_t(p) + 7;
        const int32_t r = Call(
            w, "Tavlo_MP4Play_SetSourceBufCallBack", Args(p, threshold, (void*)cb, user, reserved),
            kQuick,
            [&] { return Tavlo_MP4Play_SetSourceBufCallBack(p, threshold, cb, user, reserved); });
        CheckRefusedPort(w, "Tavlo_MP4Play_SetSourceBufCallBack", p, r);
        break;
    }
    case 3: {
        const int32_t r = Call(w, "Tavlo_MP4Play_ResetSourceBufFlag", Args(p), kQuick,
                               [&] { return Tavlo_MP4Play_ResetSourceBufFlag(p); });
        CheckRefusedPort(w, "Tavlo_MP4Play_ResetSourceBufFlag", p, r);
        break;
    }
    case 4: {
        // Mostly 0 to 119, otherwise any 32-bit word.
        const uint32_t count = k.rng.Chance(70) ? k.rng.Below(120) : k.rng.Word();
        const int32_t r = Call(w, "Tavlo_MP4Play_SetPlayerBufNumber", Args(p, count), kQuick,
                               [&] { return Tavlo_MP4Play_SetPlayerBufNumber(p, count); });
        CheckRefusedPort(w, "Tavlo_MP4Play_SetPlayerBufNumber", p, r);
        // Read alongside the setting above and checked against the port only; it is not compared
        // with the mode that OpenStream may have set.
        const int32_t mode = Call(w, "Tavlo_MP4Play_GetStreamOpenMode", Args(p), kQuick,
                                  [&] { return Tavlo_MP4Play_GetStreamOpenMode(p); });
        CheckRefusedPort(w, "Tavlo_MP4Play_GetStreamOpenMode", p, mode);
        break;
    }
    default: {
        SysHead head{};
        // Starts at 0, so a call that gives 1 without writing the length fails the check below.
        uint32_t length = 0;
        // The two output pointers are made null independently, so either can be missing alone, or
        // both together.
        SysHead* outHead = k.rng.Chance(10) ? nullptr : &head;
        uint32_t* outLength = k.rng.Chance(10) ? nullptr : &length;
        const int32_t r = Call(w, "Tavlo_MP4Play_GetSysHead", Args(p, outHead, outLength), kQuick,
                               [&] { return Tavlo_MP4Play_GetSysHead(p, outHead, outLength); });
        CheckRefusedPort(w, "Tavlo_MP4Play_GetSysHead", p, r);
        // On a valid port the result depends on the pointers alone: with both present it must be 1
        // with the full length of a SysHead, and with either missing it must be 0. No open stream
        // is asked for.
        if (ValidPort(p))
            Expect(w, (outHead && outLength) ? r == 1 && length == sizeof(SysHead) : r == 0,
                   "Tavlo_MP4Play_GetSysHead", Args(p, outHead, outLength),
                   "gave " + std::to_string(r) + ", length " + std::to_string(length));
        break;
    }
    }
}

} // namespace

// FeedRuns and FeedFrames are separate rows, as they use different exports: one takes arbitrary
// pieces, the other whole frames.
std::vector<ActionRow> StreamActions()
{
    return {
        {"OpenStream", 35, OpenStream},
        {"CloseStream", 12, CloseStream},
        {"Feed damaged runs", 60, FeedRuns},
        {"Feed whole frames", 30, FeedFrames},
        {"Buffer queries and settings", 30, BufferQueries},
    };
}

} // namespace tavlo::chaos
