// "Run this on the user-interface thread": what the latency code needs of an
// event loop to hand back work done on another thread. The program hands in
// one that posts to its window toolkit; the tests hand in a loop of their own.
#pragma once

#include <functional>

namespace kestrova {

class TaskQueue {
public:
    virtual ~TaskQueue();

    // May be called from any thread. Runs the task later on the
    // user-interface thread, in posting order, never inside this call.
    // A task that never runs is destroyed unrun.
    virtual void Post(std::function<void()> task) = 0;
};

}  // namespace kestrova
