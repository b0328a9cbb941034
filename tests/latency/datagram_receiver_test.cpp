// The receiver of each platform on real loopback sockets: every datagram
// handed to the loop's thread with its sender and its arrival time (not the
// time it was handled), nothing after the receiver is gone, and the socket
// closed with it. Built for Linux (the kernel's stamp, read when the watch
// says a datagram waits) and for Windows, run under Wine (a receive thread
// that stamps as recvfrom returns and posts through the queue).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "latency/datagram_receiver.h"
#include "latency/udp_endpoint.h"

#ifndef _WIN32
#include "tests/latency/poll_watch.h"
#endif

namespace kestrova {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t kLoopback = 0x7F000001;
constexpr std::uint16_t kReceiverPort = 19750;
constexpr std::uint16_t kPeerPort = 19751;

#ifdef _WIN32
// The loop of the test's thread: runs what the receive thread posts. The
// Windows receiver watches nothing; a watch asked for is counted.
class Loop final : public TaskQueue, public SocketWatch {
public:
    void Post(std::function<void()> task) override {
        std::lock_guard<std::mutex> hold(lock_);
        tasks_.push_back(std::move(task));
        ++posts;
        changed_.notify_all();
    }
    void Watch(SocketHandle, std::function<void()>) override { ++watches; }
    void Unwatch(SocketHandle) override {}
    bool Pump(int ms, const std::function<bool()>& done = nullptr) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (done && done()) return true;
            std::deque<std::function<void()>> ready;
            {
                std::unique_lock<std::mutex> hold(lock_);
                if (!changed_.wait_until(hold, deadline, [&] { return !tasks_.empty(); })) return done ? done() : true;
                ready.swap(tasks_);
            }
            for (auto& task : ready) task();
        }
    }
    int watches = 0;
    int posts = 0;  // under lock_

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
};
#else
using Loop = testing::PollWatch;
#endif

struct Heard {
    std::string bytes;
    Datagram info;
    std::thread::id thread;
};

struct ReceiverTest : ::testing::Test {
    Loop loop;
    std::unique_ptr<SocketApi> api = MakeSocketApi();
    SocketHandle peer = kNoSocket;
    std::vector<Heard> heard;

