// The latency code's "run this on the user-interface thread", met by the
// toolkit's own event queue.
#pragma once

#include <utility>

#include "latency/task_queue.h"
#include "ui/toolkit.h"

namespace kestrova {

class ToolkitTaskQueue final : public TaskQueue {
public:
    explicit ToolkitTaskQueue(Toolkit& ui) : ui_(ui) {}
    void Post(std::function<void()> task) override { ui_.Post(std::move(task)); }

private:
    Toolkit& ui_;
};

}  // namespace kestrova
