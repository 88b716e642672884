// Three sources in one cave: they share one reverb (an environment), so the
// mixer pays for the reverb once however many sources are in the room. After
// two seconds a door closes between the listener and the cave: the direct
// sound of each source loses its highs and most of its level, and the cave's
// reverb fades with it.
#include <ostrel/ostrel.h>

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: shared_room FILE\n");
        return 2;
    }
    ostrel::AudioDevice* device = InitAudioDevice();
    if (device == nullptr) {
        std::fprintf(stderr, "no sound output\n");
        return 1;
    }
    // The room: one reverb with the cave's settings from OpenAL Soft's presets.
    ostrel::EffectEnvironment* cave = device->CreateEnvironment(ostrel::EffectReverb);
    if (cave == nullptr || !cave->LoadPreset("cave")) {
        std::fprintf(stderr, "this OpenAL has no reverb; playing it dry\n");
    }

    const float places[3][3] = {{-3.0f, 0.0f, -2.0f}, {0.0f, 0.0f, -4.0f}, {3.0f, 0.0f, -2.0f}};
    ostrel::SoundSource* sources[3] = {};
    int status = 0;
    for (int i = 0; i < 3; ++i) {
        sources[i] = device->CreateSource();
        if (sources[i] == nullptr) {
            std::fprintf(stderr, "out of memory\n");
            status = 1;
            break;
        }
        sources[i]->SetPosition(places[i][0], places[i][1], places[i][2]);
        sources[i]->SetEnvironment(cave);
        // A low-pass filter that passes everything until the door closes.
        if (sources[i]->SetDirectFilter(ostrel::FilterLowpass))
            sources[i]->SetDirectFilterGains(1.0f, 1.0f, 0.0f);
        if (!sources[i]->Play(argv[1], true)) {
            std::fprintf(stderr, "cannot play %s\n", argv[1]);
            status = 1;
            break;
        }
        // Staggered, so the three do not start as one.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }

    if (status == 0) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        // The door: gain 0.3 and high-frequency gain 0.05 on every direct
        // path, and the cave heard at a tenth of its level.
        for (ostrel::SoundSource* source : sources) source->SetDirectFilterGains(0.3f, 0.05f, 0.0f);
        if (cave != nullptr) cave->SetGain(0.1f);
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    TerminateAudioDevice();
    return status;
}
