// Records five seconds from the default capture device into NAME.wav
// (16-bit mono, 22050 Hz).
#include <ostrel/ostrel.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    const std::string name = argc > 1 ? argv[1] : "recording";
    ostrel::AudioDevice* device = InitAudioDevice();
    if (device == nullptr) {
        std::fprintf(stderr, "OpenAL could not be opened\n");
        return 1;
    }
    // The recorder appends ".wav" and captures from the moment it exists.
    ostrel::Recorder* recorder = device->CreateRecorder(name);
    recorder->StartRecording();
    std::printf("recording five seconds into %s.wav...\n", name.c_str());
    std::this_thread::sleep_for(std::chrono::seconds(5));
    // Always stop before terminating: StopRecording completes the header.
    recorder->StopRecording();
    TerminateAudioDevice();
    std::printf("done\n");
    return 0;
}
