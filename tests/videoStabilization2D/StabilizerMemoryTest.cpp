// Allocation failures at every stage: creating the stabilizer's objects, its
// picture buffers, and inside the numerical work of a picture (a std::bad_alloc
// from operator new, or OpenCV's own out-of-memory error). This program replaces
// operator new and malloc with versions that fail on request, on the calling
// thread only.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>
#include <sys/auxv.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <new>
#include <regex>
#include <thread>

#include "VideoStabApi.h"
#include "VideoStabManager.h"
#include "VideoStabTestSupport.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SANITIZED_HEAP 1
#endif
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LEAK_CHECKED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define LEAK_CHECKED_HEAP 1
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(SANITIZED_HEAP)
// A sanitizer's runtime owns the heap (its free takes back what malloc gives):
// the replacements allocate from it, under the name its malloc has beside.
extern "C" void* __interceptor_malloc(size_t size);
extern "C" void __interceptor_free(void* p);
#define HEAP_MALLOC __interceptor_malloc
#define HEAP_FREE __interceptor_free
#else
extern "C" void* __libc_malloc(size_t size);
extern "C" void __libc_free(void* p);
#define HEAP_MALLOC __libc_malloc
#define HEAP_FREE __libc_free
#endif
#ifdef LEAK_CHECKED_HEAP
#include <sanitizer/lsan_interface.h>
// LeakSanitizer's suppression for this program alone: OpenCV's allocator loses
// a matrix's data when operator new fails for its bookkeeping (the data is
// taken first).
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:cv::fastMalloc\n";
}
#endif
// ThreadSanitizer's runtime allocates while it starts: the replacements run
// uninstrumented.
#define HEAP_HOOK __attribute__((no_sanitize("thread")))

namespace {

// Counts down the allocations of at least minSize bytes; the one that brings
// the count to zero fails. 0 means off.
struct FailPlan {
    long countdown = 0;
    size_t minSize = 0;
};
thread_local FailPlan t_newPlan;
thread_local FailPlan t_mallocPlan;

HEAP_HOOK bool ShouldFail(FailPlan& plan, size_t size)
{
    return plan.countdown > 0 && size >= plan.minSize && --plan.countdown == 0;
}

// The dynamic loader mallocs when a library is loaded at run time (oneTBB loads
// its allocator on OpenCV's first parallel loop). Read from the loader's own
// program headers, found through the auxiliary vector: no lock, no allocation,
// and unchecked, since the loader allocates before AddressSanitizer is ready.
HEAP_HOOK __attribute__((no_sanitize("address"))) bool InLoader(const void* pc)
{
    const uintptr_t base = getauxval(AT_BASE);
    if (base == 0)
        return false;
    const auto* elf = reinterpret_cast<const ElfW(Ehdr)*>(base);
    const auto* ph = reinterpret_cast<const ElfW(Phdr)*>(base + elf->e_phoff);
    const auto addr = reinterpret_cast<uintptr_t>(pc);
    for (int i = 0; i < elf->e_phnum; ++i) {
        if (ph[i].p_type == PT_LOAD && addr >= base + ph[i].p_vaddr &&
            addr < base + ph[i].p_vaddr + ph[i].p_memsz)
            return true;
    }
    return false;
}

thread_local long t_loaderBlocks = 0;

} // namespace

