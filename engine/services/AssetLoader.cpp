/*
 * Turns asset requests into finished tasks through two queues. Queue puts each request into order_
 * and, when it needs decoding and there are workers, into jobs_ as well. Workers take from jobs_,
 * decode and mark the request decoded; the pumping methods take from the front of order_, check it
 * with Ready and pass it to Finish, which completes or fails its task. The mutex covers jobs_,
 * stop_ and the worker's results, while order_, loading_ and frame_ belong to the main thread.
 * BeginFrame must advance frame_ before Pump will touch new requests.
 */
#include "engine/services/AssetLoader.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/core/Content.h"
#include "engine/core/ContentError.h"
#include "engine/data/Template.h"
#include "engine/scene/GameObject.h"

namespace gw {

namespace detail {
// Shared by the AssetLoad handles, the queues and the worker decoding it, so it outlives a caller
// that drops its handle.
struct AssetRequest {
    std::string path;
    AssetKind kind = AssetKind::Sprite;
    Task task;
    bool needsDecode = true;
    uint64_t frame = 0;  // the loader's frame it was asked for in
    bool instantiate = false;
    // Kept apart from parent because an empty parent has two meanings: none was given, so build at
    // the root, or it has since been destroyed, so fail.
    bool hasParent = false;
    Ref<GameObject> parent;
    // Main thread, once finished.
    std::shared_ptr<void> asset;
    Ref<GameObject> instance;
    // Handed from the worker under the loader's mutex.
    bool decoded = false;
    std::shared_ptr<void> data;
    std::string decodeError;
};
}  // namespace detail

namespace {
const std::string& EmptyString() {
    static const std::string empty;
    return empty;
}

std::string Describe(const std::exception& e, const std::string& path) {
    std::string what = e.what();
    // Content errors name the file already; anything else gets it put in front.
    return what.rfind(path, 0) == 0 ? what : path + ": " + what;
}
}  // namespace

// ---- AssetLoad ---------------------------------------------------------------------------

const std::string& AssetLoad::path() const { return r_ ? r_->path : EmptyString(); }

const Task& AssetLoad::task() const {
    // An empty handle reports a finished, failed task, so awaiting it returns at once instead of
    // hanging.
    static const Task none = Task::Failed("no load");
    return r_ ? r_->task : none;
}

AssetReference AssetLoad::reference() const {
    if (!r_) return AssetReference();
    return AssetReference(r_->path, r_->kind, r_->asset);
}

Ref<GameObject> AssetLoad::instance() const { return r_ ? r_->instance : Ref<GameObject>(); }

Sequence::ChildAwaiter operator co_await(const AssetLoad& load) { return operator co_await(load.task()); }

// ---- AssetLoader -------------------------------------------------------------------------

AssetLoader::Options AssetLoader::OptionsFrom(const nlohmann::json& section, bool headless) {
    Options o;
    // One hardware thread is left for the main thread: 8 reported gives 5 - 1 = 4 workers, and 0
    // (unknown) gives 2 - 1 = 1.
    o.workers = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2u, 5u)) - 1;
    o.waitForDecodes = headless;
    if (section.is_null() || section.empty()) return o;
    auto fail = [](const std::string& field, const std::string& what) {
        throw ContentError("settings.json: field 'loader." + field + "': " + what);
    };
    if (!section.is_object()) throw ContentError("settings.json: field 'loader': expected an object");
    for (auto it = section.begin(); it != section.end(); ++it) {
        const std::string& k = it.key();
        if (!it->is_number()) fail(k, "expected a number");
        const double v = it->get<double>();
        if (k == "workers") {
            // The range is tested first, so the cast to int only sees values that fit; 2.5 passes
            // the range but differs from 2 and is refused.
            if (v < 0 || v > 16 || v != static_cast<int>(v)) fail(k, "expected a whole number from 0 to 16");
            o.workers = static_cast<int>(v);
        } else if (k == "finishesPerFrame") {
            if (v < 1 || v != static_cast<int>(v)) fail(k, "expected a whole number of at least 1");
            o.finishesPerFrame = static_cast<int>(v);
        } else if (k == "frameBudgetMs") {
            // Written as a negation so that NaN is refused too.
            if (!(v > 0)) fail(k, "expected a positive number");
            o.frameBudgetMs = v;
        } else {
            fail(k, "unknown field");
        }
    }
    return o;
}

AssetLoader::AssetLoader(Options options) : options_(options) {}

