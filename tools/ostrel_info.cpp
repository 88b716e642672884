// ostrel-info: opens the audio device through the library and reports what
// it offers: version, maker, the kinds of sound file it plays, and which EFX
// effects and filters the OpenAL driver accepts.

#include <ostrel/ostrel.h>

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/exit_status.h"
#include "common/option_table.h"
#include "common/start_up.h"

namespace {

// Set in the environment of the re-run, so that it runs only once.
constexpr const char* FallbackVariable = "OSTREL_INFO_FALLBACK";

// Nothing to choose: only --help, and every other word is an unknown option.
ostrel::tools::CommandLine InfoCommandLine() {
    ostrel::tools::CommandLine line;
    line.program = "ostrel-info";
    line.description = "Opens the audio device and prints what it offers.\n";
    line.operands = ostrel::tools::Operands::None;
    line.valueAfterEquals = false;
    return line;
}

const char* YesNo(bool value) { return value ? "yes" : "no"; }

void PrintReport(ostrel::AudioDevice& device, bool fallback) {
    std::printf("Ostrel %s\n", device.GetVersion().c_str());
    std::printf("Vendor: %s\n", device.GetVendor().c_str());
    if (fallback) std::printf("Output: OpenAL Soft's null backend (no sound output device opened)\n");

    struct KindRow {
        int kind;
        const char* name;
    };
    static const KindRow Kinds[] = {
        {ostrel::KindWave, "RIFF/WAVE (.wav)"},
        {ostrel::KindOggVorbis, "Ogg Vorbis (.ogg)"},
        {ostrel::KindMpeg, "MPEG audio layers I-III (.mp3)"},
        {ostrel::KindXm, "FastTracker 2 module (.xm)"},
        {ostrel::KindIt, "Impulse Tracker module (.it)"},
        {ostrel::KindMod, "ProTracker module (.mod)"},
        {ostrel::KindS3m, "Scream Tracker 3 module (.s3m)"},
        {ostrel::KindSndFile, "anything libsndfile reads (other extensions)"},
    };
    std::printf("\nSound files it plays:\n");
    for (const KindRow& row : Kinds) {
        const bool supported = device.IsFormatSupported(row.kind);
        std::printf("  %-46s %s%s\n", row.name, YesNo(supported),
                    !supported && row.kind == ostrel::KindSndFile ? " (libsndfile not found)" : "");
    }

    // Whether a source can actually be routed through the effect tells the
    // user more than the driver's answer alone: the library attaches only
    // the kinds it has settings for.
    ostrel::SoundSource* probe = device.CreateSource();
    std::printf("\nEFX effects:                   driver   attachable to a source\n");
    for (unsigned index = 0; index < ostrel::EffectIndexCount; ++index) {
        const bool attachable = probe != nullptr && probe->AttachEffect(static_cast<int>(index));
        if (attachable) probe->DetachEffect();
        std::printf("  %2u %-26s %-8s %s\n", index, ostrel::EffectIndexName(index),
                    YesNo(device.IsEffectSupported(index)), YesNo(attachable));
    }

    // A source keeps the first filter it is given, so each kind gets a source
    // of its own.
    std::printf("\nEFX direct filters:\n");
    for (int kind = 0; kind < ostrel::FilterKindCount; ++kind) {
        ostrel::SoundSource* source = device.CreateSource();
        std::printf("  %d %-27s %s\n", kind, ostrel::FilterKindName(kind),
                    YesNo(source != nullptr && source->SetDirectFilter(kind)));
    }

    std::printf("\nAuxiliary send count known: %s\n", YesNo(device.IsAuxSendCountKnown()));
    std::printf("Meters per unit: %g\n", static_cast<double>(device.GetMetersPerUnit()));
}

int GiveUp() {
    std::fprintf(stderr, "ostrel-info: OpenAL could not open any device, not even its null backend\n");
    return ostrel::tools::ExitFailed;
}

// OpenAL Soft picks its backends once per process, so the null backend
// needs a fresh process: this program again. Returns only when that fails.
int RerunOnTheNullBackend(char** argv) {
    std::printf("No sound output device could be opened; reporting through OpenAL Soft's null backend instead.\n");
    std::fflush(stdout);
    setenv("ALSOFT_DRIVERS", "null", 1);
    setenv(FallbackVariable, "1", 1);
    execv("/proc/self/exe", argv);
    std::fprintf(stderr, "ostrel-info: cannot run itself again: %s\n", std::strerror(errno));
    return ostrel::tools::ExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
    if (const int status = ostrel::tools::ParseCommandLine(InfoCommandLine(), argc, argv); status >= 0) {
        return status;
    }

    const bool fallback = getenv(FallbackVariable) != nullptr;
    ostrel::tools::DeviceStartUp startUp;
    // A report is over at once; Ctrl-C may end it the usual way.
    startUp.catchInterrupts = false;
    // The re-run keeps standard error: whatever OpenAL says there is all
    // the user will learn.
    startUp.quiet = !fallback;
    startUp.noDevice = [&] { return fallback ? GiveUp() : RerunOnTheNullBackend(argv); };
    return ostrel::tools::RunOnAudioDevice(startUp, [&](ostrel::AudioDevice& device) {
        PrintReport(device, fallback);
        return ostrel::tools::ExitOk;
    });
}