HEAP_HOOK void* operator new(size_t size)
{
    if (ShouldFail(t_newPlan, size))
        throw std::bad_alloc();
    if (void* p = HEAP_MALLOC(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// The other forms come to the plain one, as the C++ library's do (a
// sanitizer's own would not).
HEAP_HOOK void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

HEAP_HOOK void* operator new[](size_t size)
{
    return ::operator new(size);
}

HEAP_HOOK void* operator new[](size_t size, const std::nothrow_t& nothrow) noexcept
{
    return ::operator new(size, nothrow);
}

HEAP_HOOK void operator delete(void* p) noexcept
{
    HEAP_FREE(p);
}

HEAP_HOOK void operator delete(void* p, size_t) noexcept
{
    HEAP_FREE(p);
}

HEAP_HOOK void operator delete(void* p, const std::nothrow_t&) noexcept
{
    HEAP_FREE(p);
}

HEAP_HOOK void operator delete[](void* p) noexcept
{
    HEAP_FREE(p);
}

HEAP_HOOK void operator delete[](void* p, size_t) noexcept
{
    HEAP_FREE(p);
}

HEAP_HOOK void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    HEAP_FREE(p);
}

// Only the program's own allocations are failed. The loader keeps its blocks
// where LeakSanitizer does not look, and the sanitizer knows them by their
// caller, which through this hook is the hook: the hook leaves them unchecked.
extern "C" HEAP_HOOK void* malloc(size_t size) noexcept
{
    if (!InLoader(__builtin_return_address(0))) {
        if (ShouldFail(t_mallocPlan, size)) {
            errno = ENOMEM;
            return nullptr;
        }
        return HEAP_MALLOC(size);
    }
    ++t_loaderBlocks;
#ifdef LEAK_CHECKED_HEAP
    __lsan_disable(); // what is allocated meanwhile is not checked
#endif
    void* p = HEAP_MALLOC(size);
#ifdef LEAK_CHECKED_HEAP
    __lsan_enable();
#endif
    return p;
}

using namespace stab_test;
using mivo_videostab::CApiSingleton;
using mivo_videostab::MivoStabilizer;

namespace {

// Fails the nth allocation of at least minSize bytes made by operator new (or,
// for malloc, by OpenCV's allocator) on this thread while in scope.
class FailingNew {
public:
    FailingNew(long nth, size_t minSize = 0) { t_newPlan = {nth, minSize}; }
    ~FailingNew() { t_newPlan = {}; }
};

class FailingMalloc {
public:
    FailingMalloc(long nth, size_t minSize) { t_mallocPlan = {nth, minSize}; }
    ~FailingMalloc() { t_mallocPlan = {}; }
};

EnhanceResult Feed(MivoStabilizer& s, Picture& in, Picture& out)
{
    return s.videoStabYuv420(in.y(), in.u(), in.v(), in.width, in.height, in.yStride,
                             in.uvStride, out.data());
}

std::vector<Picture> ShakingPictures(int count)
{
    const cv::Mat scene = TexturedScene(800, 660, 91);
    std::vector<Picture> pics;
    for (int n = 0; n < count; ++n)
        pics.push_back(CutPicture(scene, 30.f + float((n * 5) % 7), 30.f - float((n * 3) % 5),
                                  704, 576));
    return pics;
}

TEST(StabilizerMemoryTest, StartThatCannotCreateItsObjectsLeavesNothing)
{
    MivoStabilizer s;
    int failures = 0;
    for (long nth = 1;; ++nth) {
        EnhanceResult r = ENH_OK;
        const std::string log = Captured([&] {
            FailingNew fail(nth);
            r = s.start();
        });
        if (r == ENH_OK)
            break;
        ++failures;
        EXPECT_EQ(r, ENH_ERR_NO_MEMORY) << "allocation " << nth;
        EXPECT_FALSE(s.isStarted()) << "allocation " << nth;
        ExpectLines(log, {EngineLine("start")});
        ASSERT_LT(nth, 10000);
    }
    EXPECT_GE(failures, 4); // at least one allocation for each of the four objects
    EXPECT_TRUE(s.isStarted());
}

class BufferFailureTest : public testing::TestWithParam<int> {};

// The nth of the 11 picture buffers cannot be allocated: those made are freed,
// and the next picture allocates afresh.
TEST_P(BufferFailureTest, LeavesNoBufferAndTheNextPictureRetries)
{
    MivoStabilizer s;
    ASSERT_EQ(s.start(), ENH_OK);
    std::vector<Picture> pics = ShakingPictures(2);
    Picture out(704, 576, 704, 352, 0x3C);
    const auto before = out.bytes;
    EnhanceResult r = ENH_OK;
    const std::string log = Captured([&] {
        FailingNew fail(GetParam(), 704 * 576 * 3);
        r = Feed(s, pics[0], out);
    });
    EXPECT_EQ(r, ENH_ERR_NO_MEMORY);
    EXPECT_EQ(s.getBufferSize(), 0);
    EXPECT_EQ(out.bytes, before);
    ExpectLines(log, {EngineLine("init"),
                      EngineLine("videoStabYuv420")});

    ASSERT_EQ(Feed(s, pics[1], out), ENH_OK);
    EXPECT_EQ(s.getBufferSize(), 704 * 576 * 3);
    EXPECT_TRUE(SamePicture(out, pics[1]));
}

INSTANTIATE_TEST_SUITE_P(Buffers, BufferFailureTest, testing::Values(1, 6, 11),
                         [](const auto& info) { return "Buffer" + std::to_string(info.param); });

struct MidPictureCase {
    const char* name;
    bool openCv; // OpenCV's allocator fails, else operator new
};

void PrintTo(const MidPictureCase& c, std::ostream* os)
{
    *os << c.name;
}

class MidPictureFailureTest : public testing::TestWithParam<MidPictureCase> {};

// A failure inside the sixth picture's work: the stabilizer starts over, so the
// seventh picture is taken as a first one and the pipeline runs on from it.
TEST_P(MidPictureFailureTest, StartsOverBeforeReturningTheError)
{
    MivoStabilizer s;
    ASSERT_EQ(s.start(), ENH_OK);
    std::vector<Picture> pics = ShakingPictures(13);
    Picture out(704, 576);
    for (int n = 1; n <= 5; ++n)
        ASSERT_EQ(Feed(s, pics[size_t(n - 1)], out), ENH_OK);

    EnhanceResult r = ENH_OK;
    testing::internal::CaptureStderr();
    const std::string log = Captured([&] {
        if (GetParam().openCv) {
            FailingMalloc fail(1, 64 * 1024);
            r = Feed(s, pics[5], out);
        } else {
            FailingNew fail(1);
            r = Feed(s, pics[5], out);
        }
    });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, ENH_ERR_NO_MEMORY);
    ExpectLines(log,
                {EngineLine("videoStabYuv420")});
    if (GetParam().openCv) {
        EXPECT_TRUE(std::regex_match(
            err, std::regex("OpenCV Error: Insufficient memory \\(Failed to allocate [0-9]+ "
                            "bytes\\) in [^,]+, file [^,]+, line [0-9]+\n")))
            << err;
    } else {
        EXPECT_EQ(err, "");
    }

    EXPECT_EQ(s.getRingPos(), 0);
    EXPECT_TRUE(s.getRefGray().empty());
    for (int n = 7; n <= 13; ++n) {
        ASSERT_EQ(Feed(s, pics[size_t(n - 1)], out), ENH_OK) << "picture " << n;
        // Picture 7 is the first of the new sequence, 8 the second.
        if (n == 7) {
            EXPECT_TRUE(SamePicture(out, pics[6]));
        } else if (n <= 11) {
            EXPECT_TRUE(SamePicture(out, pics[7])) << "picture " << n;
        }
    }
    EXPECT_EQ(s.getRingPos(), 6);
}

INSTANTIATE_TEST_SUITE_P(Failures, MidPictureFailureTest,
                         testing::Values(MidPictureCase{"OperatorNew", false},
                                         MidPictureCase{"OpenCvAllocator", true}),
                         [](const auto& info) { return std::string(info.param.name); });

class VideoStabApiMemoryTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(MIVO_VideoStab_Init(), ENH_OK); }
    void TearDown() override { CApiSingleton::GetInstance().UnInit(); }
};

