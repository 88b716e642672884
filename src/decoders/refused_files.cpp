#include "decoders/refused_files.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <mutex>

#include "platform/file_identity.h"
#include "platform/positioned_read.h"

namespace ostrel {
namespace {

struct Refusal {
    RefusingLibrary library = RefusingLibrary::Vorbisfile;
    platform::FileIdentity identity;
    std::uint64_t head = 0;
};

// A new file can take a refused one's inode, length and even its time of
// last write (an archive unpacked with its times kept); a good file must
// never be taken for a refused one, so the first bytes must match as well
// (FNV-1a over the first 4 KB).
std::uint64_t HeadPrint(std::FILE* file) noexcept {
    unsigned char bytes[4096];
    const std::size_t got = platform::ReadAt(file, 0, bytes, sizeof bytes);
    std::uint64_t print = 14695981039346656037ull;
    for (std::size_t i = 0; i < got; ++i) print = (print ^ bytes[i]) * 1099511628211ull;
    return print;
}

// Decoders open on the host's threads and on the workers alike.
struct Refusals {
    std::mutex lock;
    std::array<Refusal, RefusalsKept> kept{};
    int count = 0;
    int next = 0;  // the oldest, overwritten by the next refusal once full
};

// A refusal is remembered only for a file last written at least this long
// ago: any later write then gives it another time of last write, however
// coarse the clock that stamps it, so the file is asked afresh.
constexpr std::int64_t SettledSeconds = 2;

bool Settled(const platform::FileIdentity& identity) noexcept {
    struct timespec now {};
    if (std::timespec_get(&now, TIME_UTC) == 0) return false;
    return static_cast<std::int64_t>(now.tv_sec) - identity.writtenSeconds >= SettledSeconds;
}

Refusals& TheRefusals() {
    static Refusals refusals;
    return refusals;
}

}  // namespace

bool WasRefused(RefusingLibrary library, std::FILE* file) noexcept {
    const platform::FileIdentity identity = platform::IdentityOf(file);
    if (!identity.Known()) return false;
    // The first bytes are read only once the identity matches, and outside
    // the lock.
    std::array<std::uint64_t, RefusalsKept> heads{};
    int matches = 0;
    {
        Refusals& refusals = TheRefusals();
        const std::lock_guard<std::mutex> guard(refusals.lock);
        for (int i = 0; i < refusals.count; ++i) {
            const Refusal& refusal = refusals.kept[static_cast<std::size_t>(i)];
            if (refusal.library == library && refusal.identity == identity)
                heads[static_cast<std::size_t>(matches++)] = refusal.head;
        }
    }
    if (matches == 0) return false;
    const std::uint64_t head = HeadPrint(file);
    return std::find(heads.begin(), heads.begin() + matches, head) != heads.begin() + matches;
}

void RememberRefusal(RefusingLibrary library, std::FILE* file) noexcept {
    const platform::FileIdentity identity = platform::IdentityOf(file);
    if (!identity.Known() || !Settled(identity)) return;
    const std::uint64_t head = HeadPrint(file);
    Refusals& refusals = TheRefusals();
    const std::lock_guard<std::mutex> guard(refusals.lock);
    refusals.kept[static_cast<std::size_t>(refusals.next)] = Refusal{library, identity, head};
    refusals.next = (refusals.next + 1) % RefusalsKept;
    if (refusals.count < RefusalsKept) ++refusals.count;
}

}  // namespace ostrel
