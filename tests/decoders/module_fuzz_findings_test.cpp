// Module files the fuzz targets found crashing, hanging or exhausting DUMB
// 0.9.3 when it was handed them unchecked (divisions by zero, gigabyte
// allocations, endless load-time passes, a wild write, exit(37)). The module
// decoder must refuse every one of them before DUMB loads it. Each runs in a
// child process, so a regression that crashes or exits fails this test
// instead of ending the suite.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "decoders/module_decoder.h"
#include "support/scenario.h"

namespace ostrel {
namespace {

std::vector<std::string> Findings() {
    std::vector<std::string> paths;
    const std::filesystem::path folder = std::filesystem::path(OSTREL_TEST_SOURCE_DIR) /
                                         "tests/decoders/data/dumb";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        paths.push_back(entry.path().string());
    }
    return paths;
}

TEST(ModuleFuzzFindings, EveryInputThatBrokeDumbIsRefusedAtOnce) {
    const std::vector<std::string> paths = Findings();
    ASSERT_FALSE(paths.empty());
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        // A hang (an endless load-time pass) ends the child at the deadline.
        test::ScenarioOptions options = test::WithOutput(test::Output::NullDevice);
        options.timeout = std::chrono::seconds(20);
        EXPECT_TRUE(test::RunScenario(options, [&] {
            ModuleDecoder decoder;
            EXPECT_FALSE(decoder.Open(path.c_str()));
            EXPECT_TRUE(decoder.Read().empty());
        }));
    }
}

}  // namespace
}  // namespace ostrel
