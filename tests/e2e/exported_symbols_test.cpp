// The shared library's whole binary interface is two C functions. Anything
// else in its dynamic symbol table would be reachable by hosts and would
// clash with the copies of OpenAL helpers, Loki or libopenmpt a host links itself.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "support/external_program.h"

namespace ostrel::test {
namespace {

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

TEST(ExportedSymbols, OnlyTheTwoEntryPointsAreDefined) {
    const char* library = std::getenv("OSTREL_LIBRARY");
    ASSERT_NE(library, nullptr) << "OSTREL_LIBRARY must name the built libostrel.so";
    const std::string nm = FindProgram("nm");
    ASSERT_FALSE(nm.empty()) << "nm (binutils) is not on PATH";

    const std::string command = Quoted(nm) + " -D --defined-only " + Quoted(library) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[512];
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) output += chunk;
    const int status = pclose(pipe);
    ASSERT_EQ(status, 0) << command << "\n" << output;

    // Lines are "address type name"; the name may carry a version suffix.
    std::set<std::string> names;
    std::set<std::string> types;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (!(fields >> address >> type >> name)) continue;
        names.insert(name.substr(0, name.find('@')));
        types.insert(type);
    }
    EXPECT_EQ(names, (std::set<std::string>{"InitAudioDevice", "TerminateAudioDevice"})) << output;
    EXPECT_EQ(types, std::set<std::string>{"T"}) << "both must be functions in the text section\n"
                                                 << output;
}

}  // namespace
}  // namespace ostrel::test
