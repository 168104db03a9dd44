#include "QuietLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace tavlo::codec {

// libavutil offsets the levels from AV_LOG_FATAL up to AV_LOG_TRACE (56); the
// default logger takes the level from the low byte, so the offset must lift
// every one of them past 56 and stay below 256.
static_assert(AV_LOG_FATAL + kQuietLogOffset > AV_LOG_TRACE);
static_assert(AV_LOG_TRACE + kQuietLogOffset < 256);

void QuietLog(AVCodecContext* context)
{
    if (context)
        context->log_level_offset = kQuietLogOffset;
}

} // namespace tavlo::codec
