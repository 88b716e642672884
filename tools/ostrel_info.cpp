// ostrel-info: opens the audio device through the library and reports what
// a support thread asks first: which device opened (and why, when the
// default would not), the OpenAL behind it, the devices there are, HRTF,
// EFX, sample formats, the kinds of sound file the library plays and where
// libsndfile came from. As text, or as one JSON object with --json.

#include <ostrel/ostrel.h>

#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/effect_choice.h"
#include "common/exit_status.h"
#include "common/openal_state.h"
#include "common/option_table.h"
#include "common/quiet_stderr.h"
#include "common/start_up.h"
#include "common/status_text.h"

namespace {

using namespace ostrel::tools;

// The libsndfile the library loaded at run time, if it found one: the file
// it came from and its version text. The dynamic linker is asked about a
// libsndfile.so.1 already in the process; none is loaded here.
struct LoadedSndFile {
    std::string path;
    std::string version;
};

// The file behind a library already loaded (none is loaded here); null when
// it is not in the process.
void* Loaded(const char* soname, std::string& path) {
    // RTLD_NOLOAD gives a handle only for a library already present, but still counts a reference,
    // so the caller must dlclose a non-null result.
    void* module = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    link_map* map = nullptr;
    if (module != nullptr && dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr &&
        map->l_name != nullptr) {
        // Copied into the caller's string, because the name belongs to the linker's own record.
        // When dlinfo fails the handle is still returned and `path` stays as it was.
        path = map->l_name;
    }
    return module;
}

std::optional<LoadedSndFile> FindLoadedSndFile() {
    LoadedSndFile loaded;
    void* module = Loaded("libsndfile.so.1", loaded.path);
    if (module == nullptr) return std::nullopt;
    // POSIX guarantees that a function's address survives dlsym's void*.
    using VersionFunction = const char* (*)();
    // A library without this function still counts as loaded, with an empty version that the
    // reports leave out or give as null.
    if (const auto version =
            reinterpret_cast<VersionFunction>(dlsym(module, "sf_version_string"))) {
        if (const char* text = version()) loaded.version = text;
    }
    // Drops the reference Loaded took; whoever loaded the library still holds theirs. The version
    // text has been copied by now.
    dlclose(module);
    return loaded;
}

// A decoding library the library is linked with, as the dynamic linker has
// it in this process: the file it came from and its own version text.
struct DecodingLibrary {
    const char* name;  // as the report names it
    std::string path;
    std::string version;
};

// Each library says its version its own way: libvorbis (vorbisfile's
// codec, shipped with it) by a function, libmad by a string constant,
// libopenmpt through its string query.
std::vector<DecodingLibrary> FindDecodingLibraries() {
    // An entry is pushed for a library whether or not it was found. An empty path is what the two
    // printers take to mean "not loaded".
    std::vector<DecodingLibrary> found;
    {
        DecodingLibrary vorbis{"vorbisfile", {}, {}};
        std::string codecPath;
        void* file = Loaded("libvorbisfile.so.3", vorbis.path);
        // The path reported is that of libvorbisfile, while the version comes from libvorbis;
        // codecPath merely satisfies Loaded and is dropped.
        if (void* codec = Loaded("libvorbis.so.0", codecPath)) {
            using Version = const char* (*)();
            if (const auto version =
                    reinterpret_cast<Version>(dlsym(codec, "vorbis_version_string")))
                if (const char* text = version()) vorbis.version = text;
            dlclose(codec);
        }
        if (file != nullptr) dlclose(file);
        found.push_back(vorbis);
    }
    {
        DecodingLibrary mad{"libmad", {}, {}};
        if (void* module = Loaded("libmad.so.0", mad.path)) {
            // This symbol is a character array, not a function, so the address dlsym gives is
            // already the text.
            if (const auto* text = static_cast<const char*>(dlsym(module, "mad_version")))
                mad.version = text;
            dlclose(module);
        }
        found.push_back(mad);
    }
    {
        DecodingLibrary openmpt{"libopenmpt", {}, {}};
        if (void* module = Loaded("libopenmpt.so.0", openmpt.path)) {
            using Get = const char* (*)(const char*);
            using Free = void (*)(const char*);
            const auto get = reinterpret_cast<Get>(dlsym(module, "openmpt_get_string"));
            const auto release = reinterpret_cast<Free>(dlsym(module, "openmpt_free_string"));
            // The string from openmpt_get_string has to go back through openmpt_free_string, so
            // without both functions the version is not asked for.
            if (get != nullptr && release != nullptr) {
                if (const char* text = get("library_version")) {
                    // The copy must be made before the release below, which ends the life of
                    // `text`.
                    openmpt.version = text;
                    release(text);
                }
            }
            dlclose(module);
        }
        found.push_back(openmpt);
    }
    return found;
}

// OpenAL Soft names the backend it chose for playback only in its log, at
// its trace level: "Added \"pulse\" for playback".
std::string BackendFromLog(const std::string& logPath) {
    // A log that cannot be opened, or that holds no such line, gives an empty name, which the
    // reports show as unknown or null.
    FILE* log = std::fopen(logPath.c_str(), "r");
    if (log == nullptr) return {};
    std::string backend;
    char line[512];
    while (backend.empty() && std::fgets(line, sizeof line, log) != nullptr) {
        const char* added = std::strstr(line, "Added \"");
        // The second search begins at the first match, so a line that adds a backend for something
        // other than playback is passed over.
        if (added == nullptr || std::strstr(added, "\" for playback") == nullptr) continue;
        // Skips the 7 characters of the match itself, up to and including the opening quote;
        // strcspn then measures the name up to the closing one.
        added += 7;
        backend.assign(added, std::strcspn(added, "\""));
    }
    std::fclose(log);
    return backend;
}

// Set in the environment of the re-run, so that it runs only once; its value
// says why the default output did not open.
constexpr const char* FallbackVariable = "OSTREL_INFO_FALLBACK";
// Printed ahead of the text report by the process that failed to open a device, not by the re-run.
// With --json the "fallback" field carries this news instead.
constexpr const char* FallbackLine =
    "No sound output device could be opened; reporting through OpenAL Soft's null backend instead.";

struct Options {
    bool json = false;
};

// The option's handler keeps a reference to `options`, so that object must outlive the CommandLine
// returned here.
CommandLine InfoCommandLine(Options& options) {
    CommandLine line;
    line.program = "ostrel-info";
    line.synopsis = "[--json]";
    line.description = "Opens the audio device and prints what it offers.\n";
    line.options = {
        {"--json", "", "print the report as one JSON object",
         [&](const std::string&) -> Refusal {
             options.json = true;
             return {};
         }},
    };
    line.helpRow = "show this help";
    line.footer =
        "Exit status: 0 reported, 1 not even OpenAL Soft's null backend opened,\n"
        "2 bad command line.\n";
    // Nothing to name: every other word is an unknown option.
    line.operands = Operands::None;
    line.valueAfterEquals = false;
    return line;
}

// One line of the report's table of file kinds. `extensions` holds a single extension without its
// dot, or is empty for a kind that has none of its own.
struct FileKindRow {
    int kind;
    const char* name;
    const char* extensions;
};

// Gather asks about these in order and stores the answers by position, so both printers can walk
// the table and kindSupported with one index.
constexpr FileKindRow FileKinds[] = {
    {ostrel::KindWave, "RIFF/WAVE", "wav"},
    {ostrel::KindOggVorbis, "Ogg Vorbis", "ogg"},
    {ostrel::KindMpeg, "MPEG audio layers I-III", "mp3"},
    {ostrel::KindXm, "FastTracker 2 module", "xm"},
    {ostrel::KindIt, "Impulse Tracker module", "it"},
    {ostrel::KindMod, "ProTracker module", "mod"},
    {ostrel::KindS3m, "Scream Tracker 3 module", "s3m"},
    {ostrel::KindSndFile, "anything libsndfile reads", ""},
};

struct EffectRow {
    unsigned index;
    // The device's own answer to whether the effect is supported.
    bool driver;
    // The result of a trial on a real source, which can differ from `driver`.
    bool attachable;
};

struct FilterRow {
    int kind;
    bool supported;
};

// Everything the report says, gathered once and then printed either way.
struct Report {
    std::string version, vendor;
    // True in the re-run on the null backend.
    bool fallback = false;
    // Holds a stock sentence even when `fallback` is false, so it must be read together with that
    // flag, as both printers do.
    std::string fallbackReason;
    OpenAlReport openal;
    DeviceList devices;
    // Entry i answers for FileKinds[i]; a change to how one is walked must be made to the other
    // too.
    std::vector<bool> kindSupported;
    std::vector<EffectRow> effects;
    std::vector<FilterRow> filters;
    bool auxSendCountKnown = false;
    float metersPerUnit = 1.0f;
    // Empty when libsndfile is not in the process; a value with empty strings means it is there
    // but did not say more.
    std::optional<LoadedSndFile> sndFile;
    std::vector<DecodingLibrary> decoders;
    std::string backend;  // OpenAL Soft's name for its playback backend; empty when unknown
};

// Has to run while the device is open, which is why main calls it from the work it hands to
// RunOnAudioDevice. The Report it returns holds what the printers need from the device, so neither
// of them takes the device itself.
Report Gather(ostrel::AudioDevice& device, bool fallback, const std::string& reason,
              const std::string& backend) {
    Report report;
    report.backend = backend;
    report.decoders = FindDecodingLibraries();
    report.version = device.GetVersion();
    report.vendor = device.GetVendor();
    report.fallback = fallback;
    report.fallbackReason = reason;
    report.openal = ReadOpenAlReport();
    {
        // Listing probes every backend, which may complain on standard error.
        const QuietStderr quiet;
        report.devices = ListDevices();
    }
    // Fills kindSupported in the order of FileKinds.
    for (const FileKindRow& row : FileKinds)
        report.kindSupported.push_back(device.IsFormatSupported(row.kind));

    // Whether a source can actually be routed through the effect tells the
    // user more than the driver's answer alone: the library attaches only
    // the kinds it has settings for.
    ostrel::SoundSource* probe = device.CreateSource();
    // One source serves for all the effects, unlike the filters below. If it could not be created,
    // each effect is reported as not attachable and the driver's answer is still given.
    for (unsigned index = 0; index < ostrel::EffectIndexCount; ++index) {
        const bool attachable = probe != nullptr && probe->AttachEffect(static_cast<int>(index));
        // Takes the effect off again so that the next trial starts from a source without one.
        if (attachable) probe->DetachEffect();
        report.effects.push_back({index, device.IsEffectSupported(index), attachable});
    }
    // A source keeps the first filter it is given, so each kind gets a source
    // of its own.
    for (int kind = 0; kind < ostrel::FilterKindCount; ++kind) {
        ostrel::SoundSource* source = device.CreateSource();
        // A source that could not be created counts as an unsupported filter.
        report.filters.push_back({kind, source != nullptr && source->SetDirectFilter(kind)});
    }
    report.auxSendCountKnown = device.IsAuxSendCountKnown();
    report.metersPerUnit = device.GetMetersPerUnit();
    report.sndFile = FindLoadedSndFile();
    return report;
}

const char* YesNo(bool value) { return value ? "yes" : "no"; }

// Maps a filter kind to the word ostrel-play takes for it. A kind without one gives an empty
// string, which leaves the text column blank and appears as "" in the JSON.
const char* PlayFilterName(int kind) {
    for (const FilterChoice& choice : FilterChoices()) {
        if (choice.kind == kind) return choice.name;
    }
    return "";
}

std::string DeviceLine(const Report& report) {
    if (!report.openal.haveContext) return "unknown (no OpenAL context is current)";
    std::string line = "'" + report.openal.deviceName + "'";
    // The fallback is tested before the comparison with the default output: the null device may
    // well be the default in the re-run, and the reason must still be told.
    if (report.fallback)
        return line + ", OpenAL Soft's null backend, because " + report.fallbackReason;
    if (report.openal.deviceName == report.devices.defaultOutput)
        return line + ", OpenAL's default output";
    return line + " (OpenAL's default output is '" + report.devices.defaultOutput + "')";
}

std::string HrtfLine(const OpenAlReport& openal) {
    if (!openal.hrtfKnown) return "not offered by this OpenAL (no ALC_SOFT_HRTF)";
    std::string line = openal.hrtfEnabled ? "on" : "off";
    line += " (" + openal.hrtfStatus + ")";
    if (!openal.hrtfName.empty()) line += ", " + openal.hrtfName;
    // The hint names the opposite of the present state, so what the user reads is the setting that
    // would change something.
    line += openal.hrtfEnabled ? "; ostrel-play --hrtf off mixes without it"
                               : "; ostrel-play --hrtf on mixes binaurally for headphones";
    return line;
}

void PrintList(const char* title, const std::vector<std::string>& names,
               const std::string& fallbackDefault) {
    std::printf("\n%s:\n", title);
    if (names.empty()) std::printf("  (none)\n");
    // The default is recognised by its name, so two devices listed under the same name would both
    // be marked.
    for (const std::string& name : names) {
        std::printf("  %s%s\n", name.c_str(), name == fallbackDefault ? "  (default)" : "");
    }
}

const char* TypeName(ostrel::formats::EfxValueType type) {
    // There is no default label, so a compiler that checks switches can point out a new
    // enumerator; Float leaves the switch for the return below.
    switch (type) {
    case ostrel::formats::EfxValueType::Integer: return "integer";
    case ostrel::formats::EfxValueType::Vector: return "vector";
    case ostrel::formats::EfxValueType::Float: break;
    }
    return "float";
}

// "0.1 to 20 s", "-12 to 12 semitones, whole", "vector of length 0 to 1".
std::string RangeOf(const EffectParameter& parameter) {
    // The unit is appended before the type is looked at, so for an integer ", whole" follows the
    // unit, and for a vector the unit ends the text.
    std::string range = FormatValue(parameter.minimum) + " to " + FormatValue(parameter.maximum) +
                        UnitSuffix(parameter);
    switch (parameter.type) {
    case ostrel::formats::EfxValueType::Integer: return range + ", whole";
    case ostrel::formats::EfxValueType::Vector: return "vector of length " + range;
    case ostrel::formats::EfxValueType::Float: break;
    }
    return range;
}

std::string DefaultOf(const EffectParameter& parameter) {
    // The table holds one number for a vector, standing for all three components: 0 is printed as
    // "0,0,0".
    const std::string value = FormatValue(parameter.value);
    return parameter.type == ostrel::formats::EfxValueType::Vector
               ? value + "," + value + "," + value
               : value;
}

// Every parameter of every kind, from the library's table: the ones
// ostrel-play --effect takes by name, and the EAX reverb's two vectors,
// which only a host sets.
void PrintEffectParameters() {
    std::printf(
        "\nEFX effect parameters (ostrel-play --effect KIND:NAME=VALUE), with EFX's\n"
        "ranges and what a new effect holds:\n");
    for (const EffectChoice& choice : EffectChoices()) {
        // The result is used without a test, so each index in EffectChoices must have an entry in
        // the library's parameter table.
        const ostrel::formats::EffectDefaults* kind =
            ostrel::formats::ParametersOfEffect(choice.index);
        std::printf("  %s (%s, %s):\n", choice.name, ostrel::EffectIndexName(choice.index),
                    kind->librarySettings ? "the library's settings" : "EFX's defaults");
        for (const EffectParameter* parameter : ParametersByNumber(choice.index, true)) {
            // The widths are minimums: a longer range pushes the default to the right and is not
            // cut.
            std::printf("    %-20s %-32s %s\n", parameter->name, RangeOf(*parameter).c_str(),
                        DefaultOf(*parameter).c_str());
        }
    }
}

void PrintPresets() {
    constexpr std::size_t Width = 78;
    std::printf("\nReverb presets (ostrel-play --effect reverb:preset=NAME, or eaxreverb), %zu:\n",
                ostrel::ReverbPresetCount);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < ostrel::ReverbPresetCount; ++i) {
        // The comma belongs to the word, so a line break can fall after it but not before it. The
        // last name gets none.
        names.push_back(std::string(ostrel::ReverbPresetNames[i]) +
                        (i + 1 < ostrel::ReverbPresetCount ? "," : ""));
    }
    // Wrapped puts a space before each word, so a head and an indent of one space give lines that
    // begin with two.
    std::printf("%s\n", Wrapped(" ", names, " ", Width).c_str());
}

