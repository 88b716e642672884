#pragma once

// DUMB's handle, so that users of this header need not see dumb.h.
struct DUH;

namespace ostrel {

/// The longest a module may play before it first loops back or stops, in
/// seconds. Tracker songs rarely pass ten minutes (the longest of Debian's
/// game modules plays 8:19); one still going after an hour most likely never
/// ends. Measuring an hour costs DUMB at most some 370000 ticks, about half a
/// second.
constexpr long MaxModuleSeconds = 60 * 60;

/// Told each row of a module in turn as it is measured: the order and row
/// DUMB played, and for how many of DUMB's time units (a row lasts a tick
/// or more, and a tick at least 642 units). A row that repeats (a pattern
/// delay, a loop of one row) may come as one.
class ModuleRowObserver {
public:
    virtual ~ModuleRowObserver() = default;
    virtual void Row(int order, int row, long units) noexcept = 0;
};

/// How long `module` plays from its start to where it first loops back or
/// stops, in DUMB's units of 1/65536 s, measured the way DUMB's loaders do
/// when they run a module through (the same renderer, stopped by the same
/// callbacks, on the same time steps) but given up past MaxModuleSeconds.
/// Meant for a module's timing copy, whose renderer costs next to nothing a
/// tick; with an observer it is stepped through a tick at a time, to tell
/// it every row. -1 past the limit, or when DUMB cannot start the module.
long MeasureModuleLength(DUH* module, ModuleRowObserver* observer = nullptr) noexcept;

}  // namespace ostrel
