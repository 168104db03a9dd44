#include "decode/CVideoDecoder.h"

#include <new>

namespace tavlo {

namespace {

// The arguments the decoder library is always created with.
constexpr int32_t kCreateArg1 = 120;
constexpr int32_t kCreateArg2 = 80;

// The picture words of the record the library filled.
PictureView PictureOf(const DecOutput& out)
{
    return PictureView{out.pY,      out.pU,      out.pV,         out.nWidth,
                       out.nHeight, out.nStride, out.nOutputType};
}

bool PictureAcceptable(const PictureView& pic)
{
    return pic.nWidth >= 1 && pic.nWidth <= CVideoDecoder::kMaxWidth && pic.nHeight >= 1 &&
           pic.nHeight <= CVideoDecoder::kMaxHeight && pic.pY && pic.pU && pic.pV;
}

} // namespace

CVideoDecoder::CVideoDecoder() = default;

CVideoDecoder::~CVideoDecoder() = default;

void CVideoDecoder::CreateInstance()
{
    if (m_bCreated == 1)
        return;
    m_hDecoder = m_Codec.create(kCreateArg1, kCreateArg2);
    if (!m_hDecoder)
        return;
    m_bCreated = 1;
    if (m_bFrameThreads && m_Codec.frameThreads)
        m_Codec.frameThreads(m_hDecoder, 1);
    if (!m_Sets.empty()) {
        // Not a frame: the instance only learns the stream's sets from it.
        DecOutput out;
        m_Codec.frame(m_hDecoder, m_Sets.data(), static_cast<int32_t>(m_Sets.size()), 0, 0, &out);
    }
}

void CVideoDecoder::TakeParameterSets()
{
    if (!m_Codec.sets)
        return;
    const int32_t n = m_Codec.sets(m_hDecoder, nullptr, 0);
    if (n <= 0)
        return;
    std::vector<uint8_t> sets;
    try {
        sets.resize(static_cast<size_t>(n));
    } catch (const std::bad_alloc&) {
        return;
    }
    if (m_Codec.sets(m_hDecoder, sets.data(), n) == n)
        m_Sets = std::move(sets);
}

void CVideoDecoder::DestroyInstance()
{
    m_Sets.clear();
    if (m_bCreated) {
        m_Kept.Forget();
        m_Codec.destroy(m_hDecoder);
        m_hDecoder = nullptr;
        m_bCreated = 0;
    }
}

void CVideoDecoder::ReplaceInstance(PictureView& kept)
{
    if (m_bCreated) {
        // The caller may still hold the last picture; it must not outlive the
        // instance's memory.
        m_Kept.Detach(kept);
        TakeParameterSets();
        m_Codec.destroy(m_hDecoder);
        m_hDecoder = nullptr;
        m_bCreated = 0;
    }
    CreateInstance();
}

DecodeResult CVideoDecoder::Decode(const uint8_t* pData, int32_t nLen, PictureView& pic)
{
    if (nLen < 1)
        return DecodeResult::Failed;
    CreateInstance();
    if (m_bCreated != 1)
        return DecodeResult::Failed;

    DecOutput out; // the library fills it; not cleared
    const int32_t rc = m_Codec.frame(m_hDecoder, pData, nLen, 0, 0, &out);
    return Answer(rc, out, pic);
}

DecodeResult CVideoDecoder::Drain(PictureView& pic)
{
    if (m_bCreated != 1 || !m_Codec.drain)
        return DecodeResult::NoPicture;
    DecOutput out; // the library fills it; not cleared
    const int32_t rc = m_Codec.drain(m_hDecoder, &out);
    return Answer(rc, out, pic);
}

void CVideoDecoder::Flush()
{
    if (m_bCreated == 1 && m_Codec.flush)
        m_Codec.flush(m_hDecoder);
}

void CVideoDecoder::SetFrameThreads(bool on)
{
    if (on == m_bFrameThreads)
        return;
    m_bFrameThreads = on;
    if (m_bCreated == 1 && m_Codec.frameThreads)
        m_Codec.frameThreads(m_hDecoder, on ? 1 : 0);
}

int32_t CVideoDecoder::Held() const
{
    if (m_bCreated != 1 || !m_Codec.held)
        return 0;
    return m_Codec.held(m_hDecoder);
}

DecodeResult CVideoDecoder::Answer(int32_t rc, const DecOutput& out, PictureView& pic)
{
    if (rc == MIVO_DEC_NO_PICTURE_YET) {
        // Nothing to show for this frame (the decoder's reorder delay, a payload
        // without a picture, nothing left to drain): the instance and the kept
        // picture stay.
        return DecodeResult::NoPicture;
    }
    if (rc != 0) {
        // A fresh decoder starts clean with the next frame; this one is not retried.
        ReplaceInstance(pic);
        return DecodeResult::Failed;
    }
    return HandOn(out, pic);
}

DecodeResult CVideoDecoder::HandOn(const DecOutput& out, PictureView& pic)
{
    const PictureView decoded = PictureOf(out);
    pic = decoded;
    const bool good = PictureAcceptable(decoded);
    m_Kept.Remember(decoded, good);
    if (!good)
        return DecodeResult::Failed;
    // What the chain hands on replaces the decoder's picture for everything after.
    return Enhance(pic);
}

} // namespace tavlo
