// ostrel-info's capability report, on OpenAL Soft's null backend and on a
// machine where no output device opens, and its list of effect parameters
// and presets.

#include <gtest/gtest.h>

#include <AL/efx.h>
#include <ostrel/reverb_preset.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "support/pulse_server.h"
#include "support/scenario.h"
#include "tools/tool_process.h"

namespace ostrel::test {
namespace {

// Runs ostrel-info as a child process under chosen OpenAL settings and compares its text, JSON and
// error output with expected strings. ALSOFT_DRIVERS sets the case: "null" opens the silent
// backend directly, while "nonexistent" makes the first open fail and forces the fallback. RunInfo
// gives the text reports, JsonReportIsGood passes the --json output to a Python script, and small
// parsers such as RowOf and ParameterRows cut out the lines to compare. Several expected strings
// contain OpenAL Soft's version and driver wording, so another version of it needs them updated.
const std::string Info = BuiltProgram("tools/ostrel-info");
const std::string FallbackLine =
    "No sound output device could be opened; reporting through OpenAL Soft's null backend instead.";

ToolResult RunInfo(const std::map<std::string, std::string>& environment) {
    ToolCommand command;
    command.args = {Info};
    command.environment = environment;
    // emplace does not replace an existing key, so the configuration from WaveOutput survives. In
    // the other cases /dev/null keeps the machine's own OpenAL Soft settings from changing the
    // report.
    command.environment.emplace("ALSOFT_CONF", "/dev/null");
    return RunTool(command);
}

// The report's line for a row name, or "" when it has none.
std::string RowOf(const std::string& report, const std::string& name) {
    // The two spaces before and the one after mark the ends of the name, and the first match wins.
    // The returned row keeps its leading spaces.
    const auto at = report.find("  " + name + " ");
    if (at == std::string::npos) return {};
    return report.substr(at, report.find('\n', at) - at);
}

// Shared by the direct and the fallback run, so a report made through the fallback must be as
// complete as an ordinary one. It uses EXPECT throughout, so one run shows every row that differs.
void ExpectFullReport(const std::string& report) {
    EXPECT_NE(report.find("Ostrel 1.6.0(enterprise edition)\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Vendor: "), std::string::npos);
    EXPECT_NE(RowOf(report, "RIFF/WAVE (.wav)").find("yes"), std::string::npos) << report;
    EXPECT_NE(RowOf(report, "Ogg Vorbis (.ogg)").find("yes"), std::string::npos) << report;
    // OpenAL Soft 1.19.1 offers every EFX effect but the vocal morpher, and
    // the library attaches only the six it has settings for.
    struct EffectRow {
        const char* row;
        const char* driverAndAttach;
    };
    // The numbers are right-aligned, hence the leading space in " 0 reverb" but not in "12
    // equalizer". The second string spans two columns with their padding, "yes" plus six spaces or
    // "no" plus seven, so a change of column width fails here too. "yes      no" means the driver
    // offers the effect but the library does not attach it.
    for (const EffectRow& effect :
         {EffectRow{" 0 reverb", "yes      yes"}, EffectRow{" 1 EAX reverb", "yes      yes"},
          EffectRow{" 2 chorus", "yes      yes"}, EffectRow{" 4 echo", "yes      yes"},
          EffectRow{" 8 pitch shifter", "yes      yes"}, EffectRow{" 5 flanger", "yes      no"},
          EffectRow{" 7 vocal morpher", "no       no"}, EffectRow{"12 equalizer", "yes      no"}}) {
        const std::string row = RowOf(report, effect.row);
        EXPECT_NE(row.find(effect.driverAndAttach), std::string::npos) << effect.row << ": " << row;
    }
    for (const char* filter : {"0 low-pass", "1 high-pass", "2 band-pass"}) {
        EXPECT_NE(RowOf(report, filter).find("yes"), std::string::npos) << filter << "\n" << report;
    }
}

TEST(OstrelInfo, ReportsOnTheNullBackend) {
    const ToolResult result = RunInfo({{"ALSOFT_DRIVERS", "null"}});
    ASSERT_EQ(result.exitCode, 0) << Transcript(result);
    EXPECT_EQ(result.out.find(FallbackLine), std::string::npos) << "no fallback was needed";
    ExpectFullReport(result.out);
}

TEST(OstrelInfo, FallsBackToTheNullBackendWhenNoOutputOpens) {
    const ToolResult result = RunInfo({{"ALSOFT_DRIVERS", "nonexistent"}});
    ASSERT_EQ(result.exitCode, 0) << Transcript(result);
    // rfind with position 0 can match only at the start, so this is a starts-with test.
    EXPECT_EQ(result.out.rfind(FallbackLine + "\n", 0), 0u) << "the first line says what happened\n"
                                                            << result.out;
    // Searching from 1 passes over the line already found at 0, so any hit would be a second copy.
    EXPECT_EQ(result.out.find(FallbackLine, 1), std::string::npos) << "said only once";
    ExpectFullReport(result.out);
    EXPECT_EQ(result.err, "") << "the failed open's diagnostics stay out of sight";
}

TEST(OstrelInfo, GivesUpWhenEvenTheRerunFails) {
    // The marker the re-run carries: a second failure must not loop.
    const ToolResult result =
        RunInfo({{"ALSOFT_DRIVERS", "nonexistent"}, {"OSTREL_INFO_FALLBACK", "1"}});
    EXPECT_EQ(result.exitCode, 1);
    const auto lines = result.ErrLines();
    ASSERT_FALSE(lines.empty());
    // Only the last line is matched, so diagnostics printed before it do not matter.
    EXPECT_NE(lines.back().find("not even its null backend"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
}

// Runs ostrel-info --json and has check_info_json.py (python3's json module)
// check what it printed; `checks` are the script's options.
::testing::AssertionResult JsonReportIsGood(const std::map<std::string, std::string>& environment,
                                            const std::vector<std::string>& checks,
                                            ToolResult* printed = nullptr) {
    TempDir dir;
    ToolCommand command;
    command.args = {Info, "--json"};
    // The environment is passed on as given, without the ALSOFT_CONF default that RunInfo adds. A
    // caller that wants /dev/null has to say so.
    command.environment = environment;
    const ToolResult result = RunTool(command);
    // Copied out before any check can return, so the caller has the output to inspect even when
    // the result is a failure.
    if (printed != nullptr) *printed = result;
    if (result.exitCode != 0) return ::testing::AssertionFailure() << Transcript(result);
    // Output on standard error fails the report even with exit status 0. This holds for the
    // fallback case too, where the first open does fail.
    if (!result.err.empty())
        return ::testing::AssertionFailure() << "standard error: " << result.err;
    const std::string json = dir.File("report.json");
    WriteFile(json, std::vector<std::uint8_t>(result.out.begin(), result.out.end()));
    ToolCommand check;
    check.args = {"python3",
                  std::string(OSTREL_TEST_SOURCE_DIR) + "/tests/tools/check_info_json.py", json};
    // The options go after the report's path, the script's first argument.
    check.args.insert(check.args.end(), checks.begin(), checks.end());
    const ToolResult checked = RunTool(check);
    // The script's exit status is the verdict and its standard error the explanation; the JSON is
    // added so that a failure can be read without running it again.
    if (checked.exitCode != 0)
        return ::testing::AssertionFailure() << checked.err << "in\n" << result.out;
    return ::testing::AssertionSuccess();
}

// The returned environment refers to files inside `dir`, so the caller must keep the directory
// alive until the tool has run.
std::map<std::string, std::string> WaveOutput(const TempDir& dir) {
    WriteWaveConfig(dir.File("wave.conf"), dir.File("render.wav"));
    return {{"ALSOFT_CONF", dir.File("wave.conf")}};
}

TEST(OstrelInfo, JsonIsOneObjectOfTheWholeReport) {
    OSTREL_REQUIRE_PROGRAM("python3", "python3");
    TempDir dir;
    EXPECT_TRUE(JsonReportIsGood(WaveOutput(dir),
                                 {"--device", "Wave File Writer", "--backend", "wave"}));
    EXPECT_TRUE(JsonReportIsGood({{"ALSOFT_DRIVERS", "null"}, {"ALSOFT_CONF", "/dev/null"}},
                                 {"--device", "No Output", "--backend", "null"}));
}

TEST(OstrelInfo, JsonStaysOneObjectWhenItFallsBack) {
    OSTREL_REQUIRE_PROGRAM("python3", "python3");
    // Kept so that the test can look for exact strings in the JSON besides what the script checks.
    ToolResult result;
    EXPECT_TRUE(JsonReportIsGood({{"ALSOFT_DRIVERS", "nonexistent"}, {"ALSOFT_CONF", "/dev/null"}},
                                 {"--fallback", "--device", "No Output", "--backend", "null"},
                                 &result));
    EXPECT_EQ(result.out.find(FallbackLine), std::string::npos) << "the fallback line is no JSON";
    EXPECT_NE(
        result.out.find(
            "\"fallback_reason\": \"OpenAL found no output device (ALSOFT_DRIVERS=nonexistent)\""),
        std::string::npos)
        << result.out;
}

TEST(OstrelInfo, SaysWhichDeviceOpenedAndWhatOpenAlIsBehindIt) {
    TempDir dir;
    const ToolResult result = RunInfo(WaveOutput(dir));
    ASSERT_EQ(result.exitCode, 0) << Transcript(result);
    // The leading newline ties each string to the start of a line. Those without a newline at the
    // end fix only the beginning: "\nMixing: 44100 Hz, " leaves the rest open, and "\nvorbisfile:
    // /" asks just for an absolute path.
    for (const char* line :
         {"\nDevice opened: 'Wave File Writer', OpenAL's default output\n",
          "\nOpenAL: OpenAL Community, version 1.1 ALSOFT 1.19.1, renderer OpenAL Soft (ALC 1.1)\n",
          "\nMixing: 44100 Hz, ", "\nOpenAL Soft backend: wave\n",
          "\nHRTF: off (disabled); ostrel-play --hrtf on mixes binaurally for headphones\n",
          "\nEFX: version 1.0, ", "\nvorbisfile: /", "\nlibmad: /", "\nlibopenmpt: /",
          "\nOutput devices:\n  Wave File Writer  (default)\n", "\nCapture devices:\n  (none)\n",
          "\nSample formats:\n  AL_FORMAT_MONO8                yes\n",
          "\n  AL_FORMAT_STEREO_FLOAT32       yes  (AL_EXT_FLOAT32)\n"}) {
        EXPECT_NE(result.out.find(line), std::string::npos) << line << "\n" << result.out;
    }
}

TEST(OstrelInfo, SaysWhyTheDefaultOutputDidNotOpen) {
    const ToolResult result = RunInfo({{"ALSOFT_DRIVERS", "nonexistent"}});
    ASSERT_EQ(result.exitCode, 0) << Transcript(result);
    // The reason after "because" is the same text that the JSON report gives as fallback_reason,
    // so a change of wording affects both tests.
    EXPECT_NE(
        result.out.find(
            "\nDevice opened: 'No Output', OpenAL Soft's null backend, because OpenAL found no "
            "output device (ALSOFT_DRIVERS=nonexistent)\n"),
        std::string::npos)
        << result.out;
}

// The "libsndfile: ..." line of the text report.
std::string SndFileLine(const std::string& report) {
    const auto at = report.find("\nlibsndfile: ");
    if (at == std::string::npos) return {};
    // `at` is the newline before the line, so the text starts at at + 1 and the search for its end
    // must begin there too, or it would find that same newline.
    return report.substr(at + 1, report.find('\n', at + 1) - at - 1);
}

TEST(OstrelInfo, SaysWhereLibsndfileWasLoadedFrom) {
    const ToolResult loaded = RunInfo({{"ALSOFT_DRIVERS", "null"}});
    ASSERT_EQ(loaded.exitCode, 0) << Transcript(loaded);
    const std::string line = SndFileLine(loaded.out);
    ASSERT_EQ(line.rfind("libsndfile: /", 0), 0u) << line;
    // 12 is the length of "libsndfile: ". The path ends at the next space, so "libsndfile:
    // /usr/lib/x.so (libsndfile-1)" gives "/usr/lib/x.so"; a directory with a space in its name
    // would be cut short.
    const std::string path = line.substr(12, line.find(' ', 12) - 12);
    // The word struct is required, because the function stat hides the type of the same name.
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << "no such file: " << path;
    EXPECT_NE(line.find(" (libsndfile-"), std::string::npos) << line;

    // A stand-in lacking sf_close, found first, is given up by the library.
    std::string hidden = BuiltProgram("tests/sndfile-stand-ins/sf_close");
    if (const char* ldPath = getenv("LD_LIBRARY_PATH"); ldPath != nullptr && *ldPath != '\0') {
        hidden += std::string(":") + ldPath;
    }
    const ToolResult missing = RunInfo({{"ALSOFT_DRIVERS", "null"}, {"LD_LIBRARY_PATH", hidden}});
    // An unusable libsndfile is not fatal: the tool still exits with 0 and reports the reason on
    // its line.
    ASSERT_EQ(missing.exitCode, 0) << Transcript(missing);
    EXPECT_EQ(
        SndFileLine(missing.out),
        "libsndfile: not loaded (libsndfile.so.1 is missing, or lacks an entry point the library needs)");
}

class OstrelInfoWithASoundServer : public PulseServerTest {};

TEST_F(OstrelInfoWithASoundServer, ListsItsOutputAndCaptureDevices) {
    const std::map<std::string, std::string> environment = server->ClientEnvironment();
    const ToolResult result = RunInfo(environment);
    ASSERT_EQ(result.exitCode, 0) << Transcript(result);
    const auto captures = result.out.find("\nCapture devices:\n");
    ASSERT_NE(captures, std::string::npos) << result.out;
    // The search starts at the capture heading, so a "(none)" in an earlier part of the report
    // does not count.
    EXPECT_EQ(result.out.find("(none)", captures), std::string::npos)
        << "the sink's monitor is a capture device\n"
        << result.out;
    // Python is optional here, where the other JSON tests require it: without it the text checks
    // above still decide the result.
    if (!FindProgram("python3").empty()) {
        EXPECT_TRUE(JsonReportIsGood(environment, {"--capture-device", "--backend", "pulse"}));
    }
}

// The rows of the parameter list for one kind: "    decay   0.1 to 20 s   1.49".
std::map<std::string, std::string> ParameterRows(const std::string& report,
                                                 const std::string& kind) {
    std::map<std::string, std::string> rows;
    // The line start and the " (" enclose the kind, so "reverb" does not match the heading of
    // "eaxreverb". An unknown kind gives an empty map.
    const auto at = report.find("\n  " + kind + " (");
    if (at == std::string::npos) return rows;
    std::string::size_type start = report.find('\n', at + 1) + 1;
    // Rows are indented by four spaces, and the first line with less ends the list. At the end of
    // the report compare sees an empty string, which differs as well, so the loop stops there.
    while (report.compare(start, 4, "    ") == 0) {
        const auto end = report.find('\n', start);
        const std::string line = report.substr(start + 4, end - start - 4);
        const auto gap = line.find(' ');
        // The name runs to the first space and the value starts at the next character that is not
        // one. "decay   0.1 to 20 s   1.49" gives the key "decay" and the value "0.1 to 20 s
        // 1.49", whose inner padding is left for Squeezed.
        rows[line.substr(0, gap)] = line.substr(line.find_first_not_of(' ', gap));
        start = end + 1;
    }
    return rows;
}

// Squeezes runs of spaces into one: "0.1 to 20 s 1.49".
std::string Squeezed(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // Drops a space only when the one before it was kept, so a leading or trailing run shrinks
        // to one space and does not vanish.
        if (c != ' ' || out.empty() || out.back() != ' ') out += c;
    }
    return out;
}

std::string Value(float value) {
    char text[32];
    // %g prints six significant digits without trailing zeros: 20.0f becomes "20", and 0.1f
    // becomes "0.1" although its value as a double is slightly more.
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// Each kind's parameters with the ranges of OpenAL's own efx.h and what a
// new effect holds; and the presets, all 113 in efx-presets.h's order.
TEST(OstrelInfo, ListsEachKindsParametersWithEfxsRangesAndThePresets) {
    const ToolResult result = RunInfo({{"ALSOFT_DRIVERS", "null"}});
    ASSERT_EQ(result.exitCode, 0) << Transcript(result);
    struct Row {
        const char* kind;
        const char* name;
        float minimum, maximum;
        const char* rest;  // unit, whole, and what a new effect holds
    };
    // A sample of parameters, not the full list. `rest` follows the maximum directly, so it brings
    // its own separator: a space before a unit or value, a comma before "whole".
    for (const Row& row : {
             Row{"reverb", "decay", AL_REVERB_MIN_DECAY_TIME, AL_REVERB_MAX_DECAY_TIME, " s 1.49"},
             Row{"reverb", "decay-hf-limit", 0.0f, 1.0f, ", whole 1"},
             Row{"eaxreverb", "hf-reference", AL_EAXREVERB_MIN_HFREFERENCE,
                 AL_EAXREVERB_MAX_HFREFERENCE, " Hz 5000"},
             Row{"echo", "lr-delay", AL_ECHO_MIN_LRDELAY, AL_ECHO_MAX_LRDELAY, " s 0.1"},
             Row{"pitch", "coarse", AL_PITCH_SHIFTER_MIN_COARSE_TUNE,
                 AL_PITCH_SHIFTER_MAX_COARSE_TUNE, " semitones, whole 12"},
             Row{"flanger", "delay", AL_FLANGER_MIN_DELAY, AL_FLANGER_MAX_DELAY, " s 0.002"},
             Row{"ringmod", "frequency", AL_RING_MODULATOR_MIN_FREQUENCY,
                 AL_RING_MODULATOR_MAX_FREQUENCY, " Hz 440"},
             Row{"autowah", "peak-gain", AL_AUTOWAH_MIN_PEAK_GAIN, AL_AUTOWAH_MAX_PEAK_GAIN,
                 " 11.22"},
             Row{"compressor", "on", AL_COMPRESSOR_MIN_ONOFF, AL_COMPRESSOR_MAX_ONOFF, ", whole 1"},
             Row{"equalizer", "mid2-center", AL_EQUALIZER_MIN_MID2_CENTER,
                 AL_EQUALIZER_MAX_MID2_CENTER, " Hz 3000"},
         }) {
        SCOPED_TRACE(std::string(row.kind) + " " + row.name);
        const std::map<std::string, std::string> rows = ParameterRows(result.out, row.kind);
        // Stops the test before at() below would throw for a missing name.
        ASSERT_EQ(rows.count(row.name), 1u) << result.out;
        // For reverb's decay the parts join to "0.1 to 20 s 1.49", the squeezed form of the
        // printed row.
        EXPECT_EQ(Squeezed(rows.at(row.name)),
                  Value(row.minimum) + " to " + Value(row.maximum) + row.rest);
    }
    // Stands outside the table because a vector has three components and its range limits the
    // length, not a single value.
    EXPECT_EQ(Squeezed(ParameterRows(result.out, "eaxreverb").at("late-pan")),
              "vector of length 0 to 1 0,0,0");
    // Every kind is listed, with as many rows as the enum of its parameters.
    EXPECT_EQ(ParameterRows(result.out, "reverb").size(), 13u);
    EXPECT_EQ(ParameterRows(result.out, "eaxreverb").size(), 23u);
    // The vocal morpher is listed here although the same driver does not offer it, so the
    // parameter list does not depend on what the device supports.
    EXPECT_EQ(ParameterRows(result.out, "vocalmorpher").size(), 6u);
    EXPECT_EQ(ParameterRows(result.out, "equalizer").size(), 10u);

    const auto presets = result.out.find("\nReverb presets (");
    ASSERT_NE(presets, std::string::npos) << result.out;
    std::string listed;
    std::string::size_type start = result.out.find('\n', presets + 1) + 1;
    while (result.out.compare(start, 2, "  ") == 0) {
        const auto end = result.out.find('\n', start);
        // Skips one of the two indent spaces and keeps the other as the separator, so wrapped
        // lines join cleanly: "  a, b," and "  c" give " a, b, c".
        listed += result.out.substr(start + 1, end - start - 1);
        start = end + 1;
    }
    std::string expected;
    for (const char* name : ReverbPresetNames) expected += std::string(" ") + name + ",";
    // Each name was added with a comma after it, but the printed list has none after the last.
    expected.pop_back();
    EXPECT_EQ(listed, expected);
    // Names one preset literally, since the comparison above takes its expected names from the
    // library's own table. The comma also shows that it is not the last.
    EXPECT_NE(listed.find(" castle_smallroom,"), std::string::npos);
}

// The first word decides: "--verbose" is refused although "--help" follows. A bare "--", a value
// attached to a known option and an empty word are refused in the same way, with one line on
// standard error and exit status 2.
TEST(OstrelInfo, RefusesUnknownOptions) {
    // ostrel-info takes no operands: every word is an option.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--verbose"},
                                               {"--verbose", "--help"},
                                               {"foo"},
                                               {"--"},
                                               {"--help=x"},
                                               {"--json=yes"},
                                               {""}}) {
        ToolCommand command;
        command.args = {Info};
        command.args.insert(command.args.end(), args.begin(), args.end());
        const ToolResult result = RunTool(command);
        SCOPED_TRACE(args.front());
        EXPECT_EQ(result.exitCode, 2);
        ASSERT_EQ(result.ErrLines().size(), 1u) << result.err;
        // Each list above must have its bad word first, because that is the word the message is
        // expected to quote.
        EXPECT_EQ(result.err, "ostrel-info: unknown option '" + args.front() + "' (try --help)\n");
        EXPECT_EQ(result.out, "");
    }
}

// The counterpart of the refusal test: with "-h" first, the unknown "--verbose" after it is not
// reported and the exit status stays 0.
TEST(OstrelInfo, HelpSaysWhatItDoes) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"-h", "--verbose"}}) {
        ToolCommand command;
        command.args = {Info};
        command.args.insert(command.args.end(), args.begin(), args.end());
        const ToolResult result = RunTool(command);
        SCOPED_TRACE(args.back());
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(
            result.out.rfind(
                "usage: ostrel-info [--json]\nOpens the audio device and prints what it offers.\n",
                0),
            0u)
            << result.out;
        EXPECT_NE(result.out.find("\n  --json       print the report as one JSON object\n"),
                  std::string::npos)
            << result.out;
        EXPECT_EQ(result.err, "");
    }
}

}  // namespace
}  // namespace ostrel::test
