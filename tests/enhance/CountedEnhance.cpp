/*
 * Stands between a caller and the enhancement libraries: Calls() gives out a table of wrappers,
 * and each wrapper records its call, runs the library function or returns an error in its place,
 * then reports the result. Note() comes before the library and After() behind it, so a call is on
 * record even when it is refused. The record is one list shared by all tables given out, guarded
 * by a mutex; Count() and PictureOrder() work on copies of it.
 */
#include "CountedEnhance.h"

namespace tavlo::test {

namespace {

constexpr EnhanceResult kRefused = ENH_ERR_PARAM;

// The enumerators run from 0 to 2 in declaration order, matching the three entries of startFails
// and pictureRefused.
size_t Index(Lib lib)
{
    return size_t(lib);
}

template <Lib L>
EnhanceResult Start(EngineHandle* handle)
{
    constexpr EnhanceCalls::StartFn real = L == Lib::Defog ? MIVO_HazeRemove_Start
                                           : L == Lib::Stab ? MIVO_VideoStab_Start
                                                            : MIVO_HDReady_Start;
    EnhanceCall call{L, Op::Start};
    // The handle is still -1 here, so a hook on a Start can't see the one to come.
    CountedEnhance::Note(call);
    const EnhanceResult r = CountedEnhance::startFails[Index(L)] ? ENH_ERR_NO_MEMORY : real(handle);
    // *handle is read only after success; a forced failure leaves it unwritten.
    call.handle = r == ENH_OK ? *handle : -1;
    CountedEnhance::After(call);
    return r;
}

template <Lib L>
EnhanceResult Level(EngineHandle handle, int level)
{
    constexpr EnhanceCalls::LevelFn real = L == Lib::Defog ? MIVO_HazeRemove_SetDefogLevel
                                           : L == Lib::Stab ? MIVO_VideoStab_SetStabLevel
                                                            : MIVO_HDReady_SetEnhanceGrade;
    const EnhanceCall call{L, Op::Level, handle, level};
    CountedEnhance::Note(call);
    const EnhanceResult r = real(handle, level);
    CountedEnhance::After(call);
    return r;
}

// Not an instance of Picture because the defog function takes its output before the sizes, the
// other two take it last.
EnhanceResult DefogPicture(EngineHandle handle, const unsigned char* y, const unsigned char* u,
                           const unsigned char* v, unsigned char* out, int width, int height,
                           int yStride, int uvStride)
{
    const EnhanceCall call{Lib::Defog, Op::Picture, handle, 0, y, out, uvStride};
    CountedEnhance::Note(call);
    const EnhanceResult r =
        CountedEnhance::pictureRefused[Index(Lib::Defog)]
            ? kRefused
            : MIVO_HazeRemove_Yuv420(handle, y, u, v, out, width, height, yStride, uvStride);
    CountedEnhance::After(call);
    return r;
}

template <Lib L>
EnhanceResult Picture(EngineHandle handle, const unsigned char* y, const unsigned char* u,
                      const unsigned char* v, int width, int height, int yStride, int uvStride,
                      unsigned char* out)
{
    constexpr EnhanceCalls::PictureFn real =
        L == Lib::Stab ? MIVO_VideoStab_Yuv420 : MIVO_HDReady_Yuv420;
    const EnhanceCall call{L, Op::Picture, handle, 0, y, out, uvStride};
    CountedEnhance::Note(call);
    const EnhanceResult r = CountedEnhance::pictureRefused[Index(L)]
                                ? kRefused
                                : real(handle, y, u, v, width, height, yStride, uvStride, out);
    CountedEnhance::After(call);
    return r;
}

EnhanceResult DefogStop(EngineHandle handle)
{
    const EnhanceCall call{Lib::Defog, Op::Stop, handle};
    CountedEnhance::Note(call);
    const EnhanceResult r = MIVO_HazeRemove_Stop(handle);
    CountedEnhance::After(call);
    return r;
}

} // namespace

// The table is filled by position, so the order must match the members of EnhanceCalls. Asking for
// a second table also wipes the calls noted through the first.
EnhanceCalls CountedEnhance::Calls()
{
    Clear();
    return {Start<Lib::Defog>,   Level<Lib::Defog>,    DefogPicture,
            DefogStop,           Start<Lib::Stab>,     Level<Lib::Stab>,
            Picture<Lib::Stab>,  Start<Lib::HD>,       Level<Lib::HD>,
            Picture<Lib::HD>};
}

void CountedEnhance::Clear()
{
    std::lock_guard lock(s_mutex);
    s_calls.clear();
    for (auto& f : startFails)
        f = false;
    for (auto& f : pictureRefused)
        f = false;
    hook = nullptr;
    after = nullptr;
}

// The lock ends before the hook runs, so a hook may call Noted() or Count() without deadlocking,
// and may block without holding up other threads' notes.
void CountedEnhance::Note(const EnhanceCall& call)
{
    {
        std::lock_guard lock(s_mutex);
        s_calls.push_back(call);
    }
    if (hook)
        hook(call);
}

void CountedEnhance::After(const EnhanceCall& call)
{
    if (call.op == Op::Start) {
        // The handle a Start gave is known only now.
        std::lock_guard lock(s_mutex);
        // Newest first: after two defog Starts, the second handle goes to the second entry and the
        // first keeps its own.
        for (auto it = s_calls.rbegin(); it != s_calls.rend(); ++it)
            if (it->lib == call.lib && it->op == Op::Start) {
                it->handle = call.handle;
                break;
            }
    }
    if (after)
        after(call);
}

std::vector<EnhanceCall> CountedEnhance::Noted()
{
    std::lock_guard lock(s_mutex);
    return s_calls;
}

size_t CountedEnhance::Count(Lib lib, Op op)
{
    size_t n = 0;
    for (const EnhanceCall& c : Noted())
        n += c.lib == lib && c.op == op ? 1 : 0;
    return n;
}

// Refused pictures count too: stabilization followed by a refused defog gives Stab, Defog.
std::vector<Lib> CountedEnhance::PictureOrder()
{
    std::vector<Lib> order;
    for (const EnhanceCall& c : Noted())
        if (c.op == Op::Picture)
            order.push_back(c.lib);
    return order;
}

} // namespace tavlo::test