TEST_F(VideoStabApiMemoryTest, AFailedStartIssuesNoHandle)
{
    for (long nth : {1, 2, 3, 5}) {
        EngineHandle h = 55;
        Captured([&] {
            FailingNew fail(nth);
            EXPECT_EQ(MIVO_VideoStab_Start(&h), ENH_ERR_NO_MEMORY) << "allocation " << nth;
        });
        EXPECT_EQ(h, 55);
    }
    EngineHandle h = -1;
    EXPECT_EQ(MIVO_VideoStab_Start(&h), ENH_OK);
    EXPECT_EQ(h, 0);
}

// An OpenCV error inside a picture comes back as a result, with the handle's
// lock released: another thread's level change goes through at once.
TEST_F(VideoStabApiMemoryTest, AnErrorInsideAPictureReleasesTheHandle)
{
    EngineHandle h = -1;
    ASSERT_EQ(MIVO_VideoStab_Start(&h), ENH_OK);
    std::vector<Picture> pics = ShakingPictures(7);
    Picture out(704, 576);
    auto frame = [&](Picture& in) {
        return MIVO_VideoStab_Yuv420(h, in.y(), in.u(), in.v(), 704, 576, 704, 352, out.data());
    };
    for (int n = 0; n < 5; ++n)
        ASSERT_EQ(frame(pics[size_t(n)]), ENH_OK);
    testing::internal::CaptureStderr();
    const std::string log = Captured([&] {
        FailingMalloc fail(1, 64 * 1024);
        EXPECT_EQ(frame(pics[5]), ENH_ERR_NO_MEMORY);
    });
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Lines(log).size(), 3u) << log; // the engine's, the manager's, the C function's

    auto other = std::async(std::launch::async, [&] { return MIVO_VideoStab_SetStabLevel(h, 3); });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(other.get(), ENH_OK);
    EXPECT_EQ(frame(pics[6]), ENH_OK);
    EXPECT_TRUE(SamePicture(out, pics[6]));
}

