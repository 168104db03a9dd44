#pragma once
// Pictures as the decoder hands them to the chain, the enhancement libraries run by
// hand on them as the reference a chain's result is compared with, and the libraries
// initialised for the test program.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "decode/EnhanceBuffer.h"
#include "decode/PictureView.h"

namespace tavlo::test {

// A decoded picture in memory of the test's own: luma rows `stride` apart, chroma
// rows half of that (output type 0) or a whole stride (type 1) apart, (height + 1) / 2
// chroma rows of (width + 1) / 2 samples.
class DecodedPicture {
public:
    DecodedPicture(int32_t width, int32_t height, int32_t stride, int32_t type = 0);

    // Number `index` of the synthetic moving scene; a flat picture; noise.
    DecodedPicture& Scene(int index);
    DecodedPicture& Flat(uint8_t y, uint8_t u, uint8_t v);
    DecodedPicture& Noise(uint32_t seed);
    // The samples of a picture of this size and layout (luma width x height, chroma
    // (width / 2) x (height / 2)).
    DecodedPicture& CopyOf(const PictureView& picture);

    PictureView View();
    int32_t ChromaStride() const { return m_type == 1 ? m_stride : m_stride / 2; }

private:
    int32_t m_width, m_height, m_stride, m_type;
    std::vector<uint8_t> m_bytes;
    size_t m_uOffset = 0, m_vOffset = 0;
};

// Where a picture's bytes differ from another's of the same size: luma width x
// height, chroma (width / 2) x (height / 2), each with its own rows; "" when equal.
std::string PictureDifference(const PictureView& got, const PictureView& want);

// The libraries as the chain is to run them, on engines of the test's own: each
// stage reads the previous stage's result (the first the decoded picture) and writes
// into one buffer of the work buffer's layout.
class ReferenceChain {
public:
    // Stages by letter, in order: 'S' stabilization, 'D' defog, 'H' HD enhancement.
    explicit ReferenceChain(std::string stages, int32_t defogLevel = 1, int32_t stabLevel = 0,
                            int32_t hdLevel = 2);
    // The picture the stages give for the next decoded picture. With a fill byte set,
    // the buffer holds only that before each picture, so that a byte no stage writes
    // for this picture shows it.
    PictureView Run(const PictureView& decoded);
    void FillBeforeEachPicture(uint8_t fill) { m_fill = fill; }

private:
    std::string m_stages;
    int m_fill = -1;
    int32_t m_defog = -1, m_stab = -1, m_hd = -1;
    std::vector<uint8_t> m_buffer;
};

} // namespace tavlo::test
