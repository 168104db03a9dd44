#pragma once
// The port's video decoder wrapper: its decoder instance, the checks on the
// pictures that come back, and the state of the port's enhancement chain.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "decode/DecodeResult.h"
#include "decode/EnhanceBuffer.h"
#include "decode/EnhanceCalls.h"
#include "decode/PictureView.h"
#include "decode/VideoCodecCalls.h"
#include "decode/VideoKeptPicture.h"

namespace tavlo {

class CVideoDecoder {
public:
    CVideoDecoder();
    // Leaves the decoder instance alone: the play thread destroys it.
    virtual ~CVideoDecoder();
    CVideoDecoder(const CVideoDecoder&) = delete;
    CVideoDecoder& operator=(const CVideoDecoder&) = delete;

    // Decodes one payload of nLen bytes into pic, the caller's kept picture: Picture
    // for a good picture, NoPicture when the frame gives no picture yet, Failed
    // otherwise. Play thread only.
    //  - nLen below 1: Failed, nothing called, pic untouched.
    //  - No picture yet (the decoder's reorder delay, or a payload without a
    //    picture): NoPicture, the instance and pic unchanged; nothing is to be shown.
    //  - No live instance: one is created first; Failed when that fails.
    //  - The decoder refuses the frame (it gives no usable picture at all): the
    //    instance is replaced by a fresh one, given the stream's last parameter
    //    sets (the frame itself is not given to it), and Failed. A pic that still
    //    describes the old instance's picture is moved onto a copy of it first.
    //  - A picture outside 1..4096 x 1..2048 or with a null plane: Failed, pic holds
    //    the refused values.
    //  - A good picture goes through the enhancement chain (Enhance); when the chain
    //    has no work buffer, Failed with pic the decoder's picture.
    DecodeResult Decode(const uint8_t* pData, int32_t nLen, PictureView& pic);

    // At the end of a stream: the next picture the instance still holds, in
    // display order, into pic, with Decode's results: Picture for a good picture
    // (through the enhancement chain), NoPicture when the instance holds none any
    // more (or there is no live instance; pic untouched), Failed for a refused
    // picture or a failure (the instance then replaced as for a refused frame).
    // After the last picture the instance takes frames again from a key frame. Play
    // thread only.
    DecodeResult Drain(PictureView& pic);

    // Drops the pictures and references the instance holds (a seek); its
    // parameter sets and the caller's kept picture stay valid. Play thread only.
    void Flush();

    // Frame threads for the instance (and those made after it) from its next
    // start: the first picture, or the first after a drain or a flush; the
    // threading it runs with stays until then. For decoding where nobody waits
    // for the picture of the frame just read. Play thread only.
    void SetFrameThreads(bool on);
    // Frames given to the instance whose pictures have not come out yet (its
    // reorder delay at this moment); 0 without a live instance. Play thread only.
    int32_t Held() const;

    // The enhancement chain on a decoded picture: with every switch off, nothing but
    // the defog engine stopped and the work buffer released; otherwise the switched-on
    // libraries, in the order stabilization, defog, HD enhancement (HD only after
    // stabilization or alone), each engine started when first needed at the stored
    // level. pic's planes then describe the work buffer; width, height, stride and
    // output type stay. A stage that a library refuses (no engine, a picture it does
    // not take) ends the chain: refused first, it hands on the decoder's own picture;
    // refused in place after stabilization, the stabilized one. Picture, or Failed
    // when the work buffer cannot be allocated (pic the decoder's picture). Play
    // thread only.
    DecodeResult Enhance(PictureView& pic);

    // The level exports: the level stored, then passed to the port's engine when it
    // holds one. Client threads.
    void SetDefogLevel(int32_t level);
    void SetStabLevel(int32_t level);
    void SetHDLevel(int32_t level);

    // The play thread's instance calls at its start and end: creates the
    // instance (120, 80) when none is live (and gives it the parameter sets
    // taken from an instance replaced since the thread started); destroys the
    // live one and forgets those sets.
    void CreateInstance();
    void DestroyInstance();

    // Replace the decoder library's and the enhancement libraries' calls (tests).
    void SetCodecCalls(const VideoCodecCalls& calls) { m_Codec = calls; }
    void SetEnhanceCalls(const EnhanceCalls& calls) { m_Enhance = calls; }

    static constexpr int32_t kMaxWidth = 4096;
    static constexpr int32_t kMaxHeight = 2048;

    // The decoder instance: play thread only.
    void* m_hDecoder = nullptr;
    int32_t m_bCreated = 0;

    // The enhancement chain: handles (-1 when none), switches and levels, which
    // client threads also write and read; the work buffer, play thread only. The
    // handles are written by the play thread only.
    std::atomic<int32_t> m_nDefogHandle{-1};
    std::atomic<int32_t> m_nStabHandle{-1};
    std::atomic<int32_t> m_nHDHandle{-1};
    std::atomic<int32_t> m_bDefog{0};
    std::atomic<int32_t> m_bStab{0};
    std::atomic<int32_t> m_bHDReady{0};
    std::atomic<int32_t> m_nStabLevel{0};
    std::atomic<int32_t> m_nDefogLevel{1};
    std::atomic<int32_t> m_nHDLevel{2};
    std::unique_ptr<uint8_t[]> m_pEnhanceBuf;
    int32_t m_nEnhanceBufSize = 0;
    // Orders the level exports against the chain's starts and stops of engines, so
    // that a level reaches the engine that the handle names at that moment and a
    // started engine gets the last level stored. Never held over a picture.
    std::mutex m_csEnhance;

private:
    // One library's engine for the port as the chain and the level exports see it.
    struct Engine {
        std::atomic<int32_t>& handle;
        std::atomic<int32_t>& level;
        EnhanceCalls::StartFn start;
        EnhanceCalls::LevelFn setLevel;
    };
    Engine DefogEngine();
    Engine StabEngine();
    Engine HDEngine();

    enum class Stage { Done, Refused, NoBuffer };
    // A stage of the chain: the engine started when needed, the work buffer made
    // sure of, then call(handle, in, buffer); on success pic describes the buffer.
    template <typename Call>
    Stage RunStage(const Engine& engine, const EnhanceLayout& layout, PictureView in,
                   PictureView& pic, Call call);
    bool StartWhenNeeded(const Engine& engine);
    Stage MakeSureOfBuffer(const EnhanceLayout& layout);
    // All three off: the defog engine stopped, the work buffer released.
    void AllOff();
    void SetLevel(const Engine& engine, int32_t level);

    // The library's answer rc to a frame or a drain: no picture yet, a failure (the
    // instance replaced), or the record it filled handed on.
    DecodeResult Answer(int32_t rc, const DecOutput& out, PictureView& pic);
    // The record the library filled for a picture, checked, into pic and through
    // the chain: Decode's Picture or Failed.
    DecodeResult HandOn(const DecOutput& out, PictureView& pic);

    // Destroys the live instance and at once creates its successor.
    void ReplaceInstance(PictureView& kept);
    // The parameter sets of the live instance's stream, taken before it is
    // destroyed (those taken before stay when it has none).
    void TakeParameterSets();

    VideoCodecCalls m_Codec = kMivoCodecCalls;
    EnhanceCalls m_Enhance = kMivoEnhanceCalls;
    VideoKeptPicture m_Kept;
    // The last parameter sets of the stream, for the instances made again.
    std::vector<uint8_t> m_Sets;
    bool m_bFrameThreads = false; // asked of every instance
};

} // namespace tavlo
