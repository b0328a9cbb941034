// Host names looked up on a worker thread and answered through the queue,
// over the real socket layer and over one whose look-ups wait for the test.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "latency/host_resolver.h"
#include "tests/latency/poll_watch.h"

namespace kestrova {
namespace {

using testing::PollWatch;
using Clock = std::chrono::steady_clock;

struct Answer {
    bool ok;
    std::uint32_t address;
    std::thread::id thread;
};

// The real layer, but every look-up waits until the test opens the gate and
// then finds 192.0.2.7. It lives as long as the process: a look-up may still
// be running when a test ends.
struct GatedLayer : SocketApi {
    std::unique_ptr<SocketApi> real = MakeSocketApi();
    std::mutex lock;
    std::condition_variable changed;
    bool open = false;
    int started = 0;

    void Close() {
        std::lock_guard<std::mutex> hold(lock);
        open = false;
        started = 0;
    }
    void Open() {
        std::lock_guard<std::mutex> hold(lock);
        open = true;
        changed.notify_all();
    }
    bool WaitStarted(int n) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(5), [&] { return started >= n; });
    }

    bool Startup() override { return real->Startup(); }
    void Cleanup() override { real->Cleanup(); }
    SocketHandle OpenBound(std::uint16_t p) override { return real->OpenBound(p); }
    void Close(SocketHandle s) override { real->Close(s); }
    bool ParseDotted(const std::string& t, std::uint32_t* a) override { return real->ParseDotted(t, a); }
    bool LookUp(const std::string&, std::uint32_t* a) override {
        std::unique_lock<std::mutex> hold(lock);
        ++started;
        changed.notify_all();
        changed.wait(hold, [&] { return open; });
        *a = 0xC0000207;
        return true;
    }
    bool SetBroadcast(SocketHandle s, bool on) override { return real->SetBroadcast(s, on); }
    long SendTo(SocketHandle s, std::uint32_t a, std::uint16_t p, const std::uint8_t* d, std::size_t n) override {
        return real->SendTo(s, a, p, d, n);
    }
    long PendingBytes(SocketHandle s) override { return real->PendingBytes(s); }
    long ReceiveOne(SocketHandle s, std::uint8_t* b, std::size_t c, Datagram* i) override {
        return real->ReceiveOne(s, b, c, i);
    }
    std::int64_t NowNs() override { return real->NowNs(); }
};

GatedLayer& Gated() {
    static GatedLayer* layer = new GatedLayer;  // never destroyed: see above
    layer->Close();
    return *layer;
}

struct ResolverTest : ::testing::Test {
    PollWatch loop;
    std::unique_ptr<SocketApi> api = MakeSocketApi();
    std::vector<Answer> answers;
    HostResolver::Done Note() {
        return [this](bool ok, std::uint32_t address) { answers.push_back({ok, address, std::this_thread::get_id()}); };
    }
};

TEST_F(ResolverTest, ADottedAddressAnswersInsideStart) {
    HostResolver resolver(*api, loop);
    resolver.Start("192.0.2.2", Note());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_TRUE(answers[0].ok);
    EXPECT_EQ(answers[0].address, 0xC0000202u);
}

TEST_F(ResolverTest, NamesAnswerLaterOnTheThreadThatRunsTheQueue) {
    HostResolver resolver(*api, loop);
    resolver.Start("localhost", Note());
    resolver.Start("no-such-host.invalid", Note());
    resolver.Start("", Note());
    EXPECT_TRUE(answers.empty()) << "never inside Start";
    ASSERT_TRUE(loop.Pump(10000, [&] { return answers.size() == 3; }));
    for (const Answer& a : answers) EXPECT_EQ(a.thread, std::this_thread::get_id());
    int found = 0;
    for (const Answer& a : answers) {
        if (a.ok) {
            ++found;
            EXPECT_EQ(a.address, 0x7F000001u);
        } else {
            EXPECT_EQ(a.address, 0u);
        }
    }
    EXPECT_EQ(found, 1) << "localhost alone resolves";
}

TEST_F(ResolverTest, ALookUpStillRunningHoldsNothingUp) {
    GatedLayer& layer = Gated();
    HostResolver resolver(layer, loop);
    const auto before = Clock::now();
    resolver.Start("beacon.example", Note());
    ASSERT_TRUE(layer.WaitStarted(1));
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(500)) << "Start does not wait for the answer";
    loop.Pump(200);
    EXPECT_TRUE(answers.empty()) << "no answer while the look-up runs";
    layer.Open();
    ASSERT_TRUE(loop.Pump(5000, [&] { return !answers.empty(); }));
    EXPECT_TRUE(answers[0].ok);
    EXPECT_EQ(answers[0].address, 0xC0000207u);
}

TEST_F(ResolverTest, DestroyedWhileALookUpRunsItNeitherWaitsNorAnswersLater) {
    GatedLayer& layer = Gated();
    auto resolver = std::make_unique<HostResolver>(layer, loop);
    resolver->Start("beacon.example", Note());
    ASSERT_TRUE(layer.WaitStarted(1));
    const auto before = Clock::now();
    resolver.reset();
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(200));
    layer.Open();
    loop.Pump(300);
    EXPECT_TRUE(answers.empty());

    // An answer already queued when the resolver goes is dropped too.
    layer.Close();
    resolver = std::make_unique<HostResolver>(layer, loop);
    resolver->Start("beacon.example", Note());
    ASSERT_TRUE(layer.WaitStarted(1));
    layer.Open();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // posted, not yet run
    resolver.reset();
    loop.Pump(300);
    EXPECT_TRUE(answers.empty());
}

}  // namespace
}  // namespace kestrova
