#include "decoders/module_library.h"

#include <gtest/gtest.h>

#include <dumb.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace ostrel {
namespace {

const std::string Module = "/usr/share/games/tecnoballz/musics/high-score.mod";

// DUMB opens nothing before its file access is registered; after the first
// call from any of several racing threads, its loaders read files.
TEST(ModuleLibrary, ConcurrentFirstCallsLeaveDumbReadingFiles) {
    if (!std::filesystem::exists(Module))
        GTEST_SKIP() << Module << " missing: run scripts/install-deps.sh";
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) threads.emplace_back([] { PrepareModuleLibrary(); });
    for (std::thread& t : threads) t.join();
    DUH* duh = dumb_load_mod(Module.c_str());
    ASSERT_NE(duh, nullptr);
    EXPECT_GT(duh_get_length(duh), 0);
    unload_duh(duh);
    PrepareModuleLibrary();  // later calls change nothing
    duh = dumb_load_mod(Module.c_str());
    EXPECT_NE(duh, nullptr);
    unload_duh(duh);
}

}  // namespace
}  // namespace ostrel
