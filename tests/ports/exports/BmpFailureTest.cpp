// Snapshots that cannot be written: both exports give 0 and leave no file of their
// own behind, while whatever else stood at the path stays. Each case runs in a child
// process of its own, which may change its user, its file-size limit or its mounts.

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BmpFile.h"
#include "TempFile.h"
#include "Tavlo_PlaySDK.h"

using tavlo::test::TempPath;

namespace {

constexpr int kSkip = 77;
constexpr int32_t kSide = 64; // a 64 x 64 picture: a file of 54 + 64 x 192 bytes

// What the path held before the snapshot, and must hold after it.
enum class Before { Nothing, File, Link };

struct UnwrittenCase {
    const char* name;
    // Runs in the child: makes writing under dir fail. False when it cannot (skipped).
    bool (*arrange)(const std::string& dir);
    const char* path; // under dir
    Before before;
};

void PrintTo(const UnwrittenCase& c, std::ostream* os)
{
    *os << c.name;
}

bool WriteSmallFile(const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    out << "0123456789";
    return bool(out);
}

bool Nothing(const std::string&)
{
    return true;
}

// A folder the child may not write into: running as root, the child becomes nobody.
bool ReadOnlyFolder(const std::string& dir)
{
    if (::chmod(dir.c_str(), 0555) != 0)
        return false;
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
        return false;
    return ::access(dir.c_str(), W_OK) != 0;
}

bool WriteProcFile(const char* path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
    return bool(out.flush());
}

// A 64 KiB tmpfs over dir in a mount namespace of the child's own, filled up.
bool FullTmpfs(const std::string& dir)
{
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return false;
        WriteProcFile("/proc/self/setgroups", "deny");
        if (!WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
        return false;
    std::FILE* filler = std::fopen((dir + "/filler").c_str(), "wb");
    if (!filler)
        return false;
    std::setvbuf(filler, nullptr, _IONBF, 0);
    const std::vector<char> block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
    }
    const bool full = errno == ENOSPC;
    std::fclose(filler);
    return full;
}

// Files may grow to 4 KiB; a write beyond fails (EFBIG) instead of raising SIGXFSZ.
bool FileSizeLimit(const std::string&)
{
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

bool ExistingFileAndLimit(const std::string& dir)
{
    return WriteSmallFile(dir + "/a.bmp") && FileSizeLimit(dir);
}

bool LinkAndLimit(const std::string& dir)
{
    return WriteSmallFile(dir + "/target.bmp") &&
           ::symlink("target.bmp", (dir + "/a.bmp").c_str()) == 0 && FileSizeLimit(dir);
}

// The child: both exports on one path; its exit code tells the first check that failed.
int SnapshotInChild(const UnwrittenCase& c, const std::string& dir)
{
    if (!c.arrange(dir))
        return kSkip;
    const std::string path = dir + "/" + c.path;
    std::vector<uint8_t> y(size_t(kSide) * kSide, 90), u(y.size() / 2, 120), v(y.size() / 2, 140);
    const int32_t size = kSide * kSide * 3 / 2;
    if (Tavlo_MP4Play_ConvertToBmpFile(y.data(), size, kSide, kSide, v.data(), u.data(),
                                       path.c_str()) != 0)
        return 1;
    if (Tavlo_MP4Play_ConvertToBmpFileEx(y.data(), size, kSide, kSide, 1, v.data(), u.data(),
                                         path.c_str()) != 0)
        return 2;
    struct stat st{};
    const bool present = ::lstat(path.c_str(), &st) == 0;
    switch (c.before) {
    case Before::Nothing:
        return present ? 3 : 0;
    case Before::File:
        return present && S_ISREG(st.st_mode) ? 0 : 4;
    case Before::Link:
        return present && S_ISLNK(st.st_mode) && ::access((dir + "/target.bmp").c_str(), F_OK) == 0
                   ? 0
                   : 5;
    }
    return 6;
}

// The child's exit code, or -1 when it did not end by itself within the time limit.
int WaitForChild(pid_t pid, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class BmpUnwritten : public ::testing::TestWithParam<UnwrittenCase> {
protected:
    void SetUp() override
    {
        dir = TempPath("dir");
        std::filesystem::remove_all(dir);
        ASSERT_TRUE(std::filesystem::create_directory(dir));
    }
    void TearDown() override
    {
        ::chmod(dir.c_str(), 0755);
        std::filesystem::remove_all(dir);
    }
    std::string dir;
};

TEST_P(BmpUnwritten, GivesZeroAndLeavesNoFileOfItsOwn)
{
    const UnwrittenCase c = GetParam();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
        ::_exit(SnapshotInChild(c, dir));
    const int code = WaitForChild(pid, std::chrono::seconds(60));
    if (code == kSkip)
        GTEST_SKIP() << "this process cannot arrange the case";
    EXPECT_EQ(code, 0) << "1, 2: an export gave 1; 3: a file was left; 4, 5: what stood "
                          "at the path was taken away";
    if (c.before == Before::Nothing) {
        std::error_code error;
        EXPECT_FALSE(
            std::filesystem::exists(std::filesystem::symlink_status(dir + "/" + c.path, error)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BmpUnwritten,
    ::testing::Values(
        UnwrittenCase{"missing_folder", Nothing, "no/such/folder/a.bmp", Before::Nothing},
        UnwrittenCase{"read_only_folder", ReadOnlyFolder, "a.bmp", Before::Nothing},
        UnwrittenCase{"full_file_system", FullTmpfs, "a.bmp", Before::Nothing},
        UnwrittenCase{"file_size_limit", FileSizeLimit, "a.bmp", Before::Nothing},
        UnwrittenCase{"existing_file_kept", ExistingFileAndLimit, "a.bmp", Before::File},
        UnwrittenCase{"link_kept", LinkAndLimit, "a.bmp", Before::Link}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BmpExports, NullPathGivesZero)
{
    std::vector<uint8_t> y(16 * 16, 90), u(64, 120), v(64, 140);
    EXPECT_EQ(Tavlo_MP4Play_ConvertToBmpFile(y.data(), 16 * 16 * 3 / 2, 16, 16, v.data(), u.data(),
                                             nullptr),
              0);
    EXPECT_EQ(Tavlo_MP4Play_ConvertToBmpFileEx(y.data(), 16 * 16 * 3 / 2, 16, 16, 0, v.data(),
                                               u.data(), nullptr),
              0);
}

} // namespace
