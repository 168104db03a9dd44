#include "ports/soundthread/SoundThread.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "decode/CAudioDecoder.h"
#include "ports/LastHeaders.h"
#include "ports/PlayerPort.h"
#include "ports/RunStop.h"

namespace tavlo {

namespace {

constexpr uint32_t kVideoAndAudio = 3;
// A held or paused pass waits this long, so that a thread with nothing to play does
// not spin.
constexpr int64_t kIdlePassMs = 40;
constexpr int64_t kNoFramePassMs = 2;
// The decode callbacks' frame info for sound: type 101 for DecCallBack, 102 for
// DecCallBackEx.
constexpr int32_t kSoundType = 101;
constexpr int32_t kSoundTypeEx = 102;
constexpr int32_t kCallbackFrameRate = 25;
// Where a codec-10 payload's own voice frame begins.
constexpr uint32_t kPrefixBytes = 8;

// Zeroed, so that a refused first frame hands on silence.
PayloadBlock AllocZeroed(uint32_t bytes)
{
    return PayloadBlock(static_cast<uint8_t*>(std::calloc(bytes, 1)));
}

struct SoundRun {
    PlayerPort& port;
    const RunStop& stop;
    uint8_t* input;  // kSoundInputBytes
    uint8_t* output; // kSoundOutputBytes
    int32_t noWait;  // real time: a block that finds the ring full is dropped
};

bool HasWindow(const PlayerPort& port)
{
    return port.m_View.m_hWnd.load(std::memory_order_acquire) != 0;
}

bool InDecodeCallbackMode(const PlayerPort& port)
{
    return port.m_Callbacks.m_bDecCallBack.load() != 0;
}

SoundPassState StateOf(const PlayerPort& port)
{
    SoundPassState s;
    s.hold = port.m_Audio.m_bSoundHold.load() != 0;
    s.streamKind = port.m_Stream.m_nStreamKind.load(std::memory_order_acquire);
    s.speed = port.m_Play.m_nSpeed.load();
    s.window = HasWindow(port);
    s.decodeCallbacks = InDecodeCallbackMode(port);
    s.file = port.m_Stream.InFileMode();
    return s;
}

// Reads the next audio frame of the mode's source behind the header slot. The header
// the reader leaves becomes the port's audio clock. False when no frame came.
bool ReadFrame(SoundRun& run, FrameHeader& header, uint32_t& got)
{
    PlayerPort& port = run.port;
    const FrameHeader before = LastAudioHeader(port.m_Audio);
    header = before;
    got = 0;
    uint8_t* payload = run.input + kVoiceSlotBytes;
    const bool read = port.Source().NextAudioFrame(payload, got, header);
    if (std::memcmp(&header, &before, sizeof header) != 0)
        SetLastAudioHeader(port.m_Audio, header);
    return read;
}

// Decode-callback mode: one frame info for both callbacks, its type changed between
// them. The byte count is the 16-bit length sign-extended.
void HandToCallbacks(SoundRun& run, const FrameHeader& header, uint16_t length)
{
    PlayerPort& port = run.port;
    const PortCallbacks& cb = port.m_Callbacks;
    const int32_t bytes = int16_t(length);
    FrameInfo info{0, 0, int32_t(StampMs(header)), kSoundType, kCallbackFrameRate};
    if (DecCallBack callback = cb.m_pfnDecCallBack.load(std::memory_order_acquire))
        callback(port.m_Id.m_nPort, run.output, bytes, &info,
                 reinterpret_cast<uint8_t*>(uintptr_t(cb.m_nDecReserved1)),
                 reinterpret_cast<uint8_t*>(uintptr_t(cb.m_nDecReserved2)));
    info.type = kSoundTypeEx;
    if (DecCallBackEx callback = cb.m_pfnDecCallBackEx.load(std::memory_order_acquire))
        callback(port.m_Id.m_nPort, run.output, bytes, &info, uintptr_t(cb.m_nDecReserved1));
}

// The output starts the first time and gets its stored volume back every time, which
// lifts a mute; a waiting push paces the thread to the output's clock.
void PlayBlock(SoundRun& run, uint16_t length)
{
    CSound& sound = run.port.m_Sound;
    sound.Play();
    if (int16_t(length) > 0)
        sound.PushBlock(run.output, int16_t(length), run.noWait);
}

// One pass, in its fixed order.
void Pass(SoundRun& run)
{
    PlayerPort& port = run.port;
    // The speed exports' hold: here, where the thread holds no lock.
    if (!port.m_Audio.m_SoundGate.Pass(run.stop) || run.stop.Asked())
        return;
    uint16_t length = 0;
    if (IsHeldPass(StateOf(port))) {
        port.m_Sound.Stop();
        run.stop.Sleep(kIdlePassMs);
        return;
    }
    if (port.m_Play.m_bPause.load() != 0) {
        run.stop.Sleep(kIdlePassMs);
        return;
    }
    FrameHeader header;
    uint32_t got = 0;
    if (!ReadFrame(run, header, got)) {
        if (HasWindow(port))
            port.m_Sound.Mute();
        run.stop.Sleep(kNoFramePassMs);
        return;
    }
    if (IsAudioFrame(header))
        length = DecodeVoiceFrame(port.m_AudioDecoder, header, got, run.input, run.output);
    if (InDecodeCallbackMode(port))
        HandToCallbacks(run, header, length);
    else if (HasWindow(port))
        PlayBlock(run, length);
}

void EndRun(SoundRun& run)
{
    PlayerPort& port = run.port;
    port.Source().SoundRunEnded();
    if (HasWindow(port)) {
        port.m_Sound.Mute();
        port.m_Sound.Stop();
    }
    SetLastAudioHeader(port.m_Audio, FrameHeader{});
}

} // namespace

uint16_t DecodeVoiceFrame(CAudioDecoder& decoder, const FrameHeader& header, uint32_t got,
                          uint8_t* input, uint8_t* output)
{
    uint8_t* payload = input + kVoiceSlotBytes;
    int16_t* samples = reinterpret_cast<int16_t*>(output);
    uint16_t length = uint16_t(header.dataLen & 0xFFFF);
    const uint8_t codec = AudioCodec(header);
    switch (codec) {
    case kCodecPcm:
        got = std::min(got, kMaxAudioPayload);
        std::memcpy(output, payload, got);
        length = uint16_t(got & 0xFFFF);
        break;
    case kCodecALaw:
    case kCodecMuLaw:
        CAudioDecoder::PutVoiceHeader(input, CAudioDecoder::kHeaderG711);
        decoder.Decode(codec, input, samples, length);
        break;
    case kCodecG726At24:
        CAudioDecoder::PutVoiceHeader(input, CAudioDecoder::kHeaderG726At24);
        decoder.Decode(CAudioDecoder::kTypeG726_24, input, samples, length);
        break;
    case kCodecDvi4:
        CAudioDecoder::PutVoiceHeader(input, CAudioDecoder::kHeaderDvi4);
        decoder.Decode(CAudioDecoder::kTypeDvi4, input, samples, length);
        break;
    case kCodecG726At16:
        decoder.Decode(CAudioDecoder::kTypeG726_16, payload, samples, length);
        break;
    case kCodecPrefixedDvi4:
        decoder.Decode(CAudioDecoder::kTypeDvi4, payload + kPrefixBytes, samples, length);
        break;
    default:
        break;
    }
    return length;
}

bool IsHeldPass(const SoundPassState& s)
{
    return s.hold || s.streamKind != kVideoAndAudio || s.speed != 0 ||
           (s.file && !s.window && !s.decodeCallbacks);
}

void SoundThreadProc(PlayerPort& port, const RunStop& stop)
{
    // Allocated once for the run.
    const PayloadBlock input = AllocZeroed(kSoundInputBytes);
    const PayloadBlock output = AllocZeroed(kSoundOutputBytes);
    if (!input || !output)
        return;
    SoundRun run{port, stop, input.get(), output.get(),
                 port.m_Stream.m_OpenMode.load() == OpenMode::RealTime ? 1 : 0};
    if (HasWindow(port) && !port.m_Sound.m_Device.m_bInited.load(std::memory_order_acquire))
        port.m_Sound.Init();
    while (!stop.Asked())
        Pass(run);
    EndRun(run);
}

} // namespace tavlo
