#pragma once
// A recording played through the player's exports in decode-callback mode, every
// picture handed to the callback copied, and a hook on the play thread after each.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EnhanceTestSupport.h"
#include "PlayTestSupport.h"

namespace tavlo::test {

struct Handed {
    std::shared_ptr<DecodedPicture> picture; // a copy of what the callback was given
    const uint8_t* y = nullptr;               // the luma plane as given
    int32_t size = 0;
    FrameInfo info{};
};

// The synthetic scene coded as H.264, 176 x 144, written to the file: `frames`
// frames, one key frame every 25.
void WriteScene(const playtest::TempFile& file, uint32_t frames);

// Opens the file on the port, plays it with decode callbacks until `count` pictures
// came (30 s at most), stops and closes it. onPicture(index) runs on the play thread
// inside the callback, after the picture was copied.
std::vector<Handed> PlayAndCapture(uint32_t port, const std::string& path, size_t count,
                                   std::function<void(size_t)> onPicture = {});

// The pictures' views, for the reference.
PictureView ViewOf(const Handed& h);

} // namespace tavlo::test
