/*
 * Decodes the frame already lying in a run's buffer into that run's kept picture, and passes a
 * picture with its frame's stamp to the client's callback.
 */
#include "ports/DecodeHandOver.h"

#include "input/FrameFormat.h"
#include "ports/PlayThread.h"
#include "ports/PlayerPort.h"
#include "ports/ShowSequence.h"

namespace tavlo {

namespace {

constexpr int32_t kCallbackFrameRate = 25;

} // namespace

int32_t DecodeFrame(PlayRun& run, uint32_t length)
{
    return run.port.m_VideoDecoder.Decode(run.frame, int32_t(length), run.kept);
}

void CallDecodeCallback(PlayerPort& port, const PictureView& picture, const FrameHeader& frame)
{
    // Loaded once, so the null check and the call use the same pointer even if the client changes
    // the callback in between.
    DecCallBack callback = port.m_Callbacks.m_pfnDecCallBack.load(std::memory_order_acquire);
    if (callback == nullptr)
        return;
    // Lives on this stack frame, so the pointer is good only until the callback returns.
    FrameInfo info{picture.nWidth, picture.nHeight, int32_t(StampMs(frame)), picture.nOutputType,
                   kCallbackFrameRate};
    callback(port.m_Id.m_nPort, picture.pY, PictureBytes(picture), &info, picture.pU, picture.pV);
}

} // namespace tavlo
