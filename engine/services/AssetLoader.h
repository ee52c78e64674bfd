#pragma once
// The asynchronous asset loader: sprites, sounds and templates are read and decoded on worker
// threads and finished on the main thread (cached, a template checked), in the order they were
// asked for. An instantiation loads its template the same way, then builds the new object under
// its parent on the main thread. Every request gives an AssetLoad, which a sequence awaits:
//
//   AssetLoad l = loader.Load("sprites/gems/gem.svg");
//   co_await l;                            // resumes in the frame the load finishes
//   if (l.failed()) Log::Error("{}", l.error());   // the error names the file
//
// The engine pumps the loader once a frame, right before the sequences whose wait is over resume
// (frame step 6); a load finishes at the earliest in the frame after the one it was asked for in, so
// asking never holds up the frame that asks (the first frame of a loading screen draws at once).
// With a window the pump finishes what the workers have decoded, within a small
// time budget, and never waits for them; headless (fixed steps) it finishes a fixed number of
// requests a frame in order, waiting for their decode if need be, so a headless run with one seed
// stays the same run. With no workers ("loader": {"workers": 0}) the pump decodes on the main
// thread itself.
//
// @warning The decode half runs on other threads: what it calls (AssetDecoders) must not touch
//   the renderer, a scene or an asset cache. Everything else here is main-thread only.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/scene/Object.h"
#include "engine/services/AssetDecoders.h"
#include "engine/services/AssetReference.h"
#include "engine/services/Task.h"

namespace gw {

class GameObject;

namespace detail {
struct AssetRequest;
}

// One load or instantiation. Copies share it.
class AssetLoad {
public:
    AssetLoad() = default;

    const std::string& path() const;
    const Task& task() const;
    bool finished() const { return task().finished(); }
    bool failed() const { return task().failed(); }
    const std::string& error() const { return task().error(); }
    // Once done: a reference holding the asset.
    AssetReference reference() const;
    template <class T>
    std::shared_ptr<T> Get() const {
        return reference().Get<T>();
    }
    // Once an instantiation is done: the new object (it reads empty once that is destroyed).
    Ref<GameObject> instance() const;
    explicit operator bool() const { return r_ != nullptr; }

private:
    friend class AssetLoader;
    explicit AssetLoad(std::shared_ptr<detail::AssetRequest> r) : r_(std::move(r)) {}
    std::shared_ptr<detail::AssetRequest> r_;
};

Sequence::ChildAwaiter operator co_await(const AssetLoad& load);

class AssetLoader {
public:
    struct Options {
        int workers = 2;             // decoding threads; 0 decodes on the main thread
        bool waitForDecodes = true;  // headless: finish in order, waiting (same frames every run)
        int finishesPerFrame = 8;    // at most this many requests finish in one frame
        double frameBudgetMs = 6;    // with a window: stop finishing for this frame after this long
    };
    // From settings.json's "loader" section ({"workers", "finishesPerFrame", "frameBudgetMs"});
    // ContentError naming the field on a bad value.
    static Options OptionsFrom(const nlohmann::json& section, bool headless);

    explicit AssetLoader(Options options);
    ~AssetLoader();
    AssetLoader(const AssetLoader&) = delete;
    AssetLoader& operator=(const AssetLoader&) = delete;

    // Loads a sprite, sound or template by content path. An asset already cached is done at once;
    // a path already being loaded shares that load; a path of no kind the loader knows fails at
    // once.
    AssetLoad Load(const std::string& contentPath);
    // Loads a template and builds a new instance of it under `parent` (at the root without one),
    // keeping the template's local placement. Fails when `parent` is gone (or going) by then.
    AssetLoad Instantiate(const std::string& contentPath, GameObject* parent);

    // Main thread: a new frame begins (frame step 1).
    void BeginFrame() { ++frame_; }
    // Main thread, once a frame: finishes what is ready of what was asked for in earlier frames, in
    // request order. Returns how many it finished.
    int Pump();
    // Instead of Pump: finishes exactly `count` of those requests (fewer when fewer were asked
    // for), waiting for their decodes, so a replay finishes loads in the frames the recorded run
    // did, whatever its window's time budget allowed. Returns how many it finished.
    int PumpExactly(int count);
    // Finishes every request made so far, waiting for their decodes (tools, benchmarks, tests).
    void Drain();
    // Requests not yet finished.
    size_t pending() const { return order_.size(); }
    const Options& options() const { return options_; }

    // The sprites, sounds and templates a scene or template file names, following the templates
    // it names: sprites and sounds first, in the order they appear, then the templates, each after
    // those it names itself. A file that cannot be read is listed but not followed (its load will
    // say why). The file itself must be readable (ContentError).
    static std::vector<std::string> ReferencedAssets(const std::string& contentPath);

private:
    using Request = std::shared_ptr<detail::AssetRequest>;
    AssetLoad Queue(Request r);
    void StartWorkers();
    void WorkerLoop();
    // Waits for (or, without workers, runs) the request's decode; false when it is not ready and
    // waiting is not allowed.
    bool Ready(const Request& r, bool wait);
    void Finish(const Request& r);

    Options options_;
    uint64_t frame_ = 0;
    std::deque<Request> order_;                                           // main thread: to finish, in order
    std::map<std::string, std::weak_ptr<detail::AssetRequest>> loading_;  // main thread: shared loads
    std::mutex mutex_;
    std::condition_variable work_, decoded_;
    std::deque<Request> jobs_;  // under mutex_: waiting for a worker
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace gw
