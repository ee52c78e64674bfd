// Recycled memory: a block given back comes out again for a request of its size, never for
// another size; what is too large, past the bound or made on another thread goes to the heap; an
// arena block given back on another thread comes home; a miss brings in a batch, cut from an
// arena for a fine size; and objects and the lists they own use it, so one made after another of
// its kind reuses its memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "engine/scene/GameObject.h"
#include "engine/sequence/Recycled.h"

namespace gw::test {
namespace {

#if !defined(__SANITIZE_ADDRESS__)

TEST(Recycled, AGivenBlockComesBackForItsOwnSizeOnly) {
    void* a = recycled::Take(40);
    recycled::Give(a, 40);
    void* other = recycled::Take(80);  // another size: not that block
    EXPECT_NE(other, a);
    void* again = recycled::Take(33);  // 33 to 48 bytes share a block size
    EXPECT_EQ(again, a);
    recycled::Give(again, 33);
    recycled::Give(other, 80);
    // Above 1 KB the sizes go in powers of two: 2049 to 4096 bytes share a block size.
    void* big = recycled::Take(3000);
    recycled::Give(big, 3000);
    void* bigger = recycled::Take(4096);
    EXPECT_EQ(bigger, big);
    void* biggest = recycled::Take(4097);
    EXPECT_NE(biggest, big);
    recycled::Give(bigger, 4096);
    recycled::Give(biggest, 4097);
}

TEST(Recycled, TooLargeOrOnAnotherThreadIsNotKept) {
    void* mine = recycled::Take(64);
    const size_t before = recycled::KeptBytes();
    void* big = recycled::Take(recycled::kLargest + 1);
    recycled::Give(big, recycled::kLargest + 1);
    EXPECT_EQ(recycled::KeptBytes(), before);
    std::thread([] {
        recycled::Give(recycled::Take(64), 64);  // a heap block made there: freed there, not kept
    }).join();
    EXPECT_EQ(recycled::KeptBytes(), before);
    recycled::Give(mine, 64);
}

// A block cut from an arena cannot go to the heap: given back on another thread, it waits there
// until the keeping thread runs out of its size, then comes out again.
TEST(Recycled, AnArenaBlockGivenBackOnAnotherThreadComesHome) {
    constexpr size_t kSize = 936;  // a size the engine rarely asks for
    void* mine = recycled::Take(kSize);
    const size_t before = recycled::KeptBytes();
    std::thread([mine] { recycled::Give(mine, kSize); }).join();
    EXPECT_EQ(recycled::KeptBytes(), before);  // not in this thread's keep yet
    std::vector<void*> taken;
    bool home = false;
    while (!home && taken.size() < 100000) {
        taken.push_back(recycled::Take(kSize));
        home = taken.back() == mine;
    }
    EXPECT_TRUE(home);
    for (void* b : taken) recycled::Give(b, kSize);
}

TEST(Recycled, TheKeepIsBounded) {
    std::vector<void*> blocks;
    const size_t n = recycled::kKeepBytes / recycled::kLargest + 8;
    for (size_t i = 0; i < n; ++i) blocks.push_back(recycled::Take(recycled::kLargest));
    for (void* b : blocks) recycled::Give(b, recycled::kLargest);
    EXPECT_LE(recycled::KeptBytes(), recycled::kKeepBytes);
    for (void*& b : blocks) b = recycled::Take(recycled::kLargest);  // leave the keep as found
    for (void* b : blocks) ::operator delete(b);
}

// A request the keep has nothing for brings in a batch of its size, as large as the blocks of that
// size in use (kMinBatch at least), so growing to a new peak asks the heap once per doubling.
TEST(Recycled, AMissBringsInABatchAsLargeAsTheBlocksInUse) {
    constexpr size_t kSize = 1000;  // a size the engine rarely asks for
    constexpr size_t kBlock = 1008;
    std::vector<void*> taken;
    // Takes until a request finds the keep empty of its size; returns the blocks that brought in.
    auto takeUntilRefill = [&] {
        for (;;) {
            const size_t before = recycled::KeptBytes();
            taken.push_back(recycled::Take(kSize));
            const size_t after = recycled::KeptBytes();
            if (after > before) return (after - before) / kBlock + 1;
            EXPECT_EQ(before - after, kBlock);  // served from the keep
            if (taken.size() > 10000) return size_t{0};
        }
    };
    const size_t first = takeUntilRefill();
    EXPECT_GE(first, recycled::kMinBatch);
    const size_t inUse = taken.size();  // at least those; others of the size may be in use elsewhere
    const size_t arenaBefore = recycled::ArenaBytes();
    const size_t second = takeUntilRefill();
    EXPECT_GE(second, std::min(inUse, recycled::kMaxBatchBytes / kBlock));
    // A fine size: the batch was cut from an arena (with the batches of the other fine sizes
    // running low, and the end of an arena left unused if it began a new one).
    EXPECT_GE(recycled::ArenaBytes() - arenaBefore, recycled::kMinBatch * kBlock);
    EXPECT_LT(recycled::ArenaBytes() - arenaBefore, second * kBlock + recycled::kArenaBytes);
    for (void* b : taken) recycled::Give(b, kSize);
}

TEST(Recycled, OnlyFineSizesComeFromArenas) {
    const size_t before = recycled::ArenaBytes();
    std::vector<void*> big;
    for (int i = 0; i < 8; ++i) big.push_back(recycled::Take(recycled::kFine + 1));
    EXPECT_EQ(recycled::ArenaBytes(), before);
    for (void* b : big) recycled::Give(b, recycled::kFine + 1);
}

TEST(Recycled, AnObjectMadeAfterAnotherOfItsKindReusesItsMemory) {
    auto first = std::make_unique<GameObject>("Sparkle");
    const void* where = first.get();
    first.reset();
    auto second = std::make_unique<GameObject>("Sparkle");
    EXPECT_EQ(second.get(), where);
    EXPECT_EQ(second->name(), "Sparkle");
}

#endif

}  // namespace
}  // namespace gw::test
