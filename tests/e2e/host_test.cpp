// A host as a real program writes one: it knows the public headers and the
// two exported functions, finds those by name in the shared library, and
// does everything else through the objects they hand out.

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <ostrel/ostrel.h>

#include <cstdlib>
#include <regex>
#include <string>

#include "support/scenario.h"

namespace ostrel::test {
namespace {

using InitFunction = AudioDevice* (*)();
using TerminateFunction = void (*)();

// Loads the library the way a plugin host would, by file name, and looks the
// two functions up by their plain, undecorated names.
class LoadedLibrary {
public:
    LoadedLibrary() {
        const char* path = std::getenv("OSTREL_LIBRARY");
        if (path == nullptr) return;
        handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) return;
        init_ = reinterpret_cast<InitFunction>(dlsym(handle_, "InitAudioDevice"));
        terminate_ = reinterpret_cast<TerminateFunction>(dlsym(handle_, "TerminateAudioDevice"));
    }
    ~LoadedLibrary() {
        if (handle_ != nullptr) dlclose(handle_);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    bool Ready() const { return init_ != nullptr && terminate_ != nullptr; }
    InitFunction init_ = nullptr;
    TerminateFunction terminate_ = nullptr;

private:
    void* handle_ = nullptr;
};

TEST(Host, FindsBothEntryPointsByTheirPlainNames) {
    LoadedLibrary library;
    ASSERT_TRUE(library.Ready()) << "OSTREL_LIBRARY unset, or the library lacks an entry point: "
                                 << dlerror();
    // The library this test links and the one loaded by name are the same.
    EXPECT_EQ(library.init_, &InitAudioDevice);
    EXPECT_EQ(library.terminate_, &TerminateAudioDevice);
}

TEST(Host, RunsASessionThroughTheLoadedEntryPoints) {
    ASSERT_TRUE(RunScenario(WithOutput(Output::NullDevice), [] {
        LoadedLibrary library;
        ASSERT_TRUE(library.Ready());
        AudioDevice* device = library.init_();
        ASSERT_NE(device, nullptr);

        EXPECT_EQ(device->GetVersion(), "1.6.0(enterprise edition)");
        EXPECT_EQ(device->GetVersion().size(), 25u);
        // Maker, city and country separated by commas, then the web address
        // in parentheses, with no spaces anywhere.
        const std::string vendor = device->GetVendor();
        EXPECT_TRUE(std::regex_match(vendor,
                                     std::regex(R"([^,\s()]+,[^,\s()]+,[^,\s()]+\([^\s()]+\))")))
            << vendor;
        EXPECT_NE(vendor.find("Ostrel"), std::string::npos) << vendor;

        for (int kind : {0, 1, 2, 3, 4, 5, 6, 8, 17}) {
            EXPECT_TRUE(device->IsFormatSupported(kind)) << "kind " << kind;
        }
        for (int kind : {-1, 9, 16, 18, 19}) {
            EXPECT_FALSE(device->IsFormatSupported(kind)) << "kind " << kind;
        }

        AudioListener* listener = device->GetListener(1.0f, 2.0f, 3.0f);
        ASSERT_NE(listener, nullptr);
        float x = 0, y = 0, z = 0;
        listener->GetPosition(x, y, z);
        EXPECT_EQ(x, 1.0f);
        EXPECT_EQ(y, 2.0f);
        EXPECT_EQ(z, 3.0f);
        EXPECT_EQ(device->GetListener(0.0f, 0.0f, 0.0f), listener);
        listener->GetPosition(x, y, z);
        EXPECT_EQ(x, 0.0f);
        EXPECT_EQ(y, 0.0f);
        EXPECT_EQ(z, 0.0f);

        SoundSource* first = device->CreateSource();
        SoundSource* second = device->CreateSource();
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(first, second);
        EXPECT_FALSE(first->IsPlaying());
        EXPECT_FALSE(first->Play("no-such-file.wav", false));

        library.terminate_();
        // Nothing is left to terminate; the second call must do nothing.
        library.terminate_();
    }));
}

}  // namespace
}  // namespace ostrel::test
