#pragma once
// The recordings, streams and windows of a chaos run, made at its start by the project's
// writer and encoder, and removed at its end.

#include <string>

#include "ChaosWorld.h"

namespace tavlo::chaos {

// Fills the fixtures in a new temporary folder; false (with the reason) when the
// encoder that the recordings need is not in this build.
bool MakeFixtures(Fixtures& fixtures, std::string* why);
// Destroys the windows and removes the folder.
void RemoveFixtures(Fixtures& fixtures);

// Writes one of the replacements over the replaced recording: in place, cut short,
// or by renaming a new file onto its path.
void ReplaceRecording(Fixtures& fixtures, Rng& rng);

} // namespace tavlo::chaos
