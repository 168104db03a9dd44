// Writes the seed inputs of fuzz_voice into a folder: for each mode, a few frames of
// a tone from the voice encoders, also with transcoding into the next mode.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Tavlo_PlaySDK.h"
#include "VoiceEncoder.h"

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const std::string dir = argv[1];
    const uint16_t counts[] = {320, 80, 480};
    for (uint16_t mode = 1; mode <= 5; ++mode) {
        for (const uint16_t samples : counts) {
            std::vector<uint8_t> input{static_cast<uint8_t>(mode),
                                       static_cast<uint8_t>(1 | ((mode % 5 + 1) << 1))};
            alignas(8) uint8_t state[1024];
            HI_VOICE_EncReset(state, mode);
            tavlo::voiceenc::Tone tone(700.0, 9000.0);
            for (int f = 0; f < 3; ++f) {
                int16_t pcm[480];
                tone.Fill(pcm, samples);
                uint8_t frame[4 + 2 * 255];
                if (HI_VOICE_EncodeFrame(state, pcm, frame, samples) != 0)
                    break;
                input.insert(input.end(), frame, frame + 4 + 2 * frame[2]);
            }
            const std::string path =
                dir + "/mode" + std::to_string(mode) + "_" + std::to_string(samples);
            FILE* file = std::fopen(path.c_str(), "wb");
            if (file == nullptr)
                return 1;
            std::fwrite(input.data(), 1, input.size(), file);
            std::fclose(file);
        }
    }
    return 0;
}
