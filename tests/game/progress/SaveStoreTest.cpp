/*
 * Runs SaveStore against real files and checks both what it reports and what it leaves on disk.
 * Every test starts in an empty directory of its own, where it saves, plants bytes or blocks a
 * path before calling the store. Saved files are compared whole with the encoding of the same
 * Save, and failures are provoked through the file system itself. After a failed save the tests
 * also check that the earlier file, or whatever stood in the way, has survived.
 */
#include "game/progress/SaveStore.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/progress/SaveFile.h"
#include "tests/game/progress/FileSizeLimit.h"
#include "tests/game/progress/SaveBytes.h"

namespace fs = std::filesystem;

namespace {

using Status = SaveStore::LoadResult::Status;

using progress_test::Encoded;
using progress_test::ReadAll;
using progress_test::WriteAll;

class SaveStoreTest : public testing::Test {
protected:
    void SetUp() override {
        // Static because gtest builds a new fixture object for each test; a member would start
        // again at 0 every time.
        static std::atomic<int> counter{0};
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps test programs running side by side apart, and the counter does the
        // same for tests within one process.
        root_ = fs::temp_directory_path() /
                ("gemwake-save-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + info->name());
        // A directory left by an earlier process with the same id would otherwise bring its old
        // save into this test.
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed clean-up from throwing out of TearDown.
        fs::remove_all(root_, ec);
    }

    // Everything in `dir` except what the store is expected to leave behind.
    static std::vector<std::string> Leftovers(const fs::path& dir) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            // Rejected files match by prefix, so "savedata.data.rejected.1" is accepted too, while
            // "savedata.data.tmp" is reported.
            if (name != "savedata.data" && name.rfind("savedata.data.rejected", 0) != 0) names.push_back(name);
        }
        return names;
    }

    fs::path root_;
    // The two saves differ in five of their six values, so a load that returns the wrong one
    // shows. 812.25 and 990.5 are exact in binary, which lets the tests compare with ==.
    const Save first_{7, 20, 45, 1, 812.25f, 2};
    const Save second_{10, 3, 60, 1, 990.5f, 0};
};

TEST_F(SaveStoreTest, PathIsDirectoryJoinedAsString) {
    EXPECT_EQ(SaveStore("/data/gemwake").Path(), "/data/gemwake/savedata.data");
}

TEST_F(SaveStoreTest, MissingFileLoadsAsMissing) {
    SaveStore store(root_);
    EXPECT_FALSE(store.Exists());
    const auto result = store.Load();
    EXPECT_EQ(result.status, Status::Missing);
    EXPECT_EQ(result.save, Save{});
}

TEST_F(SaveStoreTest, SaveThenLoadAndReplace) {
    // The directory does not exist yet; the first save creates it.
    SaveStore store(root_ / "nested" / "data");
    std::string error;
    ASSERT_TRUE(store.Save(first_, error)) << error;
    EXPECT_TRUE(store.Exists());
    EXPECT_EQ(ReadAll(store.Path()), Encoded(first_));

    ASSERT_TRUE(store.Save(second_, error)) << error;
    const auto result = store.Load();
    EXPECT_EQ(result.status, Status::Loaded) << result.message;
    EXPECT_EQ(result.save, second_);
    EXPECT_TRUE(Leftovers(store.Directory()).empty());
}

TEST_F(SaveStoreTest, StaleTemporaryFromACrashIsHarmless) {
    SaveStore store(root_);
    std::string error;
    ASSERT_TRUE(store.Save(first_, error)) << error;
    WriteAll(store.Path() + ".tmp", "half a save");

    // The load has to read the finished file and pay no heed to the partial one beside it.
    EXPECT_EQ(store.Load().save, first_);
    ASSERT_TRUE(store.Save(second_, error)) << error;
    EXPECT_EQ(store.Load().save, second_);
    // The planted ".tmp" would be listed here, so the second save must have used it up or removed
    // it.
    EXPECT_TRUE(Leftovers(root_).empty());
}

