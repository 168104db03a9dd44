// The decoder library keeps libavcodec's messages about its own work off stderr
// and out of what a client's own logger shows, and leaves the client's logger
// (callback and level) and messages alone.

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "CodecTestSupport.h"
#include "codecs/video/MivoDec.h"
#include "VideoEncoder.h"

namespace tavlo::codec {
namespace {

using namespace test;

TEST(QuietLog, DamagedStreamsLeaveNoMessages)
{
    testing::internal::CaptureStderr();
    for (auto codec : {videoenc::Codec::H264, videoenc::Codec::H265}) {
        const auto frames = videoenc::EncodeSynthetic(codec, 96, 64, 6, 3, 25);
        ASSERT_EQ(frames.size(), 6u);
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            Instance dec = NewInstance();
            const Bytes noise = test::Noise(256, seed);
            for (size_t i = 0; i < frames.size(); ++i) {
                Bytes f = frames[i].data;
                for (size_t k = 0; k < 6; ++k) // parameter sets included
                    f[noise[k] * 131u % f.size()] ^= noise[k + 8] | 1;
                DecOutput out;
                Mivo_Dec_Frame(dec.get(), f.data(), static_cast<int32_t>(f.size()), 0, 0, &out);
            }
            // Frames after a missing key frame and garbage, which the decoders complain of.
            DecOutput out;
            const Bytes garbage = test::Noise(3000, seed + 100);
            Mivo_Dec_Frame(dec.get(), frames[1].data.data(),
                           static_cast<int32_t>(frames[1].data.size()), 0, 0, &out);
            Mivo_Dec_Frame(dec.get(), garbage.data(), static_cast<int32_t>(garbage.size()), 0, 0,
                           &out);
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A log context of the client's own: an AVClass pointer first, as libavutil expects.
struct ClientContext {
    const AVClass* cls;
};

AVClass MakeClientClass()
{
    AVClass c{};
    c.class_name = "client";
    c.item_name = av_default_item_name;
    c.version = LIBAVUTIL_VERSION_INT;
    return c;
}

const AVClass kClientClass = MakeClientClass();
ClientContext g_client{&kClientClass};

struct Message {
    const void* context;
    int level;
    std::string text;
};

// What the client's callback saw: every message, and those it shows (the ones at
// or above the level it has set, as a logger does).
struct Seen {
    std::mutex mutex;
    std::vector<Message> all;
    std::vector<Message> shown;
};
Seen g_seen;

void ClientCallback(void* context, int level, const char* fmt, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, args);
    std::lock_guard lock(g_seen.mutex);
    g_seen.all.push_back({context, level, text});
    if ((level & 0xFF) <= av_log_get_level())
        g_seen.shown.push_back({context, level, text});
}

// A client with a logger of its own at the most verbose level: the decoder
// library leaves the callback and the level as they are, the client's messages
// (with a context or without) all arrive, and among those the client's logger
// shows, none is the decoder's, though the decoder had things to say.
TEST(QuietLog, ClientLoggerKeepsItsMessagesAndShowsNoneOfTheDecoders)
{
    const int levelBefore = av_log_get_level();
    av_log_set_callback(ClientCallback);
    av_log_set_level(AV_LOG_TRACE);
    av_log(&g_client, AV_LOG_WARNING, "client before\n");

    const auto frames = videoenc::EncodeSynthetic(videoenc::Codec::H264, 96, 64, 6, 3, 25);
    ASSERT_EQ(frames.size(), 6u);
    {
        Instance dec = NewInstance();
        ASSERT_TRUE(dec);
        const Bytes garbage = test::Noise(3000, 17);
        Bytes damaged = frames[1].data;
        for (size_t i = damaged.size() / 3; i < damaged.size(); i += 7)
            damaged[i] ^= 0x5A;
        DecOutput out;
        for (const Bytes* f : std::initializer_list<const Bytes*>{&frames[0].data, &damaged, &frames[2].data, &garbage})
            Mivo_Dec_Frame(dec.get(), f->data(), static_cast<int32_t>(f->size()), 0, 0, &out);
    }
    av_log(nullptr, AV_LOG_INFO, "client without a context\n");
    av_log(&g_client, AV_LOG_DEBUG, "client after\n");
    const int levelDuring = av_log_get_level();

    av_log_set_callback(av_log_default_callback);
    av_log_set_level(levelBefore);

    EXPECT_EQ(levelDuring, AV_LOG_TRACE);
    std::lock_guard lock(g_seen.mutex);
    std::vector<std::string> shown;
    for (const Message& m : g_seen.shown)
        shown.push_back(m.text);
    EXPECT_EQ(shown, (std::vector<std::string>{"client before\n", "client without a context\n",
                                               "client after\n"}));
    size_t decoders = 0;
    for (const Message& m : g_seen.all) {
        if (m.context == &g_client || m.context == nullptr)
            continue;
        ++decoders;
        EXPECT_GT(m.level & 0xFF, AV_LOG_TRACE) << m.text;
    }
    EXPECT_GT(decoders, 0u) << "the damaged frames were expected to give messages";
}

} // namespace
} // namespace tavlo::codec
