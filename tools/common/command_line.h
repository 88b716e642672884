#pragma once

#include <optional>
#include <string>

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

/// The part after the last '.' of the file name (not of a folder), lower-cased;
/// empty when there is none.
std::string LowerExtension(const std::string& path);

}  // namespace ostrel::tools