// The jobs not yet started are discarded, but a decode in progress runs to its end before join
// returns. Joining must happen here, while the mutex and queues the workers use still exist.
AssetLoader::~AssetLoader() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        jobs_.clear();
    }
    work_.notify_all();
    for (std::thread& t : workers_) t.join();
}

AssetLoad AssetLoader::Load(const std::string& path) {
    auto r = std::make_shared<detail::AssetRequest>();
    r->path = path;
    std::optional<AssetKind> kind = AssetKindOf(path);
    if (!kind) {
        r->task.Fail(path + ": not a sprite (.svg, .png), sound (sounds/*.json, .wav) or template (templates/*.json)");
        return AssetLoad(r);
    }
    r->kind = *kind;
    if (std::shared_ptr<void> cached = decoders::Cached(r->kind, path)) {
        r->asset = std::move(cached);
        r->task.Complete();
        return AssetLoad(r);
    }
    if (auto it = loading_.find(path); it != loading_.end())
        if (auto shared = it->second.lock()) return AssetLoad(shared);
    // Only Load registers here. An instantiation of the same path keeps its own request, because
    // it has its own parent and instance.
    loading_[path] = r;
    return Queue(r);
}

AssetLoad AssetLoader::Instantiate(const std::string& path, GameObject* parent) {
    auto r = std::make_shared<detail::AssetRequest>();
    r->path = path;
    r->instantiate = true;
    r->hasParent = parent != nullptr;
    r->parent = parent;
    if (AssetKindOf(path) != AssetKind::Template) {
        r->task.Fail(path + ": not a template (templates/*.json), so nothing to instantiate");
        return AssetLoad(r);
    }
    r->kind = AssetKind::Template;
    // Even a cached template is built in the pump: the instantiation is asynchronous either way.
    r->needsDecode = !decoders::Cached(r->kind, path);
    return Queue(r);
}

AssetLoad AssetLoader::Queue(Request r) {
    // The pumps skip requests stamped with the current frame, so one made in frame 7 is finished
    // in frame 8 at the earliest.
    r->frame = frame_;
    order_.push_back(r);
    if (r->needsDecode && options_.workers > 0) StartWorkers();
    // Tested again because StartWorkers may have set workers to 0; the request then stays out of
    // jobs_ and Ready decodes it.
    if (r->needsDecode && options_.workers > 0) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(r);
        }
        work_.notify_one();
    }
    return AssetLoad(std::move(r));
}

void AssetLoader::StartWorkers() {
    // Made on first use: tests and tools that never load pay nothing for them.
    if (!workers_.empty()) return;
    try {
        for (int i = 0; i < options_.workers; ++i) workers_.emplace_back([this] { WorkerLoop(); });
    } catch (const std::system_error&) {
        // A platform without threads (or out of them): the ones made work, else the pump decodes.
        options_.workers = static_cast<int>(workers_.size());
    }
}