// Prints the report for a reader, section by section, straight to standard output. A device,
// library or name that is absent is stated in words here, where PrintJson gives null, false or an
// empty list.
void PrintText(const Report& report) {
    std::printf("Ostrel %s\n", report.version.c_str());
    std::printf("Vendor: %s\n", report.vendor.c_str());
    const OpenAlReport& al = report.openal;
    std::printf("\nDevice opened: %s\n", DeviceLine(report).c_str());
    std::printf("OpenAL: %s, version %s, renderer %s (ALC %d.%d)\n", al.vendor.c_str(),
                al.version.c_str(), al.renderer.c_str(), al.alcMajor, al.alcMinor);
    std::printf("Mixing: %d Hz, room for %d mono and %d stereo sources\n", al.frequency,
                al.monoSources, al.stereoSources);
    std::printf("OpenAL Soft backend: %s\n", report.backend.empty()
                                                 ? "unknown (OpenAL Soft's log is the user's)"
                                                 : report.backend.c_str());
    std::printf("HRTF: %s\n", HrtfLine(al).c_str());
    if (al.efx) {
        std::printf("EFX: version %d.%d, %d auxiliary sends per source\n", al.efxMajor, al.efxMinor,
                    al.sendsPerSource);
    } else {
        std::printf("EFX: not available\n");
    }
    if (report.sndFile) {
        // The temporary string lives until the printf call has ended, which keeps its c_str()
        // valid. Moving that pointer into a variable first would leave it dangling; the same holds
        // for the decoders and sample formats below.
        std::printf("libsndfile: %s%s\n", report.sndFile->path.c_str(),
                    report.sndFile->version.empty()
                        ? ""
                        : (" (" + report.sndFile->version + ")").c_str());
    } else {
        std::printf(
            "libsndfile: not loaded (libsndfile.so.1 is missing, or lacks an entry point the library needs)\n");
    }
    for (const DecodingLibrary& library : report.decoders) {
        // A missing path stands for a library that is not in the process, as FindDecodingLibraries
        // leaves it.
        if (library.path.empty()) {
            std::printf("%s: not loaded\n", library.name);
        } else {
            std::printf("%s: %s%s\n", library.name, library.path.c_str(),
                        library.version.empty() ? "" : (" (" + library.version + ")").c_str());
        }
    }
    PrintList("Output devices", report.devices.outputs, report.devices.defaultOutput);
    PrintList("Capture devices", report.devices.captures, report.devices.defaultCapture);

    std::printf("\nSound files it plays:\n");
    for (std::size_t i = 0; i < std::size(FileKinds); ++i) {
        const FileKindRow& row = FileKinds[i];
        // Gives "RIFF/WAVE (.wav)" for a row with an extension and "anything libsndfile reads
        // (other extensions)" for the one without.
        const std::string name = row.extensions[0] == '\0'
                                     ? std::string(row.name) + " (other extensions)"
                                     : std::string(row.name) + " (." + row.extensions + ")";
        const bool supported = report.kindSupported[i];
        // The remark in the last column is for the libsndfile row alone, where a "no" comes from a
        // library that can be installed.
        std::printf("  %-46s %s%s\n", name.c_str(), YesNo(supported),
                    !supported && row.kind == ostrel::KindSndFile ? " (libsndfile not found)" : "");
    }

    std::printf("\nEFX effects:                   driver   attachable   ostrel-play --effect\n");
    for (const EffectRow& row : report.effects) {
        // Null for an effect that ostrel-play has no word for; the row then ends in "-".
        const EffectChoice* choice = EffectChoiceOf(row.index);
        std::printf("  %2u %-26s %-8s %-12s %s\n", row.index, ostrel::EffectIndexName(row.index),
                    YesNo(row.driver), YesNo(row.attachable),
                    choice != nullptr ? choice->name : "-");
    }
    PrintEffectParameters();
    PrintPresets();
    std::printf("\nEFX direct filters:                     ostrel-play --filter\n");
    for (const FilterRow& row : report.filters) {
        std::printf("  %d %-27s %-12s %s\n", row.kind, ostrel::FilterKindName(row.kind),
                    YesNo(row.supported), PlayFilterName(row.kind));
    }

    std::printf("\nSample formats:\n");
    for (const SampleFormat& format : al.formats) {
        std::printf("  %-30s %s%s\n", format.name.c_str(), YesNo(format.supported),
                    format.extension.empty() ? "" : ("  (" + format.extension + ")").c_str());
    }

    std::printf("\nAuxiliary send count known: %s\n", YesNo(report.auxSendCountKnown));
    std::printf("Meters per unit: %g\n", static_cast<double>(report.metersPerUnit));
}

