// The enhancement chain of the decoder wrapper and the level setters behind the
// level exports.

#include <new>

#include "decode/CVideoDecoder.h"

namespace tavlo {

namespace {
constexpr int32_t kNoHandle = -1;
} // namespace

CVideoDecoder::Engine CVideoDecoder::DefogEngine()
{
    return {m_nDefogHandle, m_nDefogLevel, m_Enhance.defogStart, m_Enhance.defogLevel};
}

CVideoDecoder::Engine CVideoDecoder::StabEngine()
{
    return {m_nStabHandle, m_nStabLevel, m_Enhance.stabStart, m_Enhance.stabLevel};
}

CVideoDecoder::Engine CVideoDecoder::HDEngine()
{
    return {m_nHDHandle, m_nHDLevel, m_Enhance.hdStart, m_Enhance.hdLevel};
}

// The handle is stored before the level is read, and the level exports store the
// level before they read the handle (both sequentially consistent, and both under
// m_csEnhance): a level set while the engine starts reaches it one way or the other.
bool CVideoDecoder::StartWhenNeeded(const Engine& engine)
{
    if (engine.handle.load() != kNoHandle)
        return true;
    std::lock_guard lock(m_csEnhance);
    EngineHandle handle = kNoHandle; // written only when the Start succeeds
    engine.start(&handle);
    if (handle == kNoHandle)
        return false; // tried again at the next picture
    engine.handle.store(handle);
    engine.setLevel(handle, engine.level.load());
    return true;
}

void CVideoDecoder::SetLevel(const Engine& engine, int32_t level)
{
    std::lock_guard lock(m_csEnhance);
    engine.level.store(level);
    const int32_t handle = engine.handle.load();
    if (handle != kNoHandle)
        engine.setLevel(handle, level);
}

void CVideoDecoder::SetDefogLevel(int32_t level)
{
    SetLevel(DefogEngine(), level);
}

void CVideoDecoder::SetStabLevel(int32_t level)
{
    SetLevel(StabEngine(), level);
}

void CVideoDecoder::SetHDLevel(int32_t level)
{
    SetLevel(HDEngine(), level);
}

// The buffer is cleared when it is allocated, so that the bytes of it that no library
// writes (row padding, what lies past the V plane within the picture's size) never
// hand on older memory.
CVideoDecoder::Stage CVideoDecoder::MakeSureOfBuffer(const EnhanceLayout& layout)
{
    if (m_pEnhanceBuf && m_nEnhanceBufSize == layout.size)
        return Stage::Done;
    m_pEnhanceBuf.reset();
    m_nEnhanceBufSize = 0;
    m_pEnhanceBuf.reset(new (std::nothrow) uint8_t[size_t(layout.size)]());
    if (!m_pEnhanceBuf)
        return Stage::NoBuffer; // tried again at the next picture
    m_nEnhanceBufSize = layout.size;
    return Stage::Done;
}

template <typename Call>
CVideoDecoder::Stage CVideoDecoder::RunStage(const Engine& engine, const EnhanceLayout& layout,
                                             PictureView in, PictureView& pic, Call call)
{
    if (!StartWhenNeeded(engine))
        return Stage::Refused;
    const Stage buffer = MakeSureOfBuffer(layout);
    if (buffer != Stage::Done)
        return buffer;
    // A refused picture leaves the buffer as it was: unwritten, or an older picture.
    if (call(engine.handle.load(), in, m_pEnhanceBuf.get()) != ENH_OK)
        return Stage::Refused;
    pic = WorkPicture(m_pEnhanceBuf.get(), layout, pic);
    return Stage::Done;
}

void CVideoDecoder::AllOff()
{
    if (m_nDefogHandle.load() != kNoHandle) {
        std::lock_guard lock(m_csEnhance);
        m_Enhance.defogStop(m_nDefogHandle.load());
        m_nDefogHandle.store(kNoHandle);
    }
    m_pEnhanceBuf.reset();
    m_nEnhanceBufSize = 0;
}

DecodeResult CVideoDecoder::Enhance(PictureView& pic)
{
    // Each switch is read when its test is reached.
    const bool stab = m_bStab.load() != 0;
    const bool defog = !stab && m_bDefog.load() != 0;
    const bool hd = !stab && !defog && m_bHDReady.load() != 0;
    if (!stab && !defog && !hd) {
        AllOff();
        return DecodeResult::Picture;
    }

    const PictureView decoded = pic;
    const std::optional<EnhanceLayout> layout = EnhanceLayoutOf(decoded);
    if (!layout)
        return DecodeResult::Picture; // no library takes such a picture: it goes on as decoded
    // The libraries are given the chroma rows as far apart as they lie (a whole
    // stride for output type 1), and write the work buffer's chroma rows as far
    // apart, so the picture handed on keeps its output type truthfully.
    const EnhanceLayout& l = *layout;
    const int32_t w = decoded.nWidth;
    const int32_t h = decoded.nHeight;
    const int32_t s = decoded.nStride;
    const int32_t uvs = l.uvStride;
    auto stabCall = [&](int32_t handle, const PictureView& in, uint8_t* out) {
        return m_Enhance.stabPicture(handle, in.pY, in.pU, in.pV, w, h, s, uvs, out);
    };
    auto defogCall = [&](int32_t handle, const PictureView& in, uint8_t* out) {
        return m_Enhance.defogPicture(handle, in.pY, in.pU, in.pV, out, w, h, s, uvs);
    };
    auto hdCall = [&](int32_t handle, const PictureView& in, uint8_t* out) {
        return m_Enhance.hdPicture(handle, in.pY, in.pU, in.pV, w, h, s, uvs, out);
    };

    Stage stage;
    if (stab) {
        // Stabilization into the work buffer; defog and HD enhancement after it in
        // place. An in-place stage that is refused writes nothing: the buffer goes on
        // as the stages before it left it, and the stages after it do not run.
        stage = RunStage(StabEngine(), l, decoded, pic, stabCall);
        bool next = stage == Stage::Done;
        if (next && m_bDefog.load() != 0)
            next = RunStage(DefogEngine(), l, pic, pic, defogCall) == Stage::Done;
        if (next && m_bHDReady.load() != 0)
            RunStage(HDEngine(), l, pic, pic, hdCall);
    } else if (defog) {
        // Defog alone, HD enhancement or not.
        stage = RunStage(DefogEngine(), l, decoded, pic, defogCall);
    } else {
        stage = RunStage(HDEngine(), l, decoded, pic, hdCall);
    }
    if (stage == Stage::Done)
        return DecodeResult::Picture;
    pic = decoded;
    return stage == Stage::NoBuffer ? DecodeResult::Failed : DecodeResult::Picture;
}

} // namespace tavlo
