// ostrel-info's capability report, on OpenAL Soft's null backend and on a
// machine where no output device opens.

#include <gtest/gtest.h>

#include <algorithm>

#include "tools/tool_process.h"

namespace ostrel::test {
namespace {

const std::string Info = BuiltProgram("tools/ostrel-info");
const std::string FallbackLine =
    "No sound output device could be opened; reporting through OpenAL Soft's null backend instead.";

ToolResult RunInfo(const std::map<std::string, std::string>& environment) {
    ToolCommand command;
    command.args = {Info};
    command.environment = environment;
    command.environment["ALSOFT_CONF"] = "/dev/null";
    return RunTool(command);
}

// The report's line for a row name, or "" when it has none.
std::string RowOf(const std::string& report, const std::string& name) {
    const auto at = report.find("  " + name + " ");
    if (at == std::string::npos) return {};
    return report.substr(at, report.find('\n', at) - at);
}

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
    for (const EffectRow& effect : {EffectRow{" 0 reverb", "yes      yes"}, EffectRow{" 1 EAX reverb", "yes      yes"},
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
    EXPECT_EQ(result.out.rfind(FallbackLine + "\n", 0), 0u) << "the first line says what happened\n" << result.out;
    EXPECT_EQ(result.out.find(FallbackLine, 1), std::string::npos) << "said only once";
    ExpectFullReport(result.out);
    EXPECT_EQ(result.err, "") << "the failed open's diagnostics stay out of sight";
}

TEST(OstrelInfo, GivesUpWhenEvenTheRerunFails) {
    // The marker the re-run carries: a second failure must not loop.
    const ToolResult result = RunInfo({{"ALSOFT_DRIVERS", "nonexistent"}, {"OSTREL_INFO_FALLBACK", "1"}});
    EXPECT_EQ(result.exitCode, 1);
    const auto lines = result.ErrLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("not even its null backend"), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
}

TEST(OstrelInfo, RefusesUnknownOptions) {
    // ostrel-info takes no operands: every word is an option.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--verbose"}, {"--verbose", "--help"}, {"foo"}, {"--"}, {"--help=x"}, {""}}) {
        ToolCommand command;
        command.args = {Info};
        command.args.insert(command.args.end(), args.begin(), args.end());
        const ToolResult result = RunTool(command);
        SCOPED_TRACE(args.front());
        EXPECT_EQ(result.exitCode, 2);
        ASSERT_EQ(result.ErrLines().size(), 1u) << result.err;
        EXPECT_EQ(result.err, "ostrel-info: unknown option '" + args.front() + "' (try --help)\n");
        EXPECT_EQ(result.out, "");
    }
}

TEST(OstrelInfo, HelpSaysWhatItDoes) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--help"}, {"-h"}, {"-h", "--verbose"}}) {
        ToolCommand command;
        command.args = {Info};
        command.args.insert(command.args.end(), args.begin(), args.end());
        const ToolResult result = RunTool(command);
        SCOPED_TRACE(args.back());
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out.rfind("usage: ostrel-info [--json]\nOpens the audio device and prints what it offers.\n", 0), 0u)
            << result.out;
        EXPECT_NE(result.out.find("\n  --json       print the report as one JSON object\n"), std::string::npos)
            << result.out;
        EXPECT_EQ(result.err, "");
    }
}

}  // namespace
}  // namespace ostrel::test
