// Sound exports: the client ports' sound threads, one port alone or several beside each
// other, and the volume of their outputs; and the talk-back output on port 128, which
// plays voice frames that the client receives outside any stream.

#include <array>
#include <cstring>
#include <mutex>
#include <optional>

#include "ports/LastHeaders.h"
#include "ports/PortAccess.h"
#include "ports/ProcessSettings.h"
#include "ports/soundthread/SoundThread.h"
#include "ports/threads/PortThreads.h"
#include "Tavlo_PlaySDK.h"

using namespace tavlo;

namespace {

// PlaySound and StopSound end every port's sound one after the other; taken in turn,
// two of them on different client threads cannot leave two ports sounding. Never taken
// on a sound thread (both refuse there), so a join under it never waits for a thread
// that waits for it.
std::mutex g_csSoundPorts;

bool CarriesSound(const PlayerPort& p)
{
    const uint32_t kind = p.m_Stream.m_nStreamKind.load(std::memory_order_acquire);
    return kind == 2 || kind == 3;
}

void EndEveryPortsSound()
{
    for (uint32_t i = 0; i < kClientPortCount; ++i)
        StopSoundThread(g_PlayerPorts[i]);
}

// The flags that let a thread play; stream kinds without sound start none. Set again
// under the thread lock just before a new thread is made: a stop on another client
// thread that came in between would leave it a thread that ends at once, and that
// every later start would take for a run.
void LetSound(PlayerPort& p)
{
    p.m_Audio.m_bStopSound = 0;
    p.m_Audio.m_bSoundHold = 0;
}

// The output's volume on the player's scale; 0 when it has no buffer.
int32_t VolumeOf(const CSound& sound)
{
    int32_t volume = 0;
    return sound.GetVolume(volume) ? volume : 0;
}

PlayerPort& TalkBack()
{
    return g_PlayerPorts[kTalkBackPort];
}

// One talk-back voice frame: the G.711 header announces 320 bytes, and the buffer
// behind it holds 640.
constexpr uint32_t kTalkBackFrameBytes = 320;

// Port 128's decoder state, for clients that give voice frames from several threads.
std::mutex g_csTalkBackDecoder;

} // namespace

// A speed other than 0 starts the thread held at its gate, as Fast and Slow hold it.
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_PlaySound(uint32_t nPort)
{
    return WithPort(nPort, 0, [](PlayerPort& p) {
        if (OnSoundThread())
            return 0;
        std::lock_guard ports(g_csSoundPorts);
        EndEveryPortsSound();
        LetSound(p);
        if (!CarriesSound(p))
            return 1;
        StartSoundThread(p, SoundThreadProc, [&] {
            LetSound(p);
            SetLastAudioHeader(p.m_Audio, FrameHeader{});
        });
        g_nSoundPort = p.m_Id.m_nPort;
        // The speed read under the thread lock, with which Fast and Slow change it.
        DecideSoundHold(p, [&]() -> std::optional<bool> {
            if (p.m_Play.m_nSpeed.load() != 0)
                return true;
            return std::nullopt;
        });
        return 1;
    });
}

// Ends no other port's sound, and holds nothing: away from speed 0 the thread holds by
// itself.
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_PlaySoundShare(uint32_t nPort)
{
    return WithPort(nPort, 0, [](PlayerPort& p) {
        LetSound(p);
        if (!CarriesSound(p))
            return 1;
        StartSoundThread(p, SoundThreadProc, [&] { LetSound(p); });
        g_nSoundPort = p.m_Id.m_nPort;
        return 1;
    });
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_StopSound(void)
{
    if (OnSoundThread())
        return 0;
    std::lock_guard ports(g_csSoundPorts);
    EndEveryPortsSound();
    return 1;
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_StopSoundShare(uint32_t nPort)
{
    return WithPort(nPort, 0, [](PlayerPort& p) {
        if (OnSoundThreadOf(p))
            return 0;
        StopSoundThread(p);
        return 1;
    });
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetVolume(uint32_t nPort, uint32_t nVolume)
{
    return WithPort(nPort, 0, [&](PlayerPort& p) { return p.m_Sound.SetVolume(uint16_t(nVolume)); });
}

// 0 also when the output has no buffer.
TAVLO_API int32_t TAVLO_CALL Tavlo_MP4Play_GetVolume(uint32_t nPort)
{
    return WithPort(nPort, 0, [](PlayerPort& p) { return VolumeOf(p.m_Sound); });
}

// Starts port 128's output afresh; playing applies the stored volume, so it sounds.
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_PlaySoundEX(void)
{
    CSound& sound = TalkBack().m_Sound;
    sound.Mute();
    sound.Stop();
    sound.Init();
    sound.Play();
    return 1;
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_StopSoundEX(void)
{
    CSound& sound = TalkBack().m_Sound;
    sound.Mute();
    sound.Stop();
    return 1;
}

// One G.711 voice frame (codec 1 A-law, 2 mu-law) of 320 to 640 bytes, of which the
// first 320 are played: decoded as the sound thread decodes a frame of that codec and
// pushed without waiting. A frame that reaches no initialised output, or a full ring,
// is lost. Null data, other lengths and other codecs give 0 and push nothing.
TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_InputAudioEX(const uint8_t* pBuf, uint32_t nSize,
                                                           int32_t nCodec)
{
    if (pBuf == nullptr || nSize < kTalkBackFrameBytes || nSize > kMaxAudioPayload)
        return 0;
    if (nCodec != kCodecALaw && nCodec != kCodecMuLaw)
        return 0;
    std::array<uint8_t, kSoundInputBytes> input{};
    alignas(int16_t) std::array<uint8_t, kSoundOutputBytes> output{};
    std::memcpy(input.data() + kVoiceSlotBytes, pBuf, nSize);
    FrameHeader header{};
    header.frameType = kFrameTypeAudio;
    header.width = uint16_t(nCodec); // the audio codec byte
    header.dataLen = nSize;
    PlayerPort& talk = TalkBack();
    {
        std::lock_guard decoder(g_csTalkBackDecoder);
        DecodeVoiceFrame(talk.m_AudioDecoder, header, nSize, input.data(), output.data());
    }
    talk.m_Sound.PushBlock(output.data(), int32_t(kPcmBlockBytes), 1);
    return 1;
}

TAVLO_API TAVLO_BOOL TAVLO_CALL Tavlo_MP4Play_SetVolumeEX(uint32_t nVolume)
{
    return TalkBack().m_Sound.SetVolume(uint16_t(nVolume));
}

TAVLO_API int32_t TAVLO_CALL Tavlo_MP4Play_GetVolumeEX(void)
{
    return VolumeOf(TalkBack().m_Sound);
}
