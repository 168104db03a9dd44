// The decoder library keeps libavcodec's messages about its own work off stderr,
// and leaves other users' messages alone.

#include <gtest/gtest.h>

#include <memory>

extern "C" {
#include <libavutil/log.h>
}

#include "CodecTestSupport.h"
#include "codecs/video/MivoDec.h"
#include "codecs/video/QuietLog.h"
#include "VideoEncoder.h"

namespace tavlo::codec {
namespace {

using namespace test;

TEST(QuietLog, DamagedStreamsLeaveNoMessages)
{
    // One capture spans both codecs and all seeds, so a single line on stderr from any decode
    // fails the check at the end.
    testing::internal::CaptureStderr();
    for (auto codec : {videoenc::Codec::H264, videoenc::Codec::H265}) {
        const auto frames = videoenc::EncodeSynthetic(codec, 96, 64, 6, 3, 25);
        ASSERT_EQ(frames.size(), 6u);
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            Instance dec = NewInstance();
            const Bytes noise = test::Noise(256, seed);
            for (size_t i = 0; i < frames.size(); ++i) {
                Bytes f = frames[i].data;
                // Six bytes are hit, at offsets taken from noise 0 to 5 with masks from noise 8 to
                // 13. A noise byte of 10 in a frame of 1000 bytes gives 10 * 131 = 1310, so offset
                // 310. The "| 1" keeps a mask from being zero, which would change nothing.
                for (size_t k = 0; k < 6; ++k) // parameter sets included
                    f[noise[k] * 131u % f.size()] ^= noise[k + 8] | 1;
                DecOutput out;
                // The result is not looked at: damage may go unnoticed by the decoder, and only
                // stderr matters here.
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

// A log context of its own: an AVClass pointer first, as libavutil expects.
struct FakeContext {
    const AVClass* cls;
    FakeContext* parent;
};

AVClass MakeFakeClass()
{
    AVClass c{};
    c.class_name = "fake";
    c.item_name = av_default_item_name;
    c.version = LIBAVUTIL_VERSION_INT;
    // libavutil's default callback reads the parent's pointer at this byte offset in the context;
    // zero would mean that there is no parent.
    c.parent_log_context_offset = offsetof(FakeContext, parent);
    return c;
}

const AVClass kFakeClass = MakeFakeClass();

TEST(QuietLog, OnlyRegisteredContextsAreSilenced)
{
    InstallQuietLog();
    FakeContext ours{&kFakeClass, nullptr};
    FakeContext child{&kFakeClass, &ours}; // logs through a parent that is ours
    FakeContext foreign{&kFakeClass, nullptr};
    // Declared after ours and so destroyed before it: the registration never outlasts the context
    // it names.
    QuietLogContext registered(&ours);
    struct Case {
        const char* name;
        void* context;
        bool printed;
    };
    const Case cases[] = {
        {"registered", &ours, false},
        {"child of registered", &child, false},
        {"no context", nullptr, false},
        {"someone else's", &foreign, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        av_log(c.context, AV_LOG_ERROR, "message of %s\n", c.name);
        const std::string text = testing::internal::GetCapturedStderr();
        // The default callback writes the context's name and address before the text, so the
        // message is searched for, not compared whole.
        EXPECT_EQ(text.find(std::string("message of ") + c.name) != std::string::npos, c.printed)
            << text;
    }
    // ours itself lives on; only its registration ends, after which the same context must print
    // again.
    registered.Reset();
    testing::internal::CaptureStderr();
    av_log(&ours, AV_LOG_ERROR, "after release\n");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("after release"), std::string::npos);
}

} // namespace
} // namespace tavlo::codec
