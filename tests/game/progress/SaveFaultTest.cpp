// The save file under attack: processes killed mid-save, and file systems that refuse, lie or
// point elsewhere. Whatever happens, the progress on disk is the last one written or a newer
// one, a file the game cannot read is never replaced, and nothing outside the data directory is
// ever written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "game/progress/SaveFile.h"
#include "game/progress/SaveStore.h"
#include "game/progress/SaveWriter.h"
#include "tests/game/progress/FileSizeLimit.h"
#include "tests/game/progress/SaveBytes.h"
#include "tests/support/CaseName.h"

namespace fs = std::filesystem;

namespace {

using Status = SaveStore::LoadResult::Status;

using progress_test::Encoded;
using progress_test::ReadAll;
using progress_test::WriteAll;

const char* StatusName(Status s) {
    switch (s) {
        case Status::Missing:
            return "Missing";
        case Status::Loaded:
            return "Loaded";
        case Status::Rejected:
            return "Rejected";
        case Status::Unreadable:
            return "Unreadable";
    }
    return "?";
}

// Runs `fn` in a child process as an unprivileged user (root reads and writes through any
// permission, so a permission fault needs someone else), and returns what it printed. Without
// root the child simply keeps our own user. Held paths are per process: the child's stay there.
std::string AsUnprivileged(const std::function<std::string()>& fn) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        const std::string out = fn();
        const ssize_t n = ::write(pipeFds[1], out.data(), out.size());
        ::_exit(n == static_cast<ssize_t>(out.size()) ? 0 : 4);
    }
    ::close(pipeFds[1]);
    std::string out;
    char buf[512];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += " [child failed]";
    return out;
}

// Loads, then tries to save, in one process: what the game does at start-up and at its first save.
std::string LoadThenSave(const fs::path& dir) {
    SaveStore store(dir);
    const auto loaded = store.Load();
    std::string error;
    const bool saved = store.Save(Save{99, 99, 99, 99, 99, 99}, error);
    return std::string(StatusName(loaded.status)) + " | " + loaded.message + " | " + (saved ? "saved" : "not saved") +
           " | " + error;
}

class SaveFaultTest : public testing::Test {
protected:
    void SetUp() override {
        static std::atomic<int> counter{0};
        root_ = fs::temp_directory_path() /
                ("gemwake-savefault-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(root_);
        dir_ = root_ / "data";
        fs::create_directories(dir_);
        // The unprivileged child must reach the folders; what it may do inside is up to each case.
        fs::permissions(root_, fs::perms::all);
        fs::permissions(dir_, fs::perms::all);
        victim_ = root_ / "outside.txt";
        WriteAll(victim_, "not the game's file");
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::all, ec);
        for (auto& e : fs::recursive_directory_iterator(root_, ec))
            if (!e.is_symlink()) fs::permissions(e.path(), fs::perms::all, ec);
        fs::remove_all(root_, ec);
    }
    std::string SavePath() const { return (dir_ / "savedata.data").string(); }
    void WriteGoodSave() const { WriteAll(SavePath(), Encoded(kStored)); }
    // Names in the data directory other than the save.
    std::vector<std::string> Others() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename() != "savedata.data") names.push_back(e.path().filename().string());
        return names;
    }

    static constexpr Save kStored{12, 30, 70, 2, 456.5f, 1};
    fs::path root_, dir_, victim_;
};

TEST_F(SaveFaultTest, AnUnreadableFileIsLeftInPlaceReportedAndNeverSavedOver) {
    WriteGoodSave();
    fs::permissions(SavePath(), fs::perms::none);
    const std::string r = AsUnprivileged([&] { return LoadThenSave(dir_); });
    if (::geteuid() != 0 && r.rfind("Loaded", 0) == 0) GTEST_SKIP() << "this user reads through permissions";
    EXPECT_EQ(r.rfind("Unreadable", 0), 0u) << r;
    EXPECT_NE(r.find(SavePath() + " cannot be read"), std::string::npos) << r;
    EXPECT_NE(r.find("not saved"), std::string::npos) << r;
    fs::permissions(SavePath(), fs::perms::owner_read);
    EXPECT_EQ(ReadAll(SavePath()), Encoded(kStored)) << "the progress in it is still there";
    EXPECT_TRUE(Others().empty()) << "nothing moved aside, no temporary left";
}