    void SetUp() override {
        ASSERT_TRUE(api->Startup());
        peer = api->OpenBound(kPeerPort);
        ASSERT_NE(peer, kNoSocket);
    }
    void TearDown() override {
        api->Close(peer);
        api->Cleanup();
    }
    DatagramReceiver::Handler Note() {
        return [this](const std::uint8_t* data, std::size_t size, const Datagram& info) {
            heard.push_back({std::string(reinterpret_cast<const char*>(data), size), info, std::this_thread::get_id()});
        };
    }
    std::unique_ptr<DatagramReceiver> Start(std::uint16_t port = kReceiverPort) {
        const SocketHandle s = api->OpenBound(port);
        EXPECT_NE(s, kNoSocket);
        return s == kNoSocket ? nullptr : StartDatagramReceiver(*api, s, loop, loop, Note());
    }
    void Send(const std::string& bytes, std::uint16_t to = kReceiverPort) {
        ASSERT_EQ(api->SendTo(peer, kLoopback, to, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                  static_cast<long>(bytes.size()));
    }
    bool PumpUntilHeard(std::size_t n, int ms = 3000) {
        return loop.Pump(ms, [&] { return heard.size() >= n; });
    }
};

TEST_F(ReceiverTest, EveryDatagramComesToTheLoopsThreadWithItsSenderAndArrival) {
    auto receiver = Start();
    ASSERT_TRUE(receiver);
    const std::int64_t before = api->NowNs();
    Send("x");
    Send("");  // zero bytes: nothing
    Send(std::string(1400, 'y'));
    Send("zz");
    EXPECT_TRUE(heard.empty()) << "never inside a call of the test's";
    ASSERT_TRUE(PumpUntilHeard(3));
    loop.Pump(200);
    const std::int64_t after = api->NowNs();
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(heard[0].bytes, "x");
    EXPECT_EQ(heard[1].bytes, std::string(1400, 'y'));
    EXPECT_EQ(heard[2].bytes, "zz");
    for (const Heard& h : heard) {
        EXPECT_EQ(h.info.address, kLoopback);
        EXPECT_EQ(h.info.port, kPeerPort);
        EXPECT_GE(h.info.timeNs, before);
        EXPECT_LE(h.info.timeNs, after);
        EXPECT_EQ(h.thread, std::this_thread::get_id());
    }
#ifdef _WIN32
    EXPECT_EQ(loop.watches, 0) << "the receive thread needs no watch";
#endif
}

TEST_F(ReceiverTest, TheArrivalIsStampedWhenItArrivesNotWhenTheLoopGetsToIt) {
    auto receiver = Start();
    ASSERT_TRUE(receiver);
    // Linux turns its receive stamps on a moment after the first socket on the
    // machine asks for them (deferred work); a datagram before that is
    // stamped as it is read. The program's first probe leaves a second after
    // its socket opens.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::int64_t sentAt = api->NowNs();
    Send("late");
    // The loop is busy elsewhere for a while.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    ASSERT_TRUE(PumpUntilHeard(1));
    const std::int64_t handledAt = api->NowNs();
    EXPECT_GE(heard[0].info.timeNs, sentAt);
    EXPECT_LT(heard[0].info.timeNs - sentAt, 50'000'000) << "stamped on arrival";
    EXPECT_GE(handledAt - heard[0].info.timeNs, 100'000'000) << "not when it was handled";
}

#ifdef _WIN32
// Each post wakes the window's thread: datagrams that come close together
// are handed over together, in order, each with its own stamp, and those
// waiting are handed over at once when the owner asks (before a test
// decides on what has come).
TEST_F(ReceiverTest, DatagramsCloseTogetherAreHandedOverTogetherInOrderAndAtOnceWhenAsked) {
    auto receiver = Start();
    ASSERT_TRUE(receiver);
    Send("first");
    ASSERT_TRUE(PumpUntilHeard(1)) << "handed over by the end of its hold";
    for (const char* bytes : {"a", "b", "c"}) Send(bytes);
    // The loop is not run: what the receive thread has read waits for it,
    // and DeliverWaiting hands it over here.
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (heard.size() < 4 && Clock::now() < deadline) {
        receiver->DeliverWaiting();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[1].bytes + heard[2].bytes + heard[3].bytes, "abc");
    EXPECT_LE(heard[1].info.timeNs, heard[2].info.timeNs);
    EXPECT_LE(heard[2].info.timeNs, heard[3].info.timeNs);
    // A hand-over posted meanwhile finds nothing more: none comes twice.
    loop.Pump(300);
    EXPECT_EQ(heard.size(), 4u);

    // Thirteen answers of a round, come within a few milliseconds: one post
    // at the end of the hold (two if the machine is slow), where each had
    // one of its own.
    heard.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto answer = [](int i) { return std::string(1, static_cast<char>('A' + i)); };
    const int postsBefore = loop.posts;
    for (int i = 0; i < 13; ++i) Send(answer(i));
    ASSERT_TRUE(PumpUntilHeard(13));
    loop.Pump(200);
    ASSERT_EQ(heard.size(), 13u);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(heard[static_cast<std::size_t>(i)].bytes, answer(i));
    EXPECT_LE(loop.posts - postsBefore, 2);
}
#endif

TEST_F(ReceiverTest, NothingComesAfterTheReceiverIsGoneAndItsSocketGoesWithIt) {
    auto receiver = Start();
    ASSERT_TRUE(receiver);
    Send("waiting");
    // Received (and on Windows already posted) but not yet handled.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto before = Clock::now();
    receiver.reset();
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(1000)) << "the receive thread ends with the socket";
    loop.Pump(300);
    EXPECT_TRUE(heard.empty());
    const SocketHandle again = api->OpenBound(kReceiverPort);
    EXPECT_NE(again, kNoSocket) << "the port is free again";
    if (again != kNoSocket) api->Close(again);
}

TEST_F(ReceiverTest, TheHandlerMayEndItsOwnReceiver) {
    std::unique_ptr<DatagramReceiver> receiver;
    int calls = 0;
    const SocketHandle s = api->OpenBound(kReceiverPort);
    ASSERT_NE(s, kNoSocket);
    receiver = StartDatagramReceiver(*api, s, loop, loop, [&](const std::uint8_t*, std::size_t, const Datagram&) {
        ++calls;
        receiver.reset();
    });
    Send("a");
    Send("b");
    loop.Pump(500, [&] { return calls > 0; });
    loop.Pump(300);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(receiver);
}

// The endpoint over the receiver, on a port that is taken: it falls back to
// one the system chooses, and datagrams sent there come in.
TEST_F(ReceiverTest, AnEndpointOnATakenPortStillHearsItsAnswers) {
    const SocketHandle holder = api->OpenBound(kReceiverPort);
    ASSERT_NE(holder, kNoSocket);
    UdpEndpoint endpoint(*api, loop, loop, Note());
    const int port = endpoint.TakePort(kReceiverPort);
    EXPECT_GT(port, 0);
    EXPECT_NE(port, kReceiverPort);
    Send("answer", static_cast<std::uint16_t>(port));
    ASSERT_TRUE(PumpUntilHeard(1));
    EXPECT_EQ(heard[0].bytes, "answer");
    EXPECT_EQ(heard[0].info.port, kPeerPort);
    api->Close(holder);
}

}  // namespace
}  // namespace kestrova
