#pragma once
// Keeps libavcodec's and libswscale's messages about the decoder library's own
// work off the process's output: the player never prints.
//
// A process-wide log callback drops every message whose context (or a parent of
// it) is registered here, and every message without a context; the rest go to
// libavutil's default logger as before.

namespace tavlo::codec {

// Installs the callback (once per process).
void InstallQuietLog();

// Marks a log context (an AVCodecContext, its private data, a scaler) as ours
// for as long as the object lives.
class QuietLogContext {
public:
    QuietLogContext() = default;
    explicit QuietLogContext(void* context);
    ~QuietLogContext();
    QuietLogContext(const QuietLogContext&) = delete;
    QuietLogContext& operator=(const QuietLogContext&) = delete;

    void Reset(void* context = nullptr);

private:
    void* m_context = nullptr;
};

} // namespace tavlo::codec
