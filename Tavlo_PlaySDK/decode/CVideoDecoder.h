#pragma once
// The port's video decoder wrapper: its decoder instance, the checks on the
// pictures that come back, and the state of the port's enhancement chain.

#include <atomic>
#include <cstdint>
#include <memory>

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

    // Decodes one payload of nLen bytes into pic, the caller's kept picture: 0 for a
    // good picture, 1 when the frame gives no picture yet, -1 otherwise. Play thread
    // only.
    //  - nLen below 1: -1, nothing called, pic untouched.
    //  - No picture yet (the decoder's reorder delay, or a payload without a
    //    picture): 1, the instance and pic unchanged; nothing is to be shown.
    //  - No live instance: one is created first; -1 when that fails.
    //  - The decoder refuses the frame: the instance is replaced by a fresh one
    //    (the frame is not given to it) and -1. A pic that still describes the old
    //    instance's picture is moved onto a copy of it first.
    //  - A picture outside 1..4096 x 1..2048 or with a null plane: -1, pic holds
    //    the refused values.
    int32_t Decode(const uint8_t* pData, int32_t nLen, PictureView& pic);

    // The play thread's instance calls at its start and end: creates the
    // instance (120, 80) when none is live; destroys the live one.
    void CreateInstance();
    void DestroyInstance();

    // Replaces the decoder library's calls (tests).
    void SetCodecCalls(const VideoCodecCalls& calls) { m_Codec = calls; }

    static constexpr int32_t kMaxWidth = 4096;
    static constexpr int32_t kMaxHeight = 2048;

    // The decoder instance: play thread only.
    void* m_hDecoder = nullptr;
    int32_t m_bCreated = 0;

    // The enhancement chain: handles (-1 when none), switches and levels, which
    // client threads also write and read; the work buffer, play thread only.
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

private:
    // Destroys the live instance and at once creates its successor.
    void ReplaceInstance(PictureView& kept);

    VideoCodecCalls m_Codec = kMivoCodecCalls;
    VideoKeptPicture m_Kept;
};

} // namespace tavlo