TEST_F(SaveStoreTest, RejectedFilesAreMovedAsideKeepingEarlierOnes) {
    SaveStore store(root_);
    // Taking the first rejected name in advance forces the store on to ".1".
    WriteAll(store.RejectedPath(), "an older rejected file");
    std::string bytes = Encoded(first_);
    // Four characters replace four, so the size and all later offsets stay as they were and only
    // the name is wrong. If the encoding held no "Save", replace would throw and fail the test.
    bytes.replace(bytes.find("Save"), 4, "Sav3");
    WriteAll(store.Path(), bytes);

    const auto result = store.Load();
    EXPECT_EQ(result.status, Status::Rejected);
    EXPECT_EQ(result.save, Save{});
    EXPECT_NE(result.message.find("class name is \"Sav3\""), std::string::npos) << result.message;
    EXPECT_NE(result.message.find(store.RejectedPath() + ".1"), std::string::npos) << result.message;
    EXPECT_FALSE(store.Exists());
    EXPECT_EQ(ReadAll(store.RejectedPath()), "an older rejected file");
    EXPECT_EQ(ReadAll(store.RejectedPath() + ".1"), bytes);

    // With the bad file out of the way, start-up carries on as with no file, and saves again.
    EXPECT_EQ(store.Load().status, Status::Missing);
    std::string error;
    EXPECT_TRUE(store.Save(first_, error)) << error;

    // A third bad file takes the next free name.
    WriteAll(store.Path(), "garbage");
    EXPECT_EQ(store.Load().status, Status::Rejected);
    EXPECT_EQ(ReadAll(store.RejectedPath() + ".2"), "garbage");
    EXPECT_EQ(ReadAll(store.RejectedPath() + ".1"), bytes);
}

TEST_F(SaveStoreTest, OversizedFileIsRejectedWithoutDecoding) {
    SaveStore store(root_);
    // 1 << 20 is 1048576, the size the message has to quote.
    WriteAll(store.Path(), std::string(1 << 20, '\0'));
    const auto result = store.Load();
    EXPECT_EQ(result.status, Status::Rejected);
    EXPECT_NE(result.message.find("1048576 bytes"), std::string::npos) << result.message;
    EXPECT_FALSE(store.Exists());
}

// Root ignores permissions, so the failures are made by other means: a file size limit stands in
// for a full disk, a directory where the save goes makes the rename fail, a regular file where the
// directory goes makes its creation fail.
TEST_F(SaveStoreTest, FullDiskKeepsThePreviousSave) {
    SaveStore store(root_);
    std::string error;
    ASSERT_TRUE(store.Save(first_, error)) << error;
    {
        // The inner block confines the limit to this one save; the first save above was written
        // without it.
        progress_test::FileSizeLimit limit(100);
        EXPECT_FALSE(store.Save(second_, error));
    }
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    EXPECT_NE(error.find(store.Path()), std::string::npos) << error;
    EXPECT_EQ(ReadAll(store.Path()), Encoded(first_));
    EXPECT_TRUE(Leftovers(root_).empty());
}

TEST_F(SaveStoreTest, FailedRenameRemovesTheTemporary) {
    SaveStore store(root_);
    // A file cannot be renamed over a directory. The child inside lets the test see that the store
    // did not clear the directory away to make room.
    fs::create_directories(fs::path(store.Path()) / "occupied");
    std::string error;
    EXPECT_FALSE(store.Save(first_, error));
    EXPECT_NE(error.find("cannot rename"), std::string::npos) << error;
    EXPECT_TRUE(fs::is_directory(fs::path(store.Path()) / "occupied"));
    EXPECT_TRUE(Leftovers(root_).empty());
}

TEST_F(SaveStoreTest, UncreatableDirectoryFails) {
    WriteAll(root_ / "file", "not a directory");
    // "file" is a regular file, so nothing can be created beneath it, and its content is checked
    // afterwards.
    SaveStore store(root_ / "file" / "data");
    std::string error;
    EXPECT_FALSE(store.Save(first_, error));
    EXPECT_NE(error.find("cannot create directory"), std::string::npos) << error;
    EXPECT_EQ(ReadAll(root_ / "file"), "not a directory");
}

TEST_F(SaveStoreTest, Delete) {
    SaveStore store(root_);
    std::string error;
    ASSERT_TRUE(store.Save(first_, error)) << error;
    EXPECT_TRUE(store.Delete(error)) << error;
    EXPECT_FALSE(store.Exists());
    EXPECT_EQ(store.Load().status, Status::Missing);
    // Nothing to delete is not a failure: there is no save either way.
    EXPECT_TRUE(store.Delete(error)) << error;

    // An empty directory could simply be removed, so the child is what makes the deletion fail.
    fs::create_directories(fs::path(store.Path()) / "occupied");
    // Text left by an earlier call must not satisfy the check on the message below.
    error.clear();
    EXPECT_FALSE(store.Delete(error));
    EXPECT_NE(error.find(store.Path()), std::string::npos) << error;
}

}  // namespace
