// The three enhancement libraries of the handle-frame cases, and the log lines that
// the frame writes in each.
#pragma once

#include <string>

#include "DefogLibrary.h"
#include "HDLibrary.h"
#include "StabilizationLibrary.h"

namespace frame_test {

// The line a C function writes when it refuses a call.
template <class Lib>
std::string ApiLine(const std::string& function)
{
    return Lib::Line("EnhanceApi.h", Lib::kPrefix + function);
}

// The line a manager's operation writes when it refuses a call.
template <class Lib>
std::string ManagerLine(const std::string& operation)
{
    return Lib::Line("EngineMngr.h",
                     std::string(Lib::kNamespace) + "::" + Lib::kManager + "::" + operation);
}

} // namespace frame_test