// The hooks leave LeakSanitizer's judgement as it is without them: the blocks
// the loader makes for a library loaded at run time are the loader's, a block
// of the program's own that nothing holds is a leak.
TEST(HeapHookTest, LeakCheckTellsTheLoadersBlocksFromTheProgramsOwn)
{
#ifndef LEAK_CHECKED_HEAP
    GTEST_SKIP() << "no leak checker in this build";
#else
    const char* lib = "libtbbmalloc.so.2"; // oneTBB's allocator, loaded on demand
    if (void* loaded = dlopen(lib, RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(loaded);
        GTEST_SKIP() << lib << " is loaded already";
    }
    const long before = t_loaderBlocks;
    void* handle = dlopen(lib, RTLD_NOW | RTLD_GLOBAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    if (t_loaderBlocks == before) {
        dlclose(handle);
        GTEST_SKIP() << "the loader made no block through malloc";
    }
    auto leakCheck = [] {
        testing::internal::CaptureStderr();
        const int leaks = __lsan_do_recoverable_leak_check();
        return std::make_pair(leaks, testing::internal::GetCapturedStderr());
    };
    const auto [loaderLeaks, loaderReport] = leakCheck();
    EXPECT_EQ(loaderLeaks, 0) << loaderReport;

    // Made on a thread that has ended, and kept disguised: no register, stack
    // or global holds it.
    constexpr uintptr_t disguise = uintptr_t(0x5A5A5A5A5A5A5A5AULL);
    uintptr_t kept = 0;
    std::thread([&] { kept = reinterpret_cast<uintptr_t>(malloc(4096)) ^ disguise; }).join();
    ASSERT_NE(kept, disguise);
    const auto [ownLeaks, ownReport] = leakCheck();
    free(reinterpret_cast<void*>(kept ^ disguise));
    EXPECT_NE(ownLeaks, 0);
    EXPECT_NE(ownReport.find("4096 byte(s)"), std::string::npos) << ownReport;
    dlclose(handle);
#endif
}

} // namespace
