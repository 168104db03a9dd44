#pragma once
// One port of the player's own port table (the static libraries), with a recording of
// numbered frames written at test time and opened on it, and a stand-in for its play
// thread where a test needs the port to count as playing without one that reads.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "RecWriter.h"
#include "Tavlo_PlaySDK.h"
#include "TavloPlatform.h"
#include "VideoSource.h"
#include "ports/Lifecycle.h"
#include "ports/PlayerPort.h"

namespace tavlo::steptest {

class StaticPortFixture : public ::testing::Test {
public:
    static constexpr uint32_t kPort = 2;

protected:
    static void SetUpTestSuite()
    {
        TavloPlatform_SelectSoundOutput(TAVLO_SOUND_OUTPUT_NULL);
        LibraryLoad();
    }
    void TearDown() override
    {
        Tavlo_MP4Play_Stop(kPort);
        Tavlo_MP4Play_CloseFile(kPort);
        Tavlo_MP4Play_CloseStream(kPort);
        std::remove(Path().c_str());
        PortPlay& play = port.m_Play;
        play.m_bReqSetFrameNum = 0;
        play.m_bReqSetPlayedTime = 0;
        play.m_bReqOneByOneBack = 0;
        play.m_bReqOneByOne = 0;
        port.m_Stream.m_bSpeedCtrl = 1;
    }

    std::string Path() const
    {
        std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : test)
            if (c == '/')
                c = '_';
        return ::testing::TempDir() + "steps_" + test + ".rec";
    }

    // Writes a recording of frames that carry no picture (a key frame every keyInterval)
    // and opens it on the port.
    void OpenPatternFile(rec::RecordingPlan plan, uint32_t keyInterval, uint32_t keyBytes = 400)
    {
        rec::PatternVideoSource video(176, 144, keyInterval, keyBytes, 100);
        recording = rec::WriteRecording(plan, video);
        ASSERT_TRUE(rec::SaveFile(Path(), recording.bytes));
        ASSERT_EQ(Tavlo_MP4Play_OpenFile(kPort, Path().c_str()), 1);
    }

    // A thread object that does nothing until the port is stopped: the port plays, and
    // nothing serves its requests.
    void StartStandIn()
    {
        PortPlay& play = port.m_Play;
        play.m_bStopPlay = 0;
        std::lock_guard lock(play.m_csThreads);
        play.m_hPlayThread = std::thread([&play] {
            while (!play.m_bStopPlay.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    }

    PlayerPort& port = g_PlayerPorts[kPort];
    rec::Recording recording;
};

} // namespace tavlo::steptest
