#pragma once
// Files of the running test case in the test's temporary folder. Each case runs in a
// process of its own, side by side with the others: a name of the case alone.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace tavlo::test {

// TempDir()/Suite.Case.name, the slashes of parameterised names taken out.
inline std::string TempPath(const std::string& name)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string prefix = std::string(info->test_suite_name()) + "." + info->name() + ".";
    for (char& c : prefix)
        if (c == '/')
            c = '_';
    return ::testing::TempDir() + prefix + name;
}

// A file of the running case, removed with the object.
class TempFile {
public:
    explicit TempFile(const std::string& name) : m_path(TempPath(name)) {}
    ~TempFile() { std::remove(m_path.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace tavlo::test
