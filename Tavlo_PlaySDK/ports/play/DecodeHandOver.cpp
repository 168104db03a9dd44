#include "ports/play/DecodeHandOver.h"

#include "input/FrameFormat.h"
#include "ports/LastHeaders.h"
#include "ports/play/PlayRun.h"
#include "ports/play/ShowSequence.h"
#include "ports/PlayerPort.h"

namespace tavlo {

namespace {

constexpr int32_t kCallbackFrameRate = 25;

// The frames held after the decoder answered: held of them still wait, and notTaken is
// the frame just given when the decoder did not take it. The current frame becomes the
// picture's; with no picture, the newest frame given up once nothing is held any more
// (on a stream without reordering, the frame just read).
PictureOut Settle(PlayRun& run, DecodeResult result, int32_t held,
                  std::optional<HeldFrame> notTaken, bool leading = false)
{
    const HeldFrames::Settled settled = run.held.Settle(result == DecodeResult::Picture, held);
    PictureOut out{result, settled.picture, notTaken ? notTaken : settled.lost, leading};
    PortPlay& play = run.port.m_Play;
    if (out.frame)
        SetLastVideoHeader(play, out.frame->header);
    else if (out.lost && run.held.Empty())
        SetLastVideoHeader(play, out.lost->header);
    return out;
}

} // namespace

void NoteRead(PlayRun& run, const FrameHeader& header, int64_t iv)
{
    if (run.held.Empty())
        SetLastVideoHeader(run.port.m_Play, header);
    run.held.Push(HeldFrame{header, iv, IsKeyFrame(header)});
}

FrameHeader LastRead(PlayRun& run)
{
    return run.held.Empty() ? LastVideoHeader(run.port.m_Play) : run.held.Newest().header;
}

PictureOut DecodeNoted(PlayRun& run, uint32_t length)
{
    CVideoDecoder& decoder = run.port.m_VideoDecoder;
    const int32_t before = decoder.Held();
    // The payload of length bytes in the run's frame buffer, into the kept picture.
    const DecodeResult result = decoder.Decode(run.frame, int32_t(length), run.kept);
    const int32_t after = decoder.Held();
    // A picture came out when one was good, or refused while the instance was kept; the
    // frame was taken when the count of what is held says so. A frame the decoder did
    // not take (parameter sets alone, a leading picture it passes over) is no picture
    // to wait for.
    const bool came =
        result == DecodeResult::Picture || (result != DecodeResult::NoPicture && after > 0);
    const bool taken = length > 0 && after - before + (came ? 1 : 0) > 0;
    std::optional<HeldFrame> notTaken;
    bool leading = false;
    if (!taken) {
        notTaken = run.held.GiveUpLeading();
        leading = notTaken.has_value();
        if (!leading)
            notTaken = run.held.DropNewest();
    }
    return Settle(run, result, after, notTaken, leading);
}

PictureOut DrainHeld(PlayRun& run)
{
    CVideoDecoder& decoder = run.port.m_VideoDecoder;
    if (decoder.Held() == 0) {
        run.held.Clear();
        return PictureOut{DecodeResult::NoPicture, std::nullopt, std::nullopt};
    }
    const DecodeResult result = decoder.Drain(run.kept);
    return Settle(run, result, decoder.Held(), std::nullopt);
}

void FlushHeld(PlayRun& run)
{
    CVideoDecoder& decoder = run.port.m_VideoDecoder;
    if (decoder.Held() != 0)
        decoder.Flush();
    run.held.Clear();
}

void CallDecodeCallback(PlayerPort& port, const PictureView& picture, const FrameHeader& frame)
{
    DecCallBack callback = port.m_Callbacks.m_pfnDecCallBack.load(std::memory_order_acquire);
    if (callback == nullptr)
        return;
    FrameInfo info{picture.nWidth, picture.nHeight, int32_t(StampMs(frame)), picture.nOutputType,
                   kCallbackFrameRate};
    callback(port.m_Id.m_nPort, picture.pY, PictureBytes(picture), &info, picture.pU, picture.pV);
}

} // namespace tavlo
