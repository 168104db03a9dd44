/*
 * Answers the decoder library's calls from queues that a test fills, and logs the calls in one
 * global FakeCodec shared by the whole process. Calls() gives the function table to plug into a
 * wrapper; each handle it creates is an Instance with its own block of picture memory. Frame and
 * drain calls both go through Answer(), which turns the offsets set by Picture() into pointers
 * into that block. Reset() has to run between tests, since logs, scripts and instances otherwise
 * carry over.
 */
#include "FakeCodec.h"

#include <algorithm>
#include <cstring>

namespace tavlo::test {

namespace {

FakeCodec g_fake;

constexpr size_t kMemory = 3u * 4096 * 2048 + 4096;

void* FakeCreate(int32_t a, int32_t b)
{
    FakeCodec& f = g_fake;
    // Logged before the failure check, so a refused creation counts in creates too, though it uses
    // up no id.
    f.creates.emplace_back(a, b);
    if (f.createFails)
        return nullptr;
    auto inst = std::make_unique<FakeCodec::Instance>();
    inst->id = static_cast<int>(f.instances.size()) + 1;
    inst->memory.resize(kMemory);
    // The id shifts the pattern by 31 per instance, so two neighbouring instances differ at every
    // offset: byte 0 is 31 in the first and 62 in the second.
    for (size_t i = 0; i < inst->memory.size(); ++i)
        inst->memory[i] = static_cast<uint8_t>(i * 7 + static_cast<size_t>(inst->id) * 31);
    // The handle points to the heap object, so it stays valid when the vector grows, until Reset()
    // clears the list.
    f.instances.push_back(std::move(inst));
    return f.instances.back().get();
}

// The next answer of a script into *out, planes placed in the instance's memory.
int32_t Answer(std::deque<FakeCodec::Answer>& script, FakeCodec::Instance* inst, DecOutput* out,
               int32_t whenEmpty)
{
    if (script.empty())
        return whenEmpty;
    const FakeCodec::Answer a = script.front();
    script.pop_front();
    // A non-zero result uses up its script entry but leaves *out untouched.
    if (a.result != 0)
        return a.result;
    *out = a.out;
    uint8_t* base = inst->memory.data();
    out->pY = a.planesNull[0] ? nullptr : base + reinterpret_cast<uintptr_t>(a.out.pY);
    out->pU = a.planesNull[1] ? nullptr : base + reinterpret_cast<uintptr_t>(a.out.pU);
    out->pV = a.planesNull[2] ? nullptr : base + reinterpret_cast<uintptr_t>(a.out.pV);
    return 0;
}

int32_t FakeFrame(void* h, const uint8_t* data, int32_t len, int32_t, int32_t, DecOutput* out)
{
    auto* inst = static_cast<FakeCodec::Instance*>(h);
    g_fake.frames.push_back(inst ? inst->id : 0);
    g_fake.payloads.emplace_back(data, data + (len > 0 ? len : 0));
    return Answer(g_fake.script, inst, out, -3);
}

int32_t FakeDrain(void* h, DecOutput* out)
{
    auto* inst = static_cast<FakeCodec::Instance*>(h);
    g_fake.drains.push_back(inst ? inst->id : 0);
    return Answer(g_fake.drainScript, inst, out, MIVO_DEC_NO_PICTURE_YET);
}

void FakeFlush(void* h)
{
    auto* inst = static_cast<FakeCodec::Instance*>(h);
    g_fake.flushes.push_back(inst ? inst->id : 0);
}

int32_t FakeHeld(void*) { return g_fake.held; }

int32_t FakeSets(void* h, uint8_t* buf, int32_t size)
{
    auto* inst = static_cast<FakeCodec::Instance*>(h);
    g_fake.setCalls.push_back(inst ? inst->id : 0);
    const auto n = static_cast<int32_t>(g_fake.sets.size());
    // The size is returned even when nothing is copied, so a null buffer can be used to ask for
    // it.
    if (buf && size >= n)
        std::copy(g_fake.sets.begin(), g_fake.sets.end(), buf);
    return n;
}

// The memory is poisoned, not released, so that a test can tell whether the
// wrapper's caller still points into it.
void FakeDestroy(void* h)
{
    auto* inst = static_cast<FakeCodec::Instance*>(h);
    g_fake.destroys.push_back(inst->id);
    inst->destroyed = true;
    std::memset(inst->memory.data(), 0xDD, inst->memory.size());
}

} // namespace

VideoCodecCalls FakeCodec::Calls()
{
    return {FakeCreate, FakeFrame, FakeDestroy, FakeDrain, FakeFlush, FakeHeld, FakeSets};
}

FakeCodec& FakeCodec::Current() { return g_fake; }

void FakeCodec::Reset()
{
    g_fake.creates.clear();
    g_fake.frames.clear();
    g_fake.destroys.clear();
    g_fake.createFails = false;
    g_fake.script.clear();
    g_fake.drains.clear();
    g_fake.drainScript.clear();
    g_fake.flushes.clear();
    g_fake.held = 0;
    g_fake.sets.clear();
    g_fake.payloads.clear();
    g_fake.setCalls.clear();
    g_fake.instances.clear();
}

FakeCodec::Answer FakeCodec::Picture(int32_t width, int32_t height, int32_t stride,
                                     int32_t outputType)
{
    Answer a;
    // A stride of 384 and height of 288 put U at 110592 and V at 221184. Zero or negative values
    // count as 1 here only; the answer still reports them unchanged.
    const uintptr_t plane = static_cast<uintptr_t>(stride > 0 ? stride : 1) *
                            static_cast<uintptr_t>(height > 0 ? height : 1);
    a.out.pY = reinterpret_cast<uint8_t*>(uintptr_t{0});
    a.out.pU = reinterpret_cast<uint8_t*>(plane);
    a.out.pV = reinterpret_cast<uint8_t*>(2 * plane);
    a.out.nWidth = width;
    a.out.nHeight = height;
    a.out.nStride = stride;
    a.out.nOutputType = outputType;
    return a;
}

} // namespace tavlo::test
