// The log lines of the enhancement libraries: printf to standard output, each
// carrying the library's tag, the source file, the function and the source line.
#pragma once

#include <cstdio>

namespace mivo_frame {

// A function name qualified by namespace and class, as "ns::Class::func".
struct FuncName {
    char text[192];
    const char* c_str() const { return text; }
};

// Builds "ns::cls::func"; func is the compiler's bare __func__ of a member.
inline FuncName MemberName(const char* ns, const char* cls, const char* func)
{
    FuncName name;
    std::snprintf(name.text, sizeof name.text, "%s::%s::%s", ns, cls, func);
    return name;
}

template <class Lib>
void LogEntered(const char* file, const char* func, int line)
{
    std::printf("[%s: %s: %s] %d entered \n", Lib::kTag, file, func, line);
}

template <class Lib>
void LogWarn(const char* file, const char* func, int line)
{
    std::printf("WARN.[%s: %s::%s : %d] \n", Lib::kTag, file, func, line);
}

template <class Lib>
void LogInfo(const char* file, const char* func, int line)
{
    std::printf("INFO.[%s: %s::%s: %d] \n", Lib::kTag, file, func, line);
}

} // namespace mivo_frame

// The plain line, written from a member of class cls of library Lib.
#define MIVO_LOG(Lib, cls)                                                             \
    ::mivo_frame::LogEntered<Lib>(                                                     \
        __FILE__, ::mivo_frame::MemberName(Lib::kNamespace, cls, __func__).c_str(), \
        __LINE__)
// The plain line of a C interface function, named by fn (its own __func__).
#define MIVO_LOG_C(Lib, fn) ::mivo_frame::LogEntered<Lib>(__FILE__, fn, __LINE__)
// The warning and information lines; the caller writes the detail line after.
#define MIVO_LOG_WARN(Lib, cls)                                                        \
    ::mivo_frame::LogWarn<Lib>(                                                        \
        __FILE__, ::mivo_frame::MemberName(Lib::kNamespace, cls, __func__).c_str(), \
        __LINE__)
#define MIVO_LOG_INFO(Lib, cls)                                                        \
    ::mivo_frame::LogInfo<Lib>(                                                        \
        __FILE__, ::mivo_frame::MemberName(Lib::kNamespace, cls, __func__).c_str(), \
        __LINE__)
// The plain line of a member of cls whose bare name func is passed in, for a
// shared body that runs on behalf of a named operation.
#define MIVO_LOG_AS(Lib, cls, func)                                                 \
    ::mivo_frame::LogEntered<Lib>(                                                  \
        __FILE__, ::mivo_frame::MemberName(Lib::kNamespace, cls, func).c_str(), \
        __LINE__)
