/*
 * Formats an OpenCV exception as one line on standard error. The raising path writes that line
 * first and then throws a ReportedError, a type videoStabYuv420 catches separately so the line
 * isn't written twice.
 */
#include "OpenCvError.h"

#include <opencv2/core/core_c.h>

#include <cstdio>

namespace mivo_videostab {

void writeOpenCvErrorLine(const cv::Exception& e)
{
    std::fprintf(stderr, "OpenCV Error: %s (%s) in %s, file %s, line %d\n", cvErrorStr(e.code),
                 e.err.c_str(), e.func.empty() ? "unknown function" : e.func.c_str(),
                 e.file.c_str(), e.line);
    std::fflush(stderr);
}

void raiseOpenCvError(int code, const char* message, const char* func, const char* file,
                      int line)
{
    ReportedError e(code, message, func, file, line);
    writeOpenCvErrorLine(e);
    throw e;
}

} // namespace mivo_videostab
