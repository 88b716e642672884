// Plays a sound file two metres to the listener's right.
#include <ostrel/ostrel.h>

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: play_3d FILE\n");
        return 2;
    }
    ostrel::AudioDevice* device = InitAudioDevice();
    if (device == nullptr) {
        std::fprintf(stderr, "no sound output\n");
        return 1;
    }
    ostrel::SoundSource* source = device->CreateSource();  // the device owns it
    source->SetPosition(2.0f, 0.0f, 0.0f);                 // the listener looks along -z
    const bool played = source->Play(argv[1], false);      // streams on a worker thread
    while (played && source->IsPlaying()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!played) std::fprintf(stderr, "cannot play %s\n", argv[1]);
    TerminateAudioDevice();  // ends every playback, frees every object
    return played ? 0 : 1;
}