TEST_F(SaveFaultTest, AnUnreadableDataDirectoryIsReportedNotTakenForNoSave) {
    WriteGoodSave();
    fs::permissions(dir_, fs::perms::none);
    const std::string r = AsUnprivileged([&] { return LoadThenSave(dir_); });
    fs::permissions(dir_, fs::perms::all);
    if (::geteuid() != 0 && r.rfind("Loaded", 0) == 0) GTEST_SKIP() << "this user reads through permissions";
    EXPECT_EQ(r.rfind("Unreadable", 0), 0u) << r;
    EXPECT_NE(r.find("the data directory " + dir_.string() + " cannot be read"), std::string::npos) << r;
    EXPECT_NE(r.find("not saved"), std::string::npos) << r;
    EXPECT_EQ(ReadAll(SavePath()), Encoded(kStored));
}

TEST_F(SaveFaultTest, AReadOnlyDirectoryLoadsButCannotSaveAndKeepsTheFile) {
    WriteGoodSave();
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    const std::string r = AsUnprivileged([&] { return LoadThenSave(dir_); });
    if (::geteuid() != 0 && r.find("| saved") != std::string::npos) GTEST_SKIP() << "this user owns the folder";
    EXPECT_EQ(r.rfind("Loaded", 0), 0u) << r;
    EXPECT_NE(r.find("not saved | cannot save to " + SavePath() + ": cannot create"), std::string::npos) << r;
    EXPECT_EQ(ReadAll(SavePath()), Encoded(kStored));
    EXPECT_TRUE(Others().empty());
}

TEST_F(SaveFaultTest, AFolderWhereTheFileGoesIsUnreadableAndKept) {
    fs::create_directories(fs::path(SavePath()) / "inside");
    const std::string r = LoadThenSave(dir_);
    EXPECT_EQ(r.rfind("Unreadable", 0), 0u) << r;
    EXPECT_NE(r.find("it is a folder"), std::string::npos) << r;
    EXPECT_NE(r.find("not saved"), std::string::npos) << r;
    EXPECT_TRUE(fs::is_directory(fs::path(SavePath()) / "inside"));
}

TEST_F(SaveFaultTest, AFifoWhereTheFileGoesDoesNotHangStartUp) {
    ASSERT_EQ(::mkfifo(SavePath().c_str(), 0644), 0);
    const auto started = std::chrono::steady_clock::now();
    const std::string r = AsUnprivileged([&] { return LoadThenSave(dir_); });
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(r.rfind("Unreadable", 0), 0u) << r;
    EXPECT_NE(r.find("not a regular file"), std::string::npos) << r;
}

TEST_F(SaveFaultTest, ASymlinkedSaveIsReadThenReplacedNeverWrittenThrough) {
    WriteAll(victim_, Encoded(kStored));
    fs::create_symlink(victim_, SavePath());
    SaveStore store(dir_);
    const auto loaded = store.Load();
    EXPECT_EQ(loaded.status, Status::Loaded) << loaded.message;
    std::string error;
    ASSERT_TRUE(store.Save(Save{1, 2, 3, 4, 5, 6}, error)) << error;
    EXPECT_EQ(ReadAll(victim_), Encoded(kStored)) << "the file the link pointed at is untouched";
    EXPECT_FALSE(fs::is_symlink(SavePath()));
    EXPECT_EQ(ReadAll(SavePath()), Encoded(Save{1, 2, 3, 4, 5, 6}));
}

TEST_F(SaveFaultTest, ASymlinkToSomethingThatIsNotASaveIsMovedAsideNotItsTarget) {
    fs::create_symlink(victim_, SavePath());
    const auto loaded = SaveStore(dir_).Load();
    EXPECT_EQ(loaded.status, Status::Rejected) << loaded.message;
    EXPECT_EQ(ReadAll(victim_), "not the game's file");
    EXPECT_TRUE(fs::is_symlink(dir_ / "savedata.data.rejected")) << "the link went aside, not what it names";
}

