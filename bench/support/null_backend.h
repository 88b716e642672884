#pragma once

namespace ostrel::bench {

// Points OpenAL Soft at its null backend (real-time paced, no sound) and
// away from any configuration file. OpenAL Soft reads its configuration
// once, at the first device open (also in forked children of a process that
// has opened one), so this comes before anything opens a device.
void UseNullBackend();

}  // namespace ostrel::bench
