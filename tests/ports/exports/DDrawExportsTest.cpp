// The exports that set up and release every port's sound output, and the sound
// teardown at unload.

#include <gtest/gtest.h>

#include <vector>

#include "TavloPlatform.h"
#include "Tavlo_PlaySDK.h"
#include "ports/Lifecycle.h"
#include "ports/PlayerPort.h"

namespace tavlo {
namespace {

class DDrawExportsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The capture output is chosen before the library is loaded and before any port sets up
        // its sound.
        ASSERT_EQ(TavloPlatform_SelectSoundOutput(TAVLO_SOUND_OUTPUT_CAPTURE), 1);
        LibraryLoad();
        window = TavloPlatform_CreateMemoryWindow(0, 0, 64, 48);
        ASSERT_NE(window, TAVLO_HWND(0));
    }

    // Starts the output of a port with a block waiting, so that a writer runs.
    static void Sound(uint32_t index)
    {
        // A bare buffer would not test the teardown fully; it must also stop a running writer
        // thread, which the last check here confirms.
        CSound& sound = g_PlayerPorts[index].m_Sound;
        ASSERT_EQ(sound.Play(), 1);
        std::vector<uint8_t> block(kPcmBlockBytes, 3);
        ASSERT_EQ(sound.PushBlock(block.data(), int32_t(block.size()), 1), 1);
        ASSERT_TRUE(sound.m_Writer.m_hWriterThread.joinable());
    }

    static void ExpectTornDown(const char* when)
    {
        // Every port of the table is checked, those that never played included. A thread that is
        // not joinable has been joined or was never started.
        for (uint32_t i = 0; i < kPortTableSize; ++i) {
            CSound& sound = g_PlayerPorts[i].m_Sound;
            ASSERT_EQ(sound.m_Device.m_bInited.load(), 0) << when << ", port " << i;
            ASSERT_EQ(sound.m_Device.m_pDSBuffer.load(), nullptr) << when << ", port " << i;
            ASSERT_FALSE(sound.m_Writer.m_hWriterThread.joinable()) << when << ", port " << i;
            ASSERT_EQ(sound.m_Device.m_bPlaying.load(), 0) << when << ", port " << i;
        }
    }

    TAVLO_HWND window = 0;
};

TEST_F(DDrawExportsTest, InitDDrawGivesEveryPortTheWindowAndItsSoundBuffer)
{
    ASSERT_EQ(Tavlo_MP4Play_InitDDraw(window), 1);
    for (uint32_t i = 0; i < kPortTableSize; ++i) {
        EXPECT_EQ(g_PlayerPorts[i].m_View.m_hWnd.load(), window) << "port " << i;
        EXPECT_EQ(g_PlayerPorts[i].m_Sound.m_Device.m_bInited.load(), 1) << "port " << i;
    }
    const auto device = g_pDirectSound.load();
    ASSERT_NE(device, nullptr);
    // Again: the buffers are kept.
    const auto buffer = g_PlayerPorts[kTalkBackPort].m_Sound.m_Device.m_pDSBuffer.load();
    // A second set-up must not replace anything, so the buffer and the device are compared by
    // pointer.
    ASSERT_EQ(Tavlo_MP4Play_InitDDraw(window), 1);
    EXPECT_EQ(g_PlayerPorts[kTalkBackPort].m_Sound.m_Device.m_pDSBuffer.load(), buffer);
    EXPECT_EQ(g_pDirectSound.load(), device);
}

TEST_F(DDrawExportsTest, RealeseDDrawTearsDownEverySoundAndClosesTheZoomMutexes)
{
    ASSERT_EQ(Tavlo_MP4Play_InitDDraw(window), 1);
    // Two ports have a running writer while the others only hold buffers, so the release meets
    // both states.
    Sound(3);
    Sound(kTalkBackPort);
    ASSERT_EQ(Tavlo_MP4Play_RealeseDDraw(), 1);
    ExpectTornDown("released");
    for (uint32_t i = 0; i < kPortTableSize; ++i)
        EXPECT_FALSE(g_PlayerPorts[i].m_View.m_hZoomMutex.IsOpen()) << "port " << i;
    EXPECT_NE(g_pDirectSound.load(), nullptr) << "the device is never released";

    // The sound comes back on the next set-up; a zoom mutex with the next zoom.
    ASSERT_EQ(Tavlo_MP4Play_InitDDraw(window), 1);
    // The device outlived the release, and the set-up gives the port its buffer again. The zoom
    // mutex stays closed, because set-up does not open it.
    EXPECT_EQ(g_PlayerPorts[3].m_Sound.m_Device.m_bInited.load(), 1);
    EXPECT_FALSE(g_PlayerPorts[3].m_View.m_hZoomMutex.IsOpen());
    EXPECT_EQ(Tavlo_MP4Play_RealeseDDraw(), 1) << "released twice";
    ExpectTornDown("released again");
}

TEST_F(DDrawExportsTest, UnloadTearsDownTheSoundOfEveryPort)
{
    ASSERT_EQ(Tavlo_MP4Play_InitDDraw(window), 1);
    Sound(7);
    // The detach handler is called directly, with no release before it and with the writer of port
    // 7 running, so it has to do the whole sound teardown by itself.
    OnProcessDetach();
    ExpectTornDown("detached");
}

} // namespace
} // namespace tavlo
