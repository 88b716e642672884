/*
 * Lays out rows of text cells from a list of columns, which are added first by chained Column
 * calls. Headings go through PrintRow like data, so they share its padding and gaps.
 */
#include "support/table.h"

#include <cstdarg>
#include <utility>

namespace ostrel::bench {

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The first vsnprintf, which only measures, uses up args; the second pass needs its own copy.
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    if (length > 0) {
        // One extra byte for the terminating null that vsnprintf writes, trimmed off again
        // afterwards.
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(again);
    return text;
}

Table& Table::Column(std::string heading, std::string subheading, int width, Align align,
                     std::string gap) {
    columns_.push_back({std::move(heading), std::move(subheading), width, align, std::move(gap)});
    return *this;
}

void Table::PrintHeading(std::FILE* out) const {
    std::vector<std::string> headings;
    std::vector<std::string> subheadings;
    bool twoLines = false;
    for (const Col& column : columns_) {
        headings.push_back(column.heading);
        subheadings.push_back(column.subheading);
        twoLines = twoLines || !column.subheading.empty();
    }
    PrintRow(headings, out);
    if (twoLines) PrintRow(subheadings, out);
}

void Table::PrintRow(const std::vector<std::string>& cells, std::FILE* out) const {
    std::string line;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        const Col& column = columns_[i];
        const std::string cell = i < cells.size() ? cells[i] : std::string();
        // Free text with nothing to say leaves no gap behind it.
        if (column.width == 0 && cell.empty()) continue;
        // The first column's gap is never printed.
        if (i > 0) line += column.gap;
        const auto width = static_cast<std::size_t>(column.width);
        // A cell wider than its column is printed whole and pushes the rest of the row right:
        // "12345" in width 4 gets no padding.
        const std::string pad = cell.size() < width ? std::string(width - cell.size(), ' ') : "";
        line += column.align == Align::Left ? cell + pad : pad + cell;
    }
    std::fprintf(out, "%s\n", line.c_str());
}

}  // namespace ostrel::bench
