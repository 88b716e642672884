#pragma once

#include <optional>
#include <string>

#include "formats/extension_table.h"

namespace ostrel::tools {

/// Three coordinates as the tools take them: "X,Y,Z".
struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

/// A finite float written in full (no trailing characters), or nothing.
std::optional<float> ParseFloat(const std::string& text);
/// A whole number written in full, or nothing.
std::optional<int> ParseInt(const std::string& text);
/// "X,Y,Z" with three finite floats, or nothing.
std::optional<Vector3> ParseVector(const std::string& text);

// The extension as the library reads it and the kind it takes a file for
// are the library's own table, not a copy of it.
using formats::FileKindOf;
using formats::LowerExtension;

}  // namespace ostrel::tools