TEST_F(SaveFaultTest, ADanglingSymlinkIsKeptItMayNameAFolderNotThereYet) {
    fs::create_symlink(root_ / "card" / "savedata.data", SavePath());
    const std::string r = LoadThenSave(dir_);
    EXPECT_EQ(r.rfind("Unreadable", 0), 0u) << r;
    EXPECT_TRUE(fs::is_symlink(SavePath()));
}

TEST_F(SaveFaultTest, SymlinkedTemporariesAreNeverFollowed) {
    // The name older builds used for their one temporary, and the names a process of ours would
    // use if the random part were guessed: none of them is opened.
    fs::create_symlink(victim_, dir_ / "savedata.data.tmp");
    for (int i = 0; i < 4; ++i)
        fs::create_symlink(victim_, dir_ / ("savedata.data.tmp-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(i) + "-0000000000000000"));
    SaveStore store(dir_);
    std::string error;
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(store.Save(Save{i, 0, 0, 0, 0, 0}, error)) << error;
    EXPECT_EQ(ReadAll(victim_), "not the game's file");
    EXPECT_EQ(ReadAll(SavePath()), Encoded(Save{9, 0, 0, 0, 0, 0}));
}

TEST_F(SaveFaultTest, TemporariesOfDeadProcessesGoAtLoadThoseOfLiveOnesStay) {
    WriteGoodSave();
    // A child that has exited is a pid that is gone.
    const pid_t dead = ::fork();
    if (dead == 0) ::_exit(0);
    ::waitpid(dead, nullptr, 0);
    WriteAll(dir_ / ("savedata.data.tmp-" + std::to_string(dead) + "-0-00000000000000ab"), "half a save");
    WriteAll(dir_ / "savedata.data.tmp", "half a save of an older build");
    const std::string live = "savedata.data.tmp-" + std::to_string(::getppid()) + "-0-00000000000000cd";
    WriteAll(dir_ / live, "being written by another game");
    EXPECT_EQ(SaveStore(dir_).Load().status, Status::Loaded);
    EXPECT_EQ(Others(), std::vector<std::string>{live});
}

TEST_F(SaveFaultTest, AFullDiskLeavesThePreviousSaveAndTheWriterSaysSo) {
    WriteGoodSave();
    SaveWriter writer;
    {
        progress_test::FileSizeLimit limit(100);  // a save is about 230 bytes
        writer.Submit(dir_.string(), Save{1, 1, 1, 1, 1, 1});
        writer.Flush();
    }
    const auto errors = writer.TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("cannot write"), std::string::npos) << errors[0];
    EXPECT_EQ(ReadAll(SavePath()), Encoded(kStored));
    EXPECT_TRUE(Others().empty());
}

// The writer: the frame hands over snapshots; the newest one is what lands.
TEST_F(SaveFaultTest, TheWriterWritesTheNewestSnapshot) {
    SaveWriter writer;
    for (int i = 0; i <= 200; ++i) writer.Submit(dir_.string(), Save{i, i, i, i, static_cast<float>(i), i});
    writer.Flush();
    EXPECT_TRUE(writer.TakeErrors().empty());
    EXPECT_EQ(ReadAll(SavePath()), Encoded(Save{200, 200, 200, 200, 200, 200}));
    EXPECT_TRUE(Others().empty());
}

// Without a thread (the browser build's way) the file is in place when Submit returns, and a
// failure is still reported.
TEST_F(SaveFaultTest, AnInlineWriterHasWrittenWhenSubmitReturns) {
    WriteGoodSave();
    SaveWriter writer(SaveWriter::Mode::Inline);
    ASSERT_TRUE(writer.writesInline());
    writer.Submit(dir_.string(), Save{7, 7, 7, 7, 7, 7});
    EXPECT_EQ(ReadAll(SavePath()), Encoded(Save{7, 7, 7, 7, 7, 7}));
    {
        progress_test::FileSizeLimit limit(100);  // a save is about 230 bytes
        writer.Submit(dir_.string(), Save{8, 8, 8, 8, 8, 8});
    }
    writer.Flush();
    const auto errors = writer.TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("cannot write"), std::string::npos) << errors[0];
    EXPECT_EQ(ReadAll(SavePath()), Encoded(Save{7, 7, 7, 7, 7, 7}));
    EXPECT_TRUE(Others().empty());
}

