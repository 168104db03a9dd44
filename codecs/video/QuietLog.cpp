#include "QuietLog.h"

#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <unordered_set>

extern "C" {
#include <libavutil/log.h>
}

namespace tavlo::codec {

namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_multiset<const void*> contexts;
};

Registry& Contexts()
{
    static Registry* registry = new Registry(); // outlives every static destructor
    return *registry;
}

// Whether the context or one of its parents (as their classes name them) is ours.
bool IsOurs(const void* context)
{
    Registry& r = Contexts();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (int depth = 0; context && depth < 8; ++depth) {
        if (r.contexts.count(context))
            return true;
        const AVClass* cls = *static_cast<const AVClass* const*>(context);
        if (!cls || cls->parent_log_context_offset <= 0)
            return false;
        context = *reinterpret_cast<const void* const*>(static_cast<const uint8_t*>(context) +
                                                        cls->parent_log_context_offset);
    }
    return false;
}

void QuietCallback(void* context, int level, const char* fmt, va_list args)
{
    if (!context || IsOurs(context))
        return;
    av_log_default_callback(context, level, fmt, args);
}

} // namespace

void InstallQuietLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(QuietCallback); });
}

QuietLogContext::QuietLogContext(void* context) { Reset(context); }

QuietLogContext::~QuietLogContext() { Reset(); }

void QuietLogContext::Reset(void* context)
{
    if (context == m_context)
        return;
    Registry& r = Contexts();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (m_context) {
        auto it = r.contexts.find(m_context);
        if (it != r.contexts.end())
            r.contexts.erase(it);
    }
    m_context = context;
    if (m_context)
        r.contexts.insert(m_context);
}

} // namespace tavlo::codec
