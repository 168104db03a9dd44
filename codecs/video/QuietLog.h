#pragma once
// Keeps libavcodec's messages about the decoder library's own work off the
// process's output without touching the process's logger: the player never
// prints, and the log callback and level belong to the client.
//
// Every codec context of the library gets a log level offset that moves its
// messages below the most verbose level a logger can be set to (AV_LOG_TRACE),
// so that the default logger, and any callback that honours av_log_get_level(),
// drops them; the colour bits of a level are left as they are.

struct AVCodecContext;

namespace tavlo::codec {

// Offset added to the level of every message of a quieted context.
inline constexpr int kQuietLogOffset = 100;

// Quiets the messages of one codec context (null is ignored).
void QuietLog(AVCodecContext* context);

} // namespace tavlo::codec
