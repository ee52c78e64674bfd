#pragma once
// Runs every timed sequence of a scene. Sequences live in a slot table (index + generation, so a
// stale handle or queue entry is simply skipped); waits sit in per-kind queues and resume in the
// order they were entered.
//
// Stopping (see Sequence.h for subtasks): Stop ends a sequence together with the subtask chain it
// awaits, innermost first. One that is executing right now (it stopped itself, or deactivated its
// own object) ends when it next suspends, and its parents end right after it; until then nothing
// of the stopped chain is resumed and no new subtask is started for it.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/sequence/Recycled.h"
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
    SequenceHandle Start(Sequence seq, SequenceOwner* owner);
    // Ends the sequence and the subtasks it awaits; its other waiters resume. Nothing for an
    // ended or empty handle.
    void Stop(SequenceHandle h);
    // Stops several sequences as one group (an owner's, all of them): none of them resumes
    // another while they end. `group` is any list of handles (an owner's own, in whatever memory).
    template <class List>
    void StopGroup(const List& group) {
        for (SequenceHandle h : group) MarkStopping(h);
        // Newest first, by index: `group` may be the owner's own list, which shrinks as they end
        // (a stop can end several at once), and copying it would allocate on every pooled
        // object's return.
        for (size_t i = group.size(); i-- > 0;) {
            if (i >= group.size()) continue;
            Stop(group[i]);
        }
    }
    // Forgets the owner of a sequence (its owner is being destroyed).
    void Disown(SequenceHandle h);
    bool IsRunning(SequenceHandle h) const;
    // Running and not asked to stop.
    bool IsStopping(SequenceHandle h) const;
    SequenceOwner* OwnerOf(SequenceHandle h) const;

    // Called by the frame loop.
    void BeginFrame(uint64_t frame, double gameTime, double realTime);
    void BeginPhysicsStep(uint64_t step) { physicsStep_ = step; }
    // The physics step the frame loop is in or last took.
    uint64_t physicsStep() const { return physicsStep_; }
    void ResumePhysicsWaiters();
    void ResumeFrameWaiters();

    // Called by awaitables.
    // Starts `child` as a subtask of `parent`, on the parent's owner; empty when the parent is
    // being stopped (the child is not run at all then).
    SequenceHandle StartChild(Sequence child, SequenceHandle parent);
    void WaitFrame(uint32_t slot);
    void WaitPhysics(uint32_t slot);
    void WaitGame(uint32_t slot, double seconds);
    void WaitReal(uint32_t slot, double seconds);
    void WaitSequence(uint32_t slot, SequenceHandle target);
    SequenceHandle HandleOf(uint32_t slot) const;

    size_t RunningCount() const { return running_; }
    // Stops everything (shutdown); nothing resumes.
    void StopAll();

private:
    struct Entry {
        uint32_t slot, gen;
        uint64_t order;  // global entry order
        uint64_t stamp;  // frame or physics step it was entered in
        double wake;     // for timed waits
    };
    struct Slot {
        Sequence::Handle h;
        SequenceOwner* owner = nullptr;
        uint32_t gen = 1;
        bool live = false;
        bool executing = false;
        bool stopRequested = false;
        SequenceHandle parent;  // the sequence awaiting this one as its subtask
        SequenceHandle child;   // the subtask this one awaits
        // Sequences awaiting this one, in recycled memory: a list is made for a sequence awaited
        // and goes when it ends, so only those awaited now hold one.
        std::vector<Entry, Recycling<Entry>> waiters;
    };

    SequenceHandle Launch(Sequence seq, SequenceOwner* owner, SequenceHandle parent);
    // Marks the sequence and its subtask chain as stopping; returns the innermost of the chain.
    uint32_t MarkStopping(SequenceHandle h);
    void Resume(uint32_t slot, uint32_t gen);
    void Finish(uint32_t slot);
    Entry MakeEntry(uint32_t slot, uint64_t stamp, double wake);
    void CollectDue(std::vector<Entry>& heap, double now, std::vector<Entry>& out);
    void EvenOutScratch();
    // Room for n entries, grown as push_back grows a list: assign alone takes exactly n, and a list
    // refilled a little fuller each frame would ask the heap every frame.
    static void Room(std::vector<Entry>& list, size_t n);

    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
    std::vector<Entry> frameQueue_, physicsQueue_, gameHeap_, realHeap_;
    std::vector<Entry> scratch_, scratch2_, merged_;  // kept between frames: no allocation once warm
    uint64_t order_ = 0;
    uint64_t frame_ = 0, physicsStep_ = 0;
    double gameTime_ = 0, realTime_ = 0;
    size_t running_ = 0;
    Scheduler* previous_;
};

}  // namespace gw
