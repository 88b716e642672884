// Plays a sound file through reverb with a low-pass filter on its direct
// path, as if heard from behind a door in a large hall, while the source
// moves slowly from left to right.
#include <ostrel/ostrel.h>

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: effect_and_filter FILE\n");
        return 2;
    }
    ostrel::AudioDevice* device = InitAudioDevice();
    if (device == nullptr) {
        std::fprintf(stderr, "no sound output\n");
        return 1;
    }
    ostrel::SoundSource* source = device->CreateSource();

    // Effect numbers: 0 reverb, 1 EAX reverb, 2 chorus, 3 distortion,
    // 4 echo, 8 pitch shifter. Filters: 0 low-pass, 1 high-pass, 2 band-pass.
    if (!device->IsEffectSupported(0) || !source->AttachEffect(0)) {
        std::fprintf(stderr, "this OpenAL has no reverb; playing it dry\n");
    }
    if (!source->SetDirectFilter(0)) {
        std::fprintf(stderr, "this OpenAL has no low-pass filter\n");
    }

    int status = 0;
    if (source->Play(argv[1], false)) {
        float x = -3.0f;
        source->SetPosition(x, 0.0f, -1.0f);
        while (source->IsPlaying()) {
            // MoveTo sets the velocity from the step, so Doppler follows.
            x = x < 3.0f ? x + 0.01f : x;
            source->MoveTo(x, 0.0f, -1.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Let the reverb ring out before the device closes.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    } else {
        std::fprintf(stderr, "cannot play %s\n", argv[1]);
        status = 1;
    }
    TerminateAudioDevice();
    return status;
}
