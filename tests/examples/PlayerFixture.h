#pragma once
// What the tests of tavlo-play share: a folder of its own per test (the program's
// working folder, where its snapshots land), recordings written there by the writer,
// and the picture number read back from a snapshot file.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ProgramRun.h"

namespace tavlo::examples {

inline constexpr uint16_t kWidth = 176;
inline constexpr uint16_t kHeight = 144;

// The frame number drawn in a picture of RGB pixels 0x00RRGGBB, rows `width` apart;
// -1 when none can be read.
int PictureNumberOfRgb(const std::vector<uint32_t>& pixels, int width, int height);

// The frame number of the picture in a 24-bit BMP file; -1 when it cannot be read.
int BmpPictureNumber(const std::string& path);

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes `frames` H.264 frames of the moving scene, 25 per second, of the stream
    // kind (3: with a G.711 voice track) into the folder; the recording's path.
    std::string WriteRecording(const std::string& name, uint32_t frames, uint32_t kind = 3);
    // A file of the given bytes in the folder; its path.
    std::string WriteFile(const std::string& name, const std::string& bytes);
    // tavlo-play with the arguments, run in the folder.
    ProgramLaunch Player(std::vector<std::string> args) const;

    std::string dir;
};

} // namespace tavlo::examples
