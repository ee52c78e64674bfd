#pragma once
// A counting operator new for the benchmarks that report heap allocations: every allocation
// through new is counted (and its size summed), and with GEMWAKE_TRACE_ALLOCS=N set, a
// benchmark that calls count_new::TraceNext(N) prints where the next N allocations come from.
// Include it in exactly one file of a benchmark program (it replaces the global operator new).
//
// The operators below pair malloc with free; GCC cannot see that through inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "engine/sequence/Recycled.h"

namespace count_new {
inline std::atomic<uint64_t> g_count{0};
inline std::atomic<uint64_t> g_bytes{0};
inline int g_trace = 0;
inline thread_local uint64_t t_count = 0;

// Every thread's allocations. The engine's recycled memory cuts small blocks from arenas it asks
// the system for directly: each arena counts as one allocation of its size, made on the frame's
// own thread (the thread that keeps recycled blocks).
inline uint64_t Arenas() { return gw::recycled::ArenasMade(); }
inline uint64_t Count() { return g_count.load(std::memory_order_relaxed) + Arenas(); }
// The calling thread's own (a frame's, without what another thread allocates meanwhile).
inline uint64_t ThisThreadCount() { return t_count + Arenas(); }
inline uint64_t Bytes() { return g_bytes.load(std::memory_order_relaxed) + Arenas() * gw::recycled::kArenaBytes; }

// Prints the call stacks of the next `n` allocations on stderr (0: none).
inline void TraceNext(int n) { g_trace = n; }
// The number GEMWAKE_TRACE_ALLOCS asks for, 0 when it is not set.
inline int TraceWanted() {
    const char* v = std::getenv("GEMWAKE_TRACE_ALLOCS");
    return v ? std::atoi(v) : 0;
}
}  // namespace count_new

void* operator new(std::size_t n) {
    count_new::g_count.fetch_add(1, std::memory_order_relaxed);
    count_new::g_bytes.fetch_add(n, std::memory_order_relaxed);
    ++count_new::t_count;
    if (count_new::g_trace > 0) {
        const int keep = count_new::g_trace - 1;
        count_new::g_trace = 0;  // backtrace itself may allocate
        void* frames[48];
        const int depth = backtrace(frames, 48);
        backtrace_symbols_fd(frames, depth, 2);
        static const char kSeparator[] = "--\n";
        (void)!write(2, kSeparator, sizeof kSeparator - 1);
        count_new::g_trace = keep;
    }
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
