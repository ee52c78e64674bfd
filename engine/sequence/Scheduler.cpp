#include "engine/sequence/Scheduler.h"

#include <algorithm>
#include <iterator>

#include "engine/core/EngineError.h"
#include "engine/core/Log.h"

namespace gw {

namespace {
Scheduler* g_current = nullptr;
constexpr double kTimeEpsilon = 1e-9;

bool HeapLess(const auto& a, const auto& b) {  // min-heap on (wake, order)
    if (a.wake != b.wake) return a.wake > b.wake;
    return a.order > b.order;
}
}  // namespace

// ---- Sequence ----------------------------------------------------------------------------

// Coroutine frames are recycled blocks: starting and ending sequences in a running game allocates
// nothing once the keep holds as many frames of a size as run at once.
void* Sequence::promise_type::operator new(std::size_t n) { return recycled::Take(n); }
void Sequence::promise_type::operator delete(void* p, std::size_t n) { recycled::Give(p, n); }

Sequence& Sequence::operator=(Sequence&& o) noexcept {
    if (this != &o) {
        if (h_) h_.destroy();
        h_ = o.h_;
        o.h_ = {};
    }
    return *this;
}

Sequence::~Sequence() {
    if (h_) h_.destroy();
}

bool SequenceHandle::IsRunning() const { return !IsEmpty() && Scheduler::Current().IsRunning(*this); }

bool Sequence::ChildAwaiter::await_suspend(Handle parent) {
    Scheduler& s = Scheduler::Current();
    SequenceHandle self = s.HandleOf(parent.promise().slot);
    started = s.StartChild(std::move(child), self);
    // Finished at once: carry on without suspending, unless this one is being stopped.
    if (!s.IsRunning(started)) return s.IsStopping(self);
    s.WaitSequence(parent.promise().slot, started);
    return true;
}

void NextFrame::await_suspend(Sequence::Handle h) const { Scheduler::Current().WaitFrame(h.promise().slot); }
void NextPhysicsStep::await_suspend(Sequence::Handle h) const { Scheduler::Current().WaitPhysics(h.promise().slot); }
void GameSeconds::await_suspend(Sequence::Handle h) const { Scheduler::Current().WaitGame(h.promise().slot, seconds); }
void RealSeconds::await_suspend(Sequence::Handle h) const { Scheduler::Current().WaitReal(h.promise().slot, seconds); }
void SequenceAwaiter::await_suspend(Sequence::Handle h) const {
    Scheduler::Current().WaitSequence(h.promise().slot, target);
}

// ---- Scheduler ---------------------------------------------------------------------------

Scheduler::Scheduler() : previous_(g_current) {
    // Room from the start for what a busy run holds at once (a level-50 run stays within 128 of
    // each), so that the first run's waits grow no list.
    constexpr size_t kRoom = 256;
    slots_.reserve(kRoom);
    free_.reserve(kRoom);
    for (std::vector<Entry>* list :
         {&frameQueue_, &physicsQueue_, &gameHeap_, &realHeap_, &scratch_, &scratch2_, &merged_})
        list->reserve(kRoom);
    slots_.resize(1);  // slot 0 unused: a zero handle is empty
    g_current = this;
}

Scheduler::~Scheduler() {
    StopAll();
    g_current = previous_;
}

Scheduler& Scheduler::Current() {
    if (!g_current) throw EngineError("no scheduler is running");
    return *g_current;
}

SequenceHandle Scheduler::HandleOf(uint32_t slot) const { return {slot, slots_[slot].gen}; }

bool Scheduler::IsRunning(SequenceHandle h) const {
    return h.index > 0 && h.index < slots_.size() && slots_[h.index].gen == h.gen && slots_[h.index].live;
}

bool Scheduler::IsStopping(SequenceHandle h) const { return IsRunning(h) && slots_[h.index].stopRequested; }

SequenceOwner* Scheduler::OwnerOf(SequenceHandle h) const { return IsRunning(h) ? slots_[h.index].owner : nullptr; }

SequenceHandle Scheduler::Start(Sequence seq, SequenceOwner* owner) { return Launch(std::move(seq), owner, {}); }

SequenceHandle Scheduler::StartChild(Sequence child, SequenceHandle parent) {
    if (IsStopping(parent)) return {};
    return Launch(std::move(child), OwnerOf(parent), parent);
}

SequenceHandle Scheduler::Launch(Sequence seq, SequenceOwner* owner, SequenceHandle parent) {
    if (!seq.Valid()) return {};
    uint32_t idx;
    if (!free_.empty()) {
        idx = free_.back();
        free_.pop_back();
    } else {
        idx = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    Slot& s = slots_[idx];
    s.h = seq.Release();
    s.h.promise().slot = idx;
    s.owner = owner;
    s.live = true;
    s.executing = false;
    s.stopRequested = false;
    s.parent = parent;
    s.child = {};
    s.waiters.clear();
    ++running_;
    SequenceHandle handle{idx, s.gen};
    // Linked before its first step, so a stop from inside that step finds the whole chain.
    if (IsRunning(parent)) slots_[parent.index].child = handle;
    if (owner) owner->TrackSequence(handle);
    Resume(idx, s.gen);
    return handle;
}

void Scheduler::Resume(uint32_t idx, uint32_t gen) {
    if (idx >= slots_.size()) return;
    {
        Slot& s = slots_[idx];
        // A sequence being stopped is never resumed: it is ended instead.
        if (s.gen != gen || !s.live || s.executing || s.stopRequested) return;
        s.executing = true;
    }
    // The slot vector may grow while the coroutine runs (it can start others): re-index after.
    Sequence::Handle h = slots_[idx].h;
    h.resume();
    Slot& s = slots_[idx];
    s.executing = false;
    if (h.done() || s.stopRequested) Finish(idx);
}

void Scheduler::Finish(uint32_t idx) {
    Slot& s = slots_[idx];
    if (!s.live) return;
    Sequence::Handle h = s.h;
    std::exception_ptr error = h.promise().error;
    SequenceOwner* owner = s.owner;
    SequenceHandle self{idx, s.gen};
    SequenceHandle parent = s.parent;
    s.live = false;
    s.h = {};
    s.owner = nullptr;
    s.parent = s.child = {};
    --running_;
    if (error) {
        std::string who = owner ? owner->SequenceOwnerName() : std::string("(no owner)");
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            Log::Error("{}: sequence ended: {}", who, e.what());
        } catch (...) {
            Log::Error("{}: sequence ended by an unknown fault", who);
        }
    }
    h.destroy();
    if (owner) owner->UntrackSequence(self);
    if (IsRunning(parent) && slots_[parent.index].child == self) slots_[parent.index].child = {};
    // Waiters resume in the same step, in the order they began waiting (those being stopped do not).
    // Re-indexed: what the frame's destruction ran may have started others and grown the table.
    Slot& done = slots_[idx];
    std::vector<Entry, Recycling<Entry>> waiters;
    waiters.swap(done.waiters);
    done.gen = done.gen + 1 == 0 ? 1 : done.gen + 1;
    free_.push_back(idx);
    for (const Entry& w : waiters) Resume(w.slot, w.gen);
    // A parent stopped while this subtask was executing ends now that the subtask has.
    if (IsStopping(parent) && !slots_[parent.index].executing) Finish(parent.index);
}

uint32_t Scheduler::MarkStopping(SequenceHandle h) {
    uint32_t innermost = h.index;
    for (SequenceHandle c = h; IsRunning(c); c = slots_[c.index].child) {
        slots_[c.index].stopRequested = true;
        innermost = c.index;
    }
    return innermost;
}

void Scheduler::Stop(SequenceHandle h) {
    if (!IsRunning(h)) return;
    // Innermost first: a subtask may hold references into its parent's frame. Finishing it
    // finishes the parents above it in turn; an executing one defers the rest of the chain.
    uint32_t innermost = MarkStopping(h);
    if (!slots_[innermost].executing) Finish(innermost);
}

void Scheduler::Disown(SequenceHandle h) {
    if (IsRunning(h)) slots_[h.index].owner = nullptr;
}

void Scheduler::StopAll() {
    for (uint32_t i = 1; i < slots_.size(); ++i)
        if (slots_[i].live) slots_[i].stopRequested = true;
    for (uint32_t i = 1; i < slots_.size(); ++i) {
        if (slots_[i].live) Stop({i, slots_[i].gen});
    }
}

Scheduler::Entry Scheduler::MakeEntry(uint32_t slot, uint64_t stamp, double wake) {
    return Entry{slot, slots_[slot].gen, order_++, stamp, wake};
}

void Scheduler::WaitFrame(uint32_t slot) { frameQueue_.push_back(MakeEntry(slot, frame_, 0)); }
void Scheduler::WaitPhysics(uint32_t slot) { physicsQueue_.push_back(MakeEntry(slot, physicsStep_, 0)); }
void Scheduler::WaitGame(uint32_t slot, double seconds) {
    gameHeap_.push_back(MakeEntry(slot, frame_, gameTime_ + std::max(0.0, seconds)));
    std::push_heap(gameHeap_.begin(), gameHeap_.end(), [](auto& a, auto& b) { return HeapLess(a, b); });
}
void Scheduler::WaitReal(uint32_t slot, double seconds) {
    realHeap_.push_back(MakeEntry(slot, frame_, realTime_ + std::max(0.0, seconds)));
    std::push_heap(realHeap_.begin(), realHeap_.end(), [](auto& a, auto& b) { return HeapLess(a, b); });
}
void Scheduler::WaitSequence(uint32_t slot, SequenceHandle target) {
    if (!IsRunning(target)) {
        // Already over: resume next frame rather than recursing.
        WaitFrame(slot);
        return;
    }
    slots_[target.index].waiters.push_back(MakeEntry(slot, frame_, 0));
}

void Scheduler::BeginFrame(uint64_t frame, double gameTime, double realTime) {
    frame_ = frame;
    gameTime_ = gameTime;
    realTime_ = realTime;
}

void Scheduler::ResumePhysicsWaiters() {
    // Only waits entered before this step began.
    size_t n = 0;
    while (n < physicsQueue_.size() && physicsQueue_[n].stamp < physicsStep_) ++n;
    if (n == 0) return;
    Room(scratch2_, n);
    scratch2_.assign(physicsQueue_.begin(), physicsQueue_.begin() + static_cast<long>(n));
    physicsQueue_.erase(physicsQueue_.begin(), physicsQueue_.begin() + static_cast<long>(n));
    for (const Entry& e : scratch2_) Resume(e.slot, e.gen);
    scratch2_.clear();
    EvenOutScratch();
}

void Scheduler::Room(std::vector<Entry>& list, size_t n) {
    if (n > list.capacity()) list.reserve(std::max(n, 2 * list.capacity()));
}

void Scheduler::EvenOutScratch() {
    // The scratch lists trade places as they are used: once one has grown, the others grow to it
    // in the same frame, rather than each in a later frame of its own when it is the one in use.
    const size_t room = std::max({scratch_.capacity(), scratch2_.capacity(), merged_.capacity()});
    scratch_.reserve(room);
    scratch2_.reserve(room);
    merged_.reserve(room);
}

void Scheduler::CollectDue(std::vector<Entry>& heap, double now, std::vector<Entry>& out) {
    auto cmp = [](auto& a, auto& b) { return HeapLess(a, b); };
    // Entries made this frame wait at least until the next one.
    size_t deferredFrom = out.size();
    while (!heap.empty() && heap.front().wake <= now + kTimeEpsilon) {
        std::pop_heap(heap.begin(), heap.end(), cmp);
        out.push_back(heap.back());
        heap.pop_back();
    }
    // Put back the ones entered in this very frame.
    for (size_t i = deferredFrom; i < out.size();) {
        if (out[i].stamp >= frame_) {
            heap.push_back(out[i]);
            std::push_heap(heap.begin(), heap.end(), cmp);
            out[i] = out.back();
            out.pop_back();
        } else {
            ++i;
        }
    }
}

void Scheduler::ResumeFrameWaiters() {
    scratch_.clear();
    // Frame waits from earlier frames form a prefix of the queue.
    size_t n = 0;
    while (n < frameQueue_.size() && frameQueue_[n].stamp < frame_) ++n;
    Room(scratch_, n);
    scratch_.assign(frameQueue_.begin(), frameQueue_.begin() + static_cast<long>(n));
    frameQueue_.erase(frameQueue_.begin(), frameQueue_.begin() + static_cast<long>(n));
    size_t frameCount = scratch_.size();
    CollectDue(gameHeap_, gameTime_, scratch_);
    CollectDue(realHeap_, realTime_, scratch_);
    if (scratch_.size() > frameCount) {
        auto byOrder = [](const Entry& a, const Entry& b) { return a.order < b.order; };
        std::sort(scratch_.begin() + static_cast<long>(frameCount), scratch_.end(), byOrder);
        // Merged into a buffer kept between frames (inplace_merge takes a fresh one every time).
        merged_.clear();
        std::merge(scratch_.begin(), scratch_.begin() + static_cast<long>(frameCount),
                   scratch_.begin() + static_cast<long>(frameCount), scratch_.end(), std::back_inserter(merged_),
                   byOrder);
        scratch_.swap(merged_);
    }
    // Resuming may start and enqueue others; iterate over a private copy.
    scratch2_.swap(scratch_);
    for (const Entry& e : scratch2_) Resume(e.slot, e.gen);
    scratch2_.clear();
    EvenOutScratch();
}

}  // namespace gw
