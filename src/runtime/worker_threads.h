#pragma once

namespace ostrel {

/// Wait modes of WaitWorkerThread.
inline constexpr int WAIT_FOREVER = 0x40001;
inline constexpr int WAIT_POLL = 0x40002;

using WorkerEntry = void (*)(void*);

/// Starts the process-wide worker runtime on the calling thread; returns 1.
int StartThreadRuntime();
/// Stops the runtime, forcibly ending every worker still listed. Only the
/// thread that started the runtime can stop it: 1 when this call stopped it,
/// else 0.
int StopThreadRuntime();
/// Starts `entry(argument)` on a listed worker thread. Returns its id (ids
/// count from 1 after every start of the runtime) or -1.
int CreateWorkerThread(WorkerEntry entry, void* argument);
/// 1 when the thread has ended or is not listed; 0 when it still runs (after
/// WAIT_POLL) or the mode is unknown.
int WaitWorkerThread(int id, int mode);

/// Whether the runtime is started, and how many workers it lists (for tests
/// and diagnostics).
bool IsThreadRuntimeStarted();
int ListedWorkerCount();

}  // namespace ostrel
