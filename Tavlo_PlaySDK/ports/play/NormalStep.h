#pragma once
// One turn of normal play: the next video frame read, decoded, shown or handed to the
// decode callback, and paced by the rules of Pacing.h.

namespace tavlo {

struct PlayRun;

void NormalStep(PlayRun& run);

} // namespace tavlo
