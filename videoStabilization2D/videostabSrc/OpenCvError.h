// The error line that OpenCV 2.4's cv::error wrote to standard error before it
// threw; OpenCV 4 throws silently, so the library writes the line itself.
#pragma once

#include <opencv2/core.hpp>

namespace mivo_videostab {

// A cv::Exception whose line has already been written where it was raised.
class ReportedError : public cv::Exception {
public:
    using cv::Exception::Exception;
};

// Writes "OpenCV Error: <what the code means> (<message>) in <function>, file
// <file>, line <line>" to standard error.
void writeOpenCvErrorLine(const cv::Exception& e);

// Writes the line of a new error and throws it, as cv::error did.
[[noreturn]] void raiseOpenCvError(int code, const char* message, const char* func,
                                   const char* file, int line);

} // namespace mivo_videostab

// A failed check of the library's own, raised as OpenCV's assertion error (-215).
#define MIVO_VIDEOSTAB_ASSERT(expr, func)                                                   \
    do {                                                                                    \
        if (!(expr))                                                                        \
            ::mivo_videostab::raiseOpenCvError(cv::Error::StsAssert, #expr, func, __FILE__, \
                                               __LINE__);                                   \
    } while (0)
