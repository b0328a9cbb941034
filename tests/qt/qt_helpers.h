// What the tests of the Qt front end share: a sink that records the events
// the front end raises, and small helpers to act while a nested loop runs.
#pragma once

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "ui/qt/front_end.h"
#include "ui/toolkit.h"

namespace kestrova::testing {

inline const char* Name(Window w) {
    switch (w) {
    case Window::Main: return "Main";
    case Window::Latency: return "Latency";
    case Window::Comparison: return "Comparison";
    }
    return "?";
}
inline const char* Name(MenuItem item) {
    switch (item) {
    case MenuItem::Lock: return "Lock";
    case MenuItem::Test: return "Test";
    case MenuItem::About: return "About";
    case MenuItem::Compare: return "Compare";
    case MenuItem::LockRow: return "LockRow";
    case MenuItem::CopyAll: return "CopyAll";
    }
    return "?";
}

// Records every event as one line ("created Main", "tick", ...) and runs an
// optional hook for each.
class RecordingSink final : public EventSink {
public:
    std::vector<std::string> events;
    std::function<void(Window)> onCreated;
    std::function<void()> onRightClick;
    std::function<void(MenuItem)> onChosen;
    std::function<void()> onTick;

    void OnControlsCreated(Window w) override { events.push_back(std::string("controls ") + Name(w)); }
    void OnWindowCreated(Window w) override {
        events.push_back(std::string("created ") + Name(w));
        if (onCreated) onCreated(w);
    }
    void OnWindowDestroyed(Window w) override {
        events.push_back(std::string("destroyed ") + Name(w));
    }
    void OnListRightClick(List l) override {
        events.push_back(l == List::Region ? "right-click" : "comparison right-click");
        if (onRightClick) onRightClick();
    }
    void OnMenuItemChosen(MenuItem item) override {
        events.push_back(std::string("chosen ") + Name(item));
        if (onChosen) onChosen(item);
    }
    void OnTimerTick(Timer t) override {
        events.push_back(t == Timer::Probe ? "tick" : "round tick");
        if (onTick) onTick();
    }
    void OnListCopyKey(List) override { events.push_back("copy key"); }

    int Count(const std::string& event) const {
        int n = 0;
        for (const std::string& e : events) n += e == event;
        return n;
    }
};

// Runs the action once the current (possibly nested) event loop has taken
// up events again.
inline void Soon(std::function<void()> action, int ms = 0) { QTimer::singleShot(ms, qApp, std::move(action)); }

// Dispatches events until done() or the time is up; returns done().
inline bool PumpUntil(const std::function<bool()>& done, int ms = 5000) { return QTest::qWaitFor(done, ms); }

}  // namespace kestrova::testing
