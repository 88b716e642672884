// What streaming costs: the CPU the process spends while sources play,
// against two references measured in the same run: the same device with
// nothing playing, and real time (one core for one second).
//
//   ostrel-bench-streaming [--seconds S] [--output] [FILE...]
//
// Runs on OpenAL Soft's null backend (real-time paced, no sound) unless
// --output is given. Each FILE is measured beside a generated 16-bit stereo
// 44.1 kHz WAVE reference, and reported as a ratio to it.

#include <ostrel/ostrel.h>

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

double Seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void Sleep(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void Put16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xff));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
}

void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    Put16(out, value & 0xffff);
    Put16(out, value >> 16);
}

// A two-second chord, 16-bit stereo 44.1 kHz: the plain WAVE the library
// streams without decoding work, so what it costs is the engine's own.
bool WriteReference(const std::string& path) {
    constexpr int Rate = 44100;
    constexpr int Frames = Rate * 2;
    std::vector<std::uint8_t> wav;
    const std::uint32_t dataBytes = Frames * 4;
    wav.insert(wav.end(), {'R', 'I', 'F', 'F'});
    Put32(wav, 36 + dataBytes);
    wav.insert(wav.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(wav, 16);
    Put16(wav, 1);
    Put16(wav, 2);
    Put32(wav, Rate);
    Put32(wav, Rate * 4);
    Put16(wav, 4);
    Put16(wav, 16);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    Put32(wav, dataBytes);
    for (int i = 0; i < Frames; ++i) {
        const double t = static_cast<double>(i) / Rate;
        const double v = 0.2 * (std::sin(2 * 3.14159265 * 220 * t) + std::sin(2 * 3.14159265 * 277 * t));
        const auto sample = static_cast<std::int16_t>(std::lround(v * 32767));
        Put16(wav, static_cast<std::uint16_t>(sample));
        Put16(wav, static_cast<std::uint16_t>(sample));
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool ok = std::fwrite(wav.data(), 1, wav.size(), file) == wav.size();
    return std::fclose(file) == 0 && ok;
}

// CPU seconds the whole process spent per wall second while `count` sources
// loop `file`; negative when the device or the file failed.
double CpuShare(const std::string& file, int count, double window) {
    ostrel::AudioDevice* device = InitAudioDevice();
    if (device == nullptr) return -1.0;
    std::vector<ostrel::SoundSource*> sources;
    bool ok = true;
    for (int i = 0; i < count && ok; ++i) {
        ostrel::SoundSource* source = device->CreateSource();
        ok = source != nullptr && source->Play(file, true);
        if (ok) source->SetPosition(static_cast<float>(i % 5) - 2.0f, 0.0f, -2.0f);
        sources.push_back(source);
    }
    double share = -1.0;
    if (ok) {
        Sleep(0.3);  // past the first fills on this thread
        const double wall0 = Seconds(CLOCK_MONOTONIC);
        const double cpu0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        Sleep(window);
        share = (Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0) / (Seconds(CLOCK_MONOTONIC) - wall0);
    }
    for (ostrel::SoundSource* source : sources) {
        if (source != nullptr) source->Stop();
    }
    TerminateAudioDevice();
    return share;
}

}  // namespace

int main(int argc, char** argv) {
    double window = 3.0;
    bool output = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--seconds" && i + 1 < argc) {
            window = std::atof(argv[++i]);
        } else if (word == "--output") {
            output = true;
        } else if (word == "-h" || word == "--help") {
            std::printf("usage: ostrel-bench-streaming [--seconds S] [--output] [FILE...]\n");
            return 0;
        } else if (!word.empty() && word[0] == '-') {
            std::fprintf(stderr, "ostrel-bench-streaming: unknown option '%s'\n", word.c_str());
            return 2;
        } else {
            files.push_back(word);
        }
    }
    if (!(window > 0.0)) window = 3.0;
    if (!output) {
        // Read once, at the first device open, so set before any.
        setenv("ALSOFT_DRIVERS", "null", 1);
        setenv("ALSOFT_CONF", "/dev/null", 1);
    }

    char folder[] = "/tmp/ostrel-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::perror("ostrel-bench-streaming: mkdtemp");
        return 1;
    }
    const std::string reference = std::string(folder) + "/reference.wav";
    if (!WriteReference(reference)) {
        std::fprintf(stderr, "ostrel-bench-streaming: cannot write %s\n", reference.c_str());
        return 1;
    }

    int status = 0;
    const double idle = CpuShare(reference, 0, window);
    if (idle < 0.0) {
        std::fprintf(stderr, "ostrel-bench-streaming: OpenAL could not be opened\n");
        status = 1;
    } else {
        std::printf("Streaming cost, %.1f s windows, %s\n", window, output ? "default output" : "OpenAL Soft null backend");
        std::printf("reference: the open device with nothing playing uses %.2f%% of one core\n\n", idle * 100);
        std::printf("%-28s %8s %14s %16s %16s\n", "file", "sources", "process CPU", "per source", "vs idle device");
        double referencePerSource = 0.0;
        for (int count : {1, 4, 16}) {
            const double share = CpuShare(reference, count, window);
            const double perSource = (share - idle) / count;
            if (count == 16) referencePerSource = perSource;
            std::printf("%-28s %8d %13.2f%% %15.3f%% %15.2fx\n", "16-bit stereo WAVE", count, share * 100,
                        perSource * 100, idle > 0 ? share / idle : 0.0);
        }
        if (referencePerSource > 0) {
            std::printf("\nat that cost one core could stream about %.0f such sources (one core-second a second / cost)\n",
                        1.0 / referencePerSource);
        }
        for (const std::string& file : files) {
            const double share = CpuShare(file, 4, window);
            if (share < 0.0) {
                std::printf("%-28s cannot be played\n", file.c_str());
                status = 1;
                continue;
            }
            const double perSource = (share - idle) / 4;
            std::printf("%-28s %8d %13.2f%% %15.3f%% %15.2fx   %.2fx the WAVE reference per source\n",
                        file.c_str(), 4, share * 100, perSource * 100, idle > 0 ? share / idle : 0.0,
                        referencePerSource > 0 ? perSource / referencePerSource : 0.0);
        }
    }
    unlink(reference.c_str());
    rmdir(folder);
    return status;
}