// --- JSON -----------------------------------------------------------------------

// A JSON string. Text from drivers is taken for UTF-8; a byte that breaks it
// becomes U+FFFD, so the output is always valid JSON.
std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // The lead byte tells how long the sequence is: 0xC3 announces 2 bytes, 0xE2 announces
            // 3. A stray continuation byte such as 0xA9 matches no pattern and gives 0.
            std::size_t length = (c & 0xE0) == 0xC0   ? 2
                                 : (c & 0xF0) == 0xE0 ? 3
                                 : (c & 0xF8) == 0xF0 ? 4
                                                      : 0;
            // Lead bytes 0xC0 and 0xC1 could only begin overlong forms, and those above 0xF4 lie
            // past U+10FFFF. The length test comes last but still before the loop reads ahead, so
            // a sequence cut off at the end of the text is refused without reading beyond it.
            bool valid = length > 0 && c >= 0xC2 && c <= 0xF4 && i + length <= text.size();
            for (std::size_t k = 1; valid && k < length; ++k) {
                valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
            }
            if (valid) {
                out += text.substr(i, length);
                // The loop's own ++i accounts for the remaining byte.
                i += length - 1;
            } else {
                // Replaces a single byte, and the next is examined afresh: 0xC3 followed by "A"
                // gives U+FFFD and then "A", so a good character after a bad one is kept.
                out += "\xEF\xBF\xBD";
            }
        }
    }
    return out + "\"";
}

