#pragma once
// The player's own port table (its components linked into the test program), loaded
// once for a suite with its sound going to the null output; and one port of it with a
// recording of frames written at test time and opened on it, and a stand-in for its
// play thread where a test needs the port to count as playing without one that reads.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "RecWriter.h"
#include "StandInThreads.h"
#include "Tavlo_PlaySDK.h"
#include "TavloPlatform.h"
#include "TempFile.h"
#include "VideoSource.h"
#include "ports/Lifecycle.h"
#include "ports/PlayerPort.h"

namespace tavlo::test {

class LoadedPlayer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        TavloPlatform_SelectSoundOutput(TAVLO_SOUND_OUTPUT_NULL);
        LibraryLoad();
    }
};

class LoadedPort : public LoadedPlayer {
public:
    static constexpr uint32_t kPort = 2;

protected:
    void TearDown() override
    {
        Tavlo_MP4Play_Stop(kPort);
        Tavlo_MP4Play_CloseFile(kPort);
        Tavlo_MP4Play_CloseStream(kPort);
        PortPlay& play = port.m_Play;
        play.m_bReqSetFrameNum = 0;
        play.m_bReqSetPlayedTime = 0;
        play.m_bReqOneByOneBack = 0;
        play.m_bReqOneByOne = 0;
        port.m_Stream.m_bSpeedCtrl = 1;
    }

    const std::string& Path() const { return file.Path(); }

    // Writes a recording of frames that carry no picture (a key frame every keyInterval)
    // and opens it on the port.
    void OpenPatternFile(rec::RecordingPlan plan, uint32_t keyInterval, uint32_t keyBytes = 400)
    {
        rec::PatternVideoSource video(176, 144, keyInterval, keyBytes, 100);
        recording = rec::WriteRecording(plan, video);
        ASSERT_TRUE(rec::SaveFile(Path(), recording.bytes));
        ASSERT_EQ(Tavlo_MP4Play_OpenFile(kPort, Path().c_str()), 1);
    }

    // A play thread that does nothing until the port is stopped: the port plays, and
    // nothing serves its requests.
    void StartStandIn() { ASSERT_EQ(StartPlayStandIn(port), StartResult::Started); }

    PlayerPort& port = g_PlayerPorts[kPort];
    TempFile file{"port.rec"};
    rec::Recording recording;
};

} // namespace tavlo::test
