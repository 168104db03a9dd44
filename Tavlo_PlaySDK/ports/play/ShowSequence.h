#pragma once
// The show sequence that normal play and the steps share: the display callback, the
// target window, the surface size (reduced for small windows in decoder mode 1), the
// lock of the picture surface, the copy with brightness and contrast, the unlock and the
// blit of the whole picture or of the zoom rectangle. And muting.

#include <cstdint>

#include "decode/PictureView.h"

namespace tavlo {

struct PlayerPort;
class RunStop;

// The port's sound buffer to the lowest volume; CSound::Play lifts it again.
void Mute(PlayerPort& port);

// stride x height x 3 / 2 of the picture, as the display and decode callbacks are given
// it (32-bit, wrapping).
int32_t PictureBytes(const PictureView& picture);

struct SurfaceSize {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const SurfaceSize&) const = default;
};

// The picture's size, or in decoder mode 1 a quarter or a half of it when the target
// window is at most that high.
SurfaceSize ShowSurfaceSize(int32_t decoderMode, int32_t width, int32_t height,
                            int32_t targetHeight);

enum class ShowResult { Shown, NotShown, Stopped };

// Normal play: a picture whose surface cannot be locked is not shown (it is still
// paced); the blit waits for the vertical blank when the port's picture quality asks.
ShowResult ShowPicture(PlayerPort& port, const PictureView& picture);

// The steps: a failed lock is tried again every 4 ms until it succeeds, a stop is asked
// (Stopped) or about 250 ms have passed (NotShown), so that a window that cannot be
// drawn into never wedges the port; the blit never waits for the vertical blank.
ShowResult ShowPictureForStep(PlayerPort& port, const PictureView& picture, const RunStop& stop);

} // namespace tavlo