std::string Bool(bool value) { return value ? "true" : "false"; }
// For fields where an empty text means that nothing is known. A field that goes through Quoted
// instead shows "" in that case.
std::string OrNull(const std::string& text) { return text.empty() ? "null" : Quoted(text); }

// The items must be finished JSON values, since they are joined as they stand: the items 1 and "a"
// with its quotes give [1, "a"]. Plain names go through QuotedAll first; no items give [].
std::string Array(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i > 0 ? ", " : "") + items[i];
    return out + "]";
}

std::vector<std::string> QuotedAll(const std::vector<std::string>& names) {
    std::vector<std::string> quoted;
    quoted.reserve(names.size());
    for (const std::string& name : names) quoted.push_back(Quoted(name));
    return quoted;
}

std::string Number(double value) {
    char text[32];
    // Nine significant digits are enough to read a float back unchanged.
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// Builds the parts as strings from the inside out and prints the whole object with one call at the
// end. The parts are inserted unescaped, so driver and library text must have gone through Quoted
// or OrNull by then.
void PrintJson(const Report& report) {
    const OpenAlReport& al = report.openal;
    std::vector<std::string> kinds;
    for (std::size_t i = 0; i < std::size(FileKinds); ++i) {
        const FileKindRow& row = FileKinds[i];
        kinds.push_back("{\"kind\": " + std::to_string(row.kind) +
                        ", \"name\": " + Quoted(row.name) + ", \"extensions\": " +
                        (row.extensions[0] == '\0' ? "[]" : "[" + Quoted(row.extensions) + "]") +
                        ", \"supported\": " + Bool(report.kindSupported[i]) + "}");
    }
    std::vector<std::string> effects;
    for (const EffectRow& row : report.effects) {
        const EffectChoice* choice = EffectChoiceOf(row.index);
        // Used below without a test: the library's table must have an entry for each index under
        // EffectIndexCount, as Gather lists them all.
        const ostrel::formats::EffectDefaults* kind =
            ostrel::formats::ParametersOfEffect(row.index);
        std::vector<std::string> parameters;
        // Follows the order of the library's table, whereas the text report goes through
        // ParametersByNumber.
        for (std::size_t i = 0; i < kind->parameterCount; ++i) {
            const EffectParameter& parameter = kind->parameters[i];
            parameters.push_back("{\"number\": " + std::to_string(parameter.number) +
                                 ", \"name\": " + Quoted(parameter.name) +
                                 ", \"type\": " + Quoted(TypeName(parameter.type)) +
                                 ", \"minimum\": " + FormatValue(parameter.minimum) +
                                 ", \"maximum\": " + FormatValue(parameter.maximum) +
                                 ", \"unit\": " + OrNull(parameter.unit) +
                                 ", \"default\": " + FormatValue(parameter.value) + "}");
        }
        effects.push_back("{\"index\": " + std::to_string(row.index) +
                          ", \"name\": " + Quoted(ostrel::EffectIndexName(row.index)) +
                          ", \"driver\": " + Bool(row.driver) +
                          ", \"attachable\": " + Bool(row.attachable) + ", \"play_name\": " +
                          (choice != nullptr ? Quoted(choice->name) : "null") +
                          ", \"library_settings\": " + Bool(kind->librarySettings) +
                          ", \"parameters\": " + Array(parameters) + "}");
    }
    std::vector<std::string> presets;
    for (const char* preset : ostrel::ReverbPresetNames) presets.push_back(Quoted(preset));
    std::vector<std::string> filters;
    for (const FilterRow& row : report.filters) {
        filters.push_back("{\"kind\": " + std::to_string(row.kind) +
                          ", \"name\": " + Quoted(ostrel::FilterKindName(row.kind)) +
                          ", \"supported\": " + Bool(row.supported) +
                          ", \"play_name\": " + Quoted(PlayFilterName(row.kind)) + "}");
    }
    std::vector<std::string> formats;
    for (const SampleFormat& format : al.formats) {
        formats.push_back("{\"name\": " + Quoted(format.name) +
                          ", \"extension\": " + OrNull(format.extension) +
                          ", \"supported\": " + Bool(format.supported) + "}");
    }
    // "opened" is null without a current context, and "fallback_reason" is null outside the
    // re-run, where the stored reason is a mere stock sentence.
    const std::string device =
        "{\"opened\": " + (al.haveContext ? Quoted(al.deviceName) : "null") +
        ", \"default_output\": " + Quoted(report.devices.defaultOutput) +
        ", \"fallback\": " + Bool(report.fallback) +
        ", \"fallback_reason\": " + (report.fallback ? Quoted(report.fallbackReason) : "null") +
        ", \"outputs\": " + Array(QuotedAll(report.devices.outputs)) +
        ", \"captures\": " + Array(QuotedAll(report.devices.captures)) +
        ", \"default_capture\": " + OrNull(report.devices.defaultCapture) + "}";
    // The ALC version is a string because a number would make 1.10 and 1.1 the same.
    const std::string openal =
        "{\"vendor\": " + Quoted(al.vendor) + ", \"version\": " + Quoted(al.version) +
        ", \"renderer\": " + Quoted(al.renderer) + ", \"alc_version\": " +
        Quoted(std::to_string(al.alcMajor) + "." + std::to_string(al.alcMinor)) +
        ", \"frequency\": " + std::to_string(al.frequency) +
        ", \"mono_sources\": " + std::to_string(al.monoSources) +
        ", \"stereo_sources\": " + std::to_string(al.stereoSources) +
        ", \"backend\": " + OrNull(report.backend) +
        ", \"extensions\": " + Array(QuotedAll(al.extensions)) + "}";
    const std::string hrtf =
        "{\"available\": " + Bool(al.hrtfKnown) + ", \"enabled\": " + Bool(al.hrtfEnabled) +
        ", \"status\": " + OrNull(al.hrtfStatus) + ", \"name\": " + OrNull(al.hrtfName) + "}";
    // Without EFX the version is null, but the other fields stay in place, so a reader finds the
    // same keys either way.
    const std::string efx =
        "{\"available\": " + Bool(al.efx) + ", \"version\": " +
        (al.efx ? Quoted(std::to_string(al.efxMajor) + "." + std::to_string(al.efxMinor))
                : "null") +
        ", \"sends_per_source\": " + std::to_string(al.sendsPerSource) +
        ", \"aux_send_count_known\": " + Bool(report.auxSendCountKnown) +
        ", \"meters_per_unit\": " + Number(report.metersPerUnit) +
        ", \"effects\": " + Array(effects) + ", \"reverb_presets\": " + Array(presets) +
        ", \"filters\": " + Array(filters) + "}";
    // A loaded libsndfile can still have a null path or version, so "loaded" is the field that
    // tells whether it is there.
    const std::string sndFile =
        report.sndFile ? "{\"loaded\": true, \"path\": " + OrNull(report.sndFile->path) +
                             ", \"version\": " + OrNull(report.sndFile->version) + "}"
                       : std::string("{\"loaded\": false, \"path\": null, \"version\": null}");
    std::vector<std::string> decoders;
    for (const DecodingLibrary& library : report.decoders) {
        // Yields a key and its value, such as "libmad": {...}, rather than a value by itself;
        // "loaded" is derived from the path.
        decoders.push_back(Quoted(library.name) + ": {\"loaded\": " + Bool(!library.path.empty()) +
                           ", \"path\": " + OrNull(library.path) +
                           ", \"version\": " + OrNull(library.version) + "}");
    }
    // Joined by hand because these are members of an object, which Array's square brackets would
    // not suit.
    std::string libraries = "{";
    for (std::size_t i = 0; i < decoders.size(); ++i)
        libraries += (i > 0 ? ", " : "") + decoders[i];
    libraries += "}";
    std::printf(
        "{\"ostrel\": {\"version\": %s, \"vendor\": %s},\n \"device\": %s,\n \"openal\": %s,\n"
        " \"hrtf\": %s,\n \"efx\": %s,\n \"sample_formats\": %s,\n \"file_kinds\": %s,\n"
        " \"libsndfile\": %s,\n \"decoding_libraries\": %s}\n",
        Quoted(report.version).c_str(), Quoted(report.vendor).c_str(), device.c_str(),
        openal.c_str(), hrtf.c_str(), efx.c_str(), Array(formats).c_str(), Array(kinds).c_str(),
        sndFile.c_str(), libraries.c_str());
}

// Ends the chain: it runs when the re-run finds no device either, and a further re-run would meet
// the same null backend.
int GiveUp() {
    std::fprintf(stderr,
                 "ostrel-info: OpenAL could not open any device, not even its null backend\n");
    return ExitFailed;
}

// Why the default output did not open, as far as OpenAL lets one tell.
std::string WhyNoOutput() {
    // Lists the devices anew, since the open failed before any report was gathered. An empty list
    // and a default that refuses to open are told apart, because the user's next step differs.
    DeviceList devices;
    {
        const QuietStderr quiet;
        devices = ListDevices();
    }
    // A user's own choice of backends can be the cause of an empty list, so the message shows it
    // when it is set.
    const char* drivers = getenv("ALSOFT_DRIVERS");
    if (devices.outputs.empty()) {
        return std::string("OpenAL found no output device") +
               (drivers != nullptr ? std::string(" (ALSOFT_DRIVERS=") + drivers + ")"
                                   : std::string());
    }
    return "OpenAL could not open its default output '" + devices.defaultOutput + "'";
}

// OpenAL Soft picks its backends once per process, so the null backend
// needs a fresh process: this program again. Returns only when that fails.
int RerunOnTheNullBackend(char** argv, bool json) {
    // In JSON the object itself says so: standard output stays one object.
    if (!json) {
        std::printf("%s\n", FallbackLine);
        // execv replaces the process without flushing stdio, so a line still in the buffer would
        // be lost.
        std::fflush(stdout);
    }
    // The reason must be worked out before ALSOFT_DRIVERS is changed below, because WhyNoOutput
    // reads that variable and would otherwise report "null" as the user's setting.
    setenv(FallbackVariable, WhyNoOutput().c_str(), 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    // The re-run keeps OpenAL's log: what it says is all the user will learn.
    if (!OpenAlLogWanted()) {
        // RunOnAudioDevice may have set these two in this process, and the re-run inherits its
        // environment. Left in place they could send the log to the private file, which noDevice
        // has already unlinked.
        unsetenv("ALSOFT_LOGLEVEL");
        unsetenv("ALSOFT_LOGFILE");
    }
    // The link leads to the running program whatever argv[0] or PATH say. Passing argv on keeps
    // --json in force.
    execv("/proc/self/exe", argv);
    // Reached only when execv failed, as it does not return otherwise.
    std::fprintf(stderr, "ostrel-info: cannot run itself again: %s\n", std::strerror(errno));
    return ExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    // A status of 0 or more ends the program here; a negative one means that there is work to do.
    if (const int status = ParseCommandLine(InfoCommandLine(options), argc, argv); status >= 0)
        return status;

    // The variable's presence alone marks the re-run, whatever its value, and that is what stops a
    // second re-run.
    const char* fallbackReason = getenv(FallbackVariable);
    const bool fallback = fallbackReason != nullptr;
    // "1", or empty, is a marker without a reason.
    const std::string reason = fallback && std::strlen(fallbackReason) > 1
                                   ? fallbackReason
                                   : std::string("the default output could not be opened");
    DeviceStartUp startUp;
    // The re-run keeps standard error: whatever OpenAL says there is all
    // the user will learn.
    startUp.quiet = !fallback;
    // The backend shows only in OpenAL Soft's log: unless the user wants
    // that log, it goes to a private file read after the open. The re-run
    // chose the null backend itself.
    std::string logPath;
    // Captures by reference, so it sees the value logPath is given further down. The variables it
    // uses live in main and outlast the call of RunOnAudioDevice.
    startUp.noDevice = [&] {
        // The file must go before the re-run starts: a successful execv does not come back to
        // clean up.
        if (!logPath.empty()) unlink(logPath.c_str());
        return fallback ? GiveUp() : RerunOnTheNullBackend(argv, options.json);
    };
    if (!fallback && !OpenAlLogWanted()) {
        const char* tmp = getenv("TMPDIR");
        // An empty TMPDIR is treated like one that is not set; otherwise the file would land in
        // the root directory.
        logPath = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                  "/ostrel-info-log-XXXXXX";
        // mkstemp creates the file for its owner alone and writes the chosen name over the X's in
        // place, which is why it gets the string's own buffer.
        const int fd = mkstemp(logPath.data());
        if (fd >= 0) {
            // Only the name is needed from here on; the log is written to the file by that name.
            close(fd);
            startUp.openAlLogFile = logPath;
        } else {
            // An empty path tells the steps below that there is no file to read or remove. The
            // report is still made, with the backend unknown.
            logPath.clear();
        }
    }
    // A report is over at once: Ctrl-C may end it the usual way.
    return RunOnAudioDevice(startUp, [&](ostrel::AudioDevice& device) {
        const std::string backend = fallback          ? "null"
                                    : logPath.empty() ? ""
                                                      : BackendFromLog(logPath);
        // Removed once the backend has been read, before the longer work of gathering, so that an
        // interruption there leaves no file behind. OpenAL may go on writing to a file it holds
        // open after its name is gone.
        if (!logPath.empty()) unlink(logPath.c_str());
        const Report report = Gather(device, fallback, reason, backend);
        if (options.json) {
            PrintJson(report);
        } else {
            PrintText(report);
        }
        // Becomes the exit status of the program once RunOnAudioDevice has terminated the device.
        return ExitOk;
    });
}
