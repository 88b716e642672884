/*
 * Strict number parsing for command-line text: the whole string must be a number, or the result is
 * empty, and ParseVector holds each coordinate to ParseFloat's rules.
 */
#include "common/command_line.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace ostrel::tools {

std::optional<float> ParseFloat(const std::string& text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    char* end = nullptr;
    // A successful strtof leaves errno as it was, so an old error would refuse a good number.
    errno = 0;
    const float value = std::strtof(text.c_str(), &end);
    // "1.5x" leaves end short of the size; "inf" and "nan" parse without error, so isfinite
    // refuses them.
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> ParseInt(const std::string& text) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Where long has 64 bits, 2147483648 parses without ERANGE; the bounds keep the cast in range.
    if (errno != 0 || end != text.c_str() + text.size() || value < -2147483647L - 1 ||
        value > 2147483647L) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

std::optional<Vector3> ParseVector(const std::string& text) {
    const std::string::size_type first = text.find(',');
    if (first == std::string::npos) return std::nullopt;
    const std::string::size_type second = text.find(',', first + 1);
    if (second == std::string::npos || text.find(',', second + 1) != std::string::npos) {
        return std::nullopt;
    }
    const auto x = ParseFloat(text.substr(0, first));
    // "1,,3" gives an empty piece and "1, 2,3" a leading space; ParseFloat refuses both.
    const auto y = ParseFloat(text.substr(first + 1, second - first - 1));
    const auto z = ParseFloat(text.substr(second + 1));
    if (!x || !y || !z) return std::nullopt;
    return Vector3{*x, *y, *z};
}

}  // namespace ostrel::tools
