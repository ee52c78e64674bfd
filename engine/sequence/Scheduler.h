#pragma once
// Runs every timed sequence of a scene. Sequences live in a slot table (index + generation, so a
// stale handle or queue entry is simply skipped); waits sit in per-kind queues and resume in the
// order they were entered. Stopping a sequence that is executing right now is deferred until it
// next suspends.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/sequence/Sequence.h"

namespace gw {

class Scheduler {
public:
    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    static Scheduler& Current();

    // Takes ownership of a not-yet-started sequence and runs it up to its first wait.
    SequenceHandle Start(Sequence seq, Component* owner);
    void Stop(SequenceHandle h);
    // Forgets the owner of a sequence (its owner is being destroyed).
    void Disown(SequenceHandle h);
    bool IsRunning(SequenceHandle h) const;
    Component* OwnerOf(SequenceHandle h) const;

    // Called by the frame loop.
    void BeginFrame(uint64_t frame, double gameTime, double realTime);
    void BeginPhysicsStep(uint64_t step) { physicsStep_ = step; }
    void ResumePhysicsWaiters();
    void ResumeFrameWaiters();

    // Called by awaitables.
    void WaitFrame(uint32_t slot);
    void WaitPhysics(uint32_t slot);
    void WaitGame(uint32_t slot, double seconds);
    void WaitReal(uint32_t slot, double seconds);
    void WaitSequence(uint32_t slot, SequenceHandle target);
    SequenceHandle HandleOf(uint32_t slot) const;

    size_t RunningCount() const { return running_; }
    // Stops everything (scene unload).
    void StopAll();

private:
    struct Entry {
        uint32_t slot, gen;
        uint64_t order;   // global entry order
        uint64_t stamp;   // frame or physics step it was entered in
        double wake;      // for timed waits
    };
    struct Slot {
        Sequence::Handle h;
        Component* owner = nullptr;
        uint32_t gen = 1;
        bool live = false;
        bool executing = false;
        bool stopRequested = false;
        std::vector<Entry> waiters;  // sequences awaiting this one
    };

    void Resume(uint32_t slot, uint32_t gen);
    void Finish(uint32_t slot);
    Entry MakeEntry(uint32_t slot, uint64_t stamp, double wake);
    void CollectDue(std::vector<Entry>& heap, double now, std::vector<Entry>& out);

    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
    std::vector<Entry> frameQueue_, physicsQueue_, gameHeap_, realHeap_;
    std::vector<Entry> scratch_, scratch2_;
    uint64_t order_ = 0;
    uint64_t frame_ = 0, physicsStep_ = 0;
    double gameTime_ = 0, realTime_ = 0;
    size_t running_ = 0;
    Scheduler* previous_;
};

}  // namespace gw
