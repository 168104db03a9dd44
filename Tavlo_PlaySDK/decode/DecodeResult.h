#pragma once
// What the video decoder gives for a frame decoded or a picture drained.

namespace tavlo {

// Picture: a good picture, through the enhancement chain. NoPicture: nothing to show
// or hand on, and nothing failed: the frame gives no picture yet (the decoder's
// reorder delay, or a payload without a picture), or at the end of a stream the
// decoder holds none any more. Failed: a refused frame or picture, an instance that
// cannot be created, or no work buffer.
enum class DecodeResult { Picture, NoPicture, Failed };

} // namespace tavlo