void AssetLoader::WorkerLoop() {
    // A destructor does this so that it runs on the worker itself, however the loop is left.
    struct Ending {
        ~Ending() { decoders::ThreadEnds(); }
    } ending;
    for (;;) {
        Request job;
        {
            std::unique_lock lock(mutex_);
            work_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
            // Checked before taking a job, so shutdown wins over remaining work.
            if (stop_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        std::shared_ptr<void> data;
        std::string error;
        try {
            // Decoding runs without the lock, so other workers can take jobs and the main thread
            // can queue more meanwhile.
            data = decoders::Decode(job->kind, job->path);
        } catch (const std::exception& e) {
            error = Describe(e, job->path);
        } catch (...) {
            // An exception leaving the thread function would terminate the program, so every
            // failure becomes error text for Finish to report.
            error = job->path + ": decoding failed";
        }
        {
            std::lock_guard lock(mutex_);
            // The results are stored under the same lock as the flag, so once Ready sees decoded
            // set, Finish can read them without locking.
            job->data = std::move(data);
            job->decodeError = std::move(error);
            job->decoded = true;
        }
        decoded_.notify_all();
    }
}

bool AssetLoader::Ready(const Request& r, bool wait) {
    if (!r->needsDecode) return true;
    if (options_.workers == 0) {
        try {
            r->data = decoders::Decode(r->kind, r->path);
        } catch (const std::exception& e) {
            r->decodeError = Describe(e, r->path);
        }
        r->decoded = true;
        return true;
    }
    std::unique_lock lock(mutex_);
    if (!wait) return r->decoded;
    // Each finished decode wakes this wait, so the predicate checks that it was this request's.
    decoded_.wait(lock, [&] { return r->decoded; });
    return true;
}

void AssetLoader::Finish(const Request& r) {
    try {
        // A decode error is rethrown here so that it fails the task through the same handler as
        // errors from finishing.
        if (!r->decodeError.empty()) throw ContentError(r->decodeError);
        std::shared_ptr<void> asset = r->needsDecode ? decoders::Finish(r->kind, r->path, std::move(r->data))
                                                     : decoders::Cached(r->kind, r->path);
        // Reached when a template was cached at the time of the request but is no longer: it is
        // decoded now, on the main thread.
        if (!asset) asset = decoders::Finish(r->kind, r->path, decoders::Decode(r->kind, r->path));
        r->asset = asset;
        if (r->instantiate) {
            if (r->hasParent && (!r->parent || r->parent->IsDestroyed()))
                throw ContentError(r->path + ": the parent to instantiate under is gone");
            TemplateRef t(std::static_pointer_cast<Template>(asset), r->path);
            r->instance = &gw::Instantiate(t, r->parent.Get());
        }
        // Completed last, so a sequence that sees the task finished also finds asset and instance
        // set.
        r->task.Complete();
    } catch (const std::exception& e) {
        r->task.Fail(Describe(e, r->path));
    }
    r->data.reset();
    // The identity check matters for instantiations, which are not in loading_: without it, one
    // could erase the entry of a Load still pending on the same path.
    if (auto it = loading_.find(r->path); it != loading_.end() && it->second.lock() == r) loading_.erase(it);
}

int AssetLoader::Pump() {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto budget = std::chrono::duration<double, std::milli>(options_.frameBudgetMs);
    int n = 0;
    while (n < options_.finishesPerFrame && !order_.empty()) {
        Request r = order_.front();
        // Stops rather than skipping ahead, so a slow decode at the front holds back decoded
        // requests behind it and request order is kept.
        if (r->frame >= frame_ || !Ready(r, options_.waitForDecodes)) break;
        order_.pop_front();
        Finish(r);
        ++n;
        // Checked after a finish, so even a slow one lets the queue advance by one each frame.
        // Ignored when waiting for decodes, because clock time would make runs differ.
        if (!options_.waitForDecodes && Clock::now() - start > budget) break;
    }
    return n;
}

int AssetLoader::PumpExactly(int count) {
    int n = 0;
    while (n < count && !order_.empty()) {
        Request r = order_.front();
        // The frame rule still holds here, unlike the per-frame limit and the time budget.
        if (r->frame >= frame_) break;
        Ready(r, true);
        order_.pop_front();
        Finish(r);
        ++n;
    }
    return n;
}

// Ignores the frame stamp, so requests made in this frame finish too, as do those queued while it
// runs.
void AssetLoader::Drain() {
    while (!order_.empty()) {
        Request r = order_.front();
        Ready(r, true);
        order_.pop_front();
        Finish(r);
    }
}

std::vector<std::string> AssetLoader::ReferencedAssets(const std::string& contentPath) {
    std::vector<std::string> media, templates;
    // Starts with the file itself, so a template that names itself is not listed.
    std::set<std::string> seen{contentPath};
    std::function<void(const Json&)> walk = [&](const Json& j) {
        if (j.is_object() || j.is_array()) {
            for (const Json& v : j) walk(v);
            return;
        }
        if (!j.is_string()) return;
        const std::string& s = j.get_ref<const std::string&>();
        const bool inFolder =
            s.rfind("sprites/", 0) == 0 || s.rfind("sounds/", 0) == 0 || s.rfind("templates/", 0) == 0;
        std::optional<AssetKind> kind = inFolder ? AssetKindOf(s) : std::nullopt;
        // A path is marked seen before its file is walked, which ends the recursion when two
        // templates name each other.
        if (!kind || !seen.insert(s).second) return;
        if (*kind != AssetKind::Template) {
            media.push_back(s);
            return;
        }
        // What a template names comes before it, so its check finds them loaded.
        try {
            walk(Content::ReadJson(s));
        } catch (const ContentError&) {
            // Listed all the same: loading it will report the fault.
        }
        // Added after the walk: if a.json names b.json and b.json names a sprite, the result is
        // the sprite, b.json, a.json.
        templates.push_back(s);
    };
    walk(Content::ReadJson(contentPath));
    media.insert(media.end(), templates.begin(), templates.end());
    return media;
}

}  // namespace gw
