#include "engine/core/SmallList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records the order elements go in, so that a list's destruction order can be checked.
struct Noisy {
    std::vector<int>* gone = nullptr;
    int id = 0;
    Noisy(std::vector<int>* g, int i) : gone(g), id(i) {}
    Noisy(Noisy&& o) noexcept : gone(o.gone), id(o.id) { o.gone = nullptr; }
    Noisy& operator=(Noisy&& o) noexcept {
        if (gone) gone->push_back(id);
        gone = o.gone;
        id = o.id;
        o.gone = nullptr;
        return *this;
    }
    ~Noisy() {
        if (gone) gone->push_back(id);
    }
};

template <class L>
std::vector<int> Values(const L& l) {
    std::vector<int> out;
    for (const auto& p : l) out.push_back(*p);
    return out;
}

// The same edits on a list that stays in place and on ones that move to the heap at some point
// (the elements own memory, so a lost or doubled element shows under the sanitizer too).
TEST(SmallListTest, KeepsOrderInPlaceAndOnTheHeap) {
    for (int n : {1, 2, 3, 4, 9}) {
        SCOPED_TRACE(n);
        gw::SmallList<std::unique_ptr<int>, 3> l;
        for (int i = 0; i < n; ++i) l.push_back(std::make_unique<int>(i));
        std::vector<int> want;
        for (int i = 0; i < n; ++i) want.push_back(i);
        EXPECT_EQ(Values(l), want);
        EXPECT_EQ(l.capacity() > 3, n > 3);

        l.erase(l.begin());  // the first goes, the rest move up in order
        want.erase(want.begin());
        EXPECT_EQ(Values(l), want);
        l.push_back(std::make_unique<int>(100));
        want.push_back(100);
        l.erase(l.begin() + static_cast<long>(l.size()) / 2);
        want.erase(want.begin() + static_cast<long>(want.size()) / 2);
        EXPECT_EQ(Values(l), want);
        want.resize(std::min<size_t>(want.size(), 1));
        l.resize(want.size());
        EXPECT_EQ(Values(l), want);
        l.clear();
        EXPECT_TRUE(l.empty());
        l.push_back(std::make_unique<int>(7));  // still usable after shrinking
        EXPECT_EQ(Values(l), std::vector<int>{7});
    }
}

TEST(SmallListTest, ClearDestroysFirstToLastAndGoingKeepsNothing) {
    for (int n : {1, 5}) {
        SCOPED_TRACE(n);
        std::vector<int> gone;
        {
            gw::SmallList<Noisy, 1> l;
            for (int i = 0; i < n; ++i) l.emplace_back(&gone, i);
            EXPECT_TRUE(gone.empty());  // moving to the heap destroys no live element
            l.clear();
            std::vector<int> want;
            for (int i = 0; i < n; ++i) want.push_back(i);
            EXPECT_EQ(gone, want);
            l.emplace_back(&gone, 42);
        }
        EXPECT_EQ(gone.back(), 42);
    }
}

TEST(SmallListTest, AnElementOfTheListItselfCanBeAddedAsItMovesToTheHeap) {
    gw::SmallList<std::string, 1> l;
    l.push_back(std::string(40, 'a'));  // long enough to live on the heap of its own
    for (int i = 0; i < 5; ++i) l.push_back(l[0]);
    ASSERT_EQ(l.size(), 6u);
    for (const std::string& s : l) EXPECT_EQ(s, std::string(40, 'a'));
}

TEST(SmallListTest, OneElementOfAPointerIsTwoWords) {
    EXPECT_EQ(sizeof(gw::SmallList<int*, 1>), 2 * sizeof(void*));
    EXPECT_EQ(sizeof(gw::SmallList<int*, 3>), 4 * sizeof(void*));
}

}  // namespace