// A few dozen processes killed at random moments while saving over and over: every time, the
// file on disk decodes, and it is the last save the process finished or the one after it.
TEST_F(SaveFaultTest, KilledMidSaveLeavesTheLastOrANewerSave) {
    std::mt19937 rng(16);
    SaveStore store(dir_);
    std::string error;
    ASSERT_TRUE(store.Save(Save{0, 0, 0, 0, 0, 0}, error)) << error;
    int32_t last = 0;
    constexpr int kKills = 36;
    for (int kill = 0; kill < kKills; ++kill) {
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipeFds[0]);
            SaveStore child(dir_);
            std::string e;
            for (int32_t n = last + 1;; ++n) {
                if (!child.Save(Save{n, n, n, n, static_cast<float>(n), n}, e)) ::_exit(5);
                // Tell the parent which save is complete; it is at most one behind what is on disk.
                if (::write(pipeFds[1], &n, sizeof n) != sizeof n) ::_exit(6);
            }
        }
        ::close(pipeFds[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(200, 6000)(rng)));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        int32_t done = last, n = 0;
        while (::read(pipeFds[0], &n, sizeof n) == sizeof n) done = n;
        ::close(pipeFds[0]);

        const auto loaded = SaveStore(dir_).Load();
        ASSERT_EQ(loaded.status, Status::Loaded) << "kill " << kill << ": " << loaded.message;
        const int32_t onDisk = loaded.save.highestLevelReached;
        EXPECT_TRUE(onDisk == done || onDisk == done + 1) << "kill " << kill << ": " << onDisk << " after " << done;
        EXPECT_EQ(loaded.save, (Save{onDisk, onDisk, onDisk, onDisk, static_cast<float>(onDisk), onDisk}));
        last = onDisk;
    }
    // The temporaries the killed processes left went at the Loads.
    EXPECT_TRUE(Others().empty());
}

// What a loaded file may hold, and what the game takes from it.
struct ClampCase {
    std::string name;
    Save stored;
    Save taken;
};

class SaveClamp : public testing::TestWithParam<ClampCase> {};

TEST_P(SaveClamp, ValuesAreBroughtIntoWhatTheGameHolds) {
    const Save got = GetParam().stored.Clamped();
    EXPECT_EQ(got.highestLevelReached, GetParam().taken.highestLevelReached);
    EXPECT_EQ(got.curGemCount, GetParam().taken.curGemCount);
    EXPECT_EQ(got.totalGemsCollected, GetParam().taken.totalGemsCollected);
    EXPECT_EQ(got.gemsLost, GetParam().taken.gemsLost);
    EXPECT_EQ(got.distanceTravelled, GetParam().taken.distanceTravelled);
    EXPECT_EQ(got.playsUntilAd, GetParam().taken.playsUntilAd);
}

constexpr int32_t kMax32 = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin32 = std::numeric_limits<int32_t>::min();
constexpr float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Table, SaveClamp,
    testing::Values(ClampCase{"ordinary values stay", {12, 30, 70, 2, 456.5f, 3}, {12, 30, 70, 2, 456.5f, 3}},
                    ClampCase{"level 2^31-1", {kMax32, 0, 0, 0, 0, 0}, {Save::kMaxLevel, 0, 0, 0, 0, 0}},
                    ClampCase{"negative counts", {-5, -1, kMin32, -2, 0, -7}, {0, 0, 0, 0, 0, 0}},
                    ClampCase{"gem counts at the int limit",
                              {0, kMax32, kMax32, kMax32, 0, 0},
                              {0, Save::kMaxGems, Save::kMaxGems, Save::kMaxGems, 0, 0}},
                    ClampCase{
                        "play counter at the int limit", {0, 0, 0, 0, 0, kMax32}, {0, 0, 0, 0, 0, Save::kMaxPlays}},
                    ClampCase{"distance not a number", {0, 0, 0, 0, std::numeric_limits<float>::quiet_NaN(), 0}, {}},
                    ClampCase{"distance infinite", {0, 0, 0, 0, kInf, 0}, {0, 0, 0, 0, Save::kMaxDistance, 0}},
                    ClampCase{"distance negative", {0, 0, 0, 0, -kInf, 0}, {}}),
    gw::test::ByName{});

}  // namespace
