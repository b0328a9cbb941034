// Host names looked up on a worker thread and answered through the queue,
// over the real socket layer and over one whose look-ups wait for the test.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "latency/host_resolver.h"
#include "tests/latency/forwarding_layer.h"
#include "tests/latency/poll_watch.h"

namespace kestrova {
namespace {

using testing::Gated;
using testing::GatedLayer;
using testing::PollWatch;
using Clock = std::chrono::steady_clock;

struct Answer {
    bool ok;
    std::uint32_t address;
    std::thread::id thread;
};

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
    resolver.Start("localhost", Note());
    ASSERT_TRUE(layer.WaitStarted(1));
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(500)) << "Start does not wait for the answer";
    loop.Pump(200);
    EXPECT_TRUE(answers.empty()) << "no answer while the look-up runs";
    layer.Open();
    ASSERT_TRUE(loop.Pump(5000, [&] { return !answers.empty(); }));
    EXPECT_TRUE(answers[0].ok);
    EXPECT_EQ(answers[0].address, 0x7F000001u);
}

TEST_F(ResolverTest, DestroyedWhileALookUpRunsItNeitherWaitsNorAnswersLater) {
    GatedLayer& layer = Gated();
    auto resolver = std::make_unique<HostResolver>(layer, loop);
    resolver->Start("localhost", Note());
    ASSERT_TRUE(layer.WaitStarted(1));
    const auto before = Clock::now();
    resolver.reset();
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(200));
    layer.Open();
    loop.Pump(300);
    EXPECT_TRUE(answers.empty());

    // An answer already queued when the resolver goes is dropped too.
    layer.Shut();
    resolver = std::make_unique<HostResolver>(layer, loop);
    resolver->Start("localhost", Note());
    ASSERT_TRUE(layer.WaitStarted(1));
    layer.Open();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // posted, not yet run
    resolver.reset();
    loop.Pump(300);
    EXPECT_TRUE(answers.empty());
}

}  // namespace
}  // namespace kestrova
