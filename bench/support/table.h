#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Fixed-width tables of figures, printed a row at a time so that a long
// benchmark shows each row as soon as it is measured.

namespace ostrel::bench {

// printf into a string, for table cells.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

enum class Align { Left, Right };

class Table {
public:
    // Adds a column: its heading, an optional second heading line, its width
    // and alignment, and the text that separates it from the column before.
    // A last column of width 0 is free text after the table proper.
    Table& Column(std::string heading, std::string subheading, int width, Align align,
                  std::string gap = " ");

    // The heading lines: one, or two when any column has a subheading.
    void PrintHeading(std::FILE* out = stdout) const;
    // One cell per column, in order; cells past the row's end print empty.
    void PrintRow(const std::vector<std::string>& cells, std::FILE* out = stdout) const;

private:
    struct Col {
        std::string heading;
        std::string subheading;
        int width;
        Align align;
        std::string gap;
    };

    std::vector<Col> columns_;
};

}  // namespace ostrel::bench
