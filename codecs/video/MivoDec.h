#pragma once
// The video decoder library of the player: one decoder instance per playing port,
// one compressed frame in, one picture out.
//
// Payloads are H.264 or H.265 Annex B access units. An instance chooses its codec
// from the first parameter sets it is given (with a key frame or in a payload of
// their own); frames before them are a failure. It decodes what libavcodec's
// default decoding shows from the same bytes: damaged or missing slices are
// concealed and the picture handed out; a stream may begin at a key frame, a
// non-IDR I picture or a recovery point. Pictures come in display order, one per
// frame. A stream that states it does not reorder (H.264 baseline or its
// constraints, order counts of type 2 or a bitstream restriction of no
// reordered frames; H.265 whose sets allow none) gives each frame's picture in
// the same call, unless it is decoded with frame threads. Any other stream gives nothing for its first frames (the
// decoder's reorder delay, after every create or flush: at least one frame for
// H.264 that states no limit) and then one picture per frame, that of an earlier
// frame; at its end Mivo_Dec_Drain gives the pictures still held. A payload
// without a picture (parameter sets, SEI, delimiters) is answered
// MIVO_DEC_NO_PICTURE_YET and its parameter sets are kept. A failure is a frame
// that gives no usable picture at all: garbage, the other codec's data, a frame
// whose references are missing (before the first key frame or recovery point),
// a picture that the decoder has lost.
//
// Pictures are I420: Y, then U (Cb), then V (Cr), chroma rows half the luma stride
// apart (output type 0). The planes belong to the instance and stay valid until the
// instance next gives a picture or is destroyed; a failed call leaves the previous
// picture intact.
//
// The library writes nothing of its own: libavcodec's messages about an
// instance's work are quieted on the instance's own codec contexts (the
// process's log callback and level are left as the client set them), and a
// damaged parameter set that libavcodec would report without a context is left
// out before it is read, as libavcodec would leave it out.
//
// Internal to the player: nothing here is exported.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The record that Mivo_Dec_Frame fills. The caller does not clear it; after a
// failed call nothing in it is meaningful. Word numbers are those of the record's
// original 32-bit layout; the plane words are pointer-sized here.
typedef struct DecOutput {
    uint8_t* pY;            // word 0
    uint8_t* pU;            // word 1
    uint8_t* pV;            // word 2
    int32_t nWidth;         // word 3, pixels
    int32_t nHeight;        // word 4, pixels
    int32_t nStride;        // word 5, bytes from one luma row to the next
    int32_t nReserved[13];  // words 6 to 18, not written
    int32_t nOutputType;    // word 19: 0, chroma rows nStride / 2 apart
    int32_t nReserved2[2];  // words 20 and 21, not written
} DecOutput;

// Results of Mivo_Dec_Frame.
enum {
    MIVO_DEC_OK = 0,
    // Not an error: the frame gave no picture yet. A payload without a picture
    // (parameter sets, SEI, delimiters), a frame inside the decoder's reorder
    // delay, or a leading picture that refers to pictures before the key frame
    // the instance started at. The record is not filled; the instance keeps what
    // the frame taught it.
    MIVO_DEC_NO_PICTURE_YET = 1,
    MIVO_DEC_BAD_ARGUMENT = -1,     // null instance, payload or record; length below 1
    MIVO_DEC_NO_STREAM = -2,        // no parameter sets seen yet
    MIVO_DEC_NO_PICTURE = -3,       // the frame gave no picture
    MIVO_DEC_OUT_OF_MEMORY = -4,
};

// A new decoder instance, or null when none can be made. The two numbers are
// accepted for the caller's sake and do not change the decoding.
void* Mivo_Dec_Create(int32_t nReserved1, int32_t nReserved2);

// Decodes one frame of nLen bytes at pData (read only, never beyond nLen bytes;
// the instance decodes from a padded copy). The fourth and fifth arguments are
// unused (the player passes 0). Returns MIVO_DEC_OK and fills *pOut with the next
// picture in display order, MIVO_DEC_NO_PICTURE_YET, or a negative value.
// Unless asked for frame threads: slice threads for H.265 and for H.264 with
// several slices per picture (in that case the H.264 decoder conceals no damage:
// a lost slice's area keeps what its picture buffer held), one thread for H.264
// with one.
int32_t Mivo_Dec_Frame(void* hDecoder, const uint8_t* pData, int32_t nLen, int32_t nReserved1,
                       int32_t nReserved2, DecOutput* pOut);

// At the end of a stream: MIVO_DEC_OK and *pOut filled with the next picture the
// instance still holds (display order), or MIVO_DEC_NO_PICTURE_YET when it holds
// none any more. After that the instance takes frames again, from a key frame,
// with the parameter sets it has. Null arguments: MIVO_DEC_BAD_ARGUMENT.
int32_t Mivo_Dec_Drain(void* hDecoder, DecOutput* pOut);

// Drops every picture and reference the instance holds (a seek); its parameter
// sets stay. The picture handed out last stays valid until the next one is handed
// out. Null is ignored.
void Mivo_Dec_Flush(void* hDecoder);

// nOn 1: frame threads, as many as libavcodec's default, from the instance's
// next start (its first picture, or the first after Mivo_Dec_Drain or
// Mivo_Dec_Flush); nOn 0: the threading above from then on. Frame threads hold
// a frame more per thread beyond the first, and no stream gets its picture in
// the call of its frame: for decoding where nobody waits for that picture. Null
// is ignored.
void Mivo_Dec_FrameThreads(void* hDecoder, int32_t nOn);

// The number of frames taken whose pictures have not been handed out yet: the
// reorder delay at this moment with the frame threads' delay, 0 for a stream
// without reordering decoded without frame threads (and for null).
int32_t Mivo_Dec_Held(void* hDecoder);

// The last video, sequence and picture parameter sets (one of each id) that
// the instance's stream has carried, as one Annex B payload: copied to pBuf when
// nSize is at least its length. Returns that length (0 when none have come), or
// MIVO_DEC_BAD_ARGUMENT for a null instance or a negative size. An instance
// made after this one (after a failure) decodes from the next key frame or
// recovery point when given this payload first.
int32_t Mivo_Dec_ParameterSets(void* hDecoder, uint8_t* pBuf, int32_t nSize);

// Ends an instance; its pictures are released. Null is ignored. The instance
// created next never has the handle of the instance ended last.
void Mivo_Dec_Destroy(void* hDecoder);

#ifdef __cplusplus
}
#endif
