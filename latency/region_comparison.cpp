#include "latency/region_comparison.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "latency/probe_timing.h"

namespace kestrova {

namespace {

constexpr const char* kNoFigure = "-";
constexpr const char* kUnresolved = "无法解析";
constexpr const char* kSystemPortNote = "(本机端口3075被占用,已改用系统分配的端口)";
constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::int64_t kFairFromMs = 60;
constexpr std::int64_t kPoorFromMs = 120;

// b - a, modulo 2^64: right across a wrap of the clock.
std::int64_t Elapsed(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a));
}

// Whole milliseconds as every delay of the program is shown: to the nearest,
// halves away from zero.
std::int64_t WholeMs(std::int64_t ns) { return RoundedDelayMs(0, ns); }

std::string JitterText(double ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", ms);
    return text;
}

}  // namespace

const char* const RegionComparison::kHeaders[kComparisonColumns] = {
    "区域代码", "地理位置", "中位延迟(ms)", "最低", "最高", "抖动", "丢包率",
};

RegionComparison::RegionComparison(std::vector<Region> regions) {
    regions_.reserve(regions.size());
    for (Region& r : regions) {
        State s;
        s.region = std::move(r);
        s.delaysNs.reserve(kComparisonRounds);
        regions_.push_back(std::move(s));
    }
}

void RegionComparison::Resolved(std::size_t region, std::uint32_t address) {
    if (region >= regions_.size()) return;
    regions_[region].lookup = Lookup::Resolved;
    regions_[region].address = address;
}

void RegionComparison::Unresolved(std::size_t region) {
    if (region >= regions_.size()) return;
    regions_[region].lookup = Lookup::Failed;
}

bool RegionComparison::NothingResolves() const {
    return std::all_of(regions_.begin(), regions_.end(),
                       [](const State& s) { return s.lookup == Lookup::Failed; });
}

void RegionComparison::Finish() {
    finished_ = true;
    for (State& s : regions_) {
        if (s.lookup == Lookup::Pending) s.lookup = Lookup::Failed;
    }
}

void RegionComparison::ProbeSent(std::size_t region, std::int64_t sentNs) {
    if (region >= regions_.size() || finished_) return;
    State& s = regions_[region];
    if (s.lookup != Lookup::Resolved || s.probes >= kComparisonRounds) return;
    s.hasProbe = true;
    s.latest = Probe{sentNs, false};
    ++s.probes;
}

int RegionComparison::Arrival(std::uint32_t address, std::uint16_t port, std::int64_t receivedNs) {
    if (finished_ || port != kComparisonPort) return 0;
    int answered = 0;
    for (State& s : regions_) {
        if (s.lookup != Lookup::Resolved || s.address != address) continue;
        if (!s.hasProbe || s.latest.answered) continue;
        const std::int64_t delay = Elapsed(s.latest.sentNs, receivedNs);
        if (delay < 0 || delay > kAnswerWindowNs) continue;
        s.latest.answered = true;
        s.delaysNs.push_back(delay);
        ++answered;
    }
    return answered;
}

RegionComparison::Figures RegionComparison::FiguresOf(std::size_t region) const {
    Figures f;
    if (region >= regions_.size()) return f;
    const State& s = regions_[region];
    f.probes = s.probes;
    f.answers = static_cast<int>(s.delaysNs.size());
    if (f.probes > 0) f.lossPercent = ((f.probes - f.answers) * 200 + f.probes) / (2 * f.probes);
    if (f.answers == 0) return f;

    f.anyAnswer = true;
    std::vector<std::int64_t> sorted = s.delaysNs;
    std::sort(sorted.begin(), sorted.end());
    const std::size_t n = sorted.size();
    // Both delays are at most a second, so the sum cannot overflow.
    const std::int64_t medianNs = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    f.medianMs = WholeMs(medianNs);
    f.lowestMs = WholeMs(sorted.front());
    f.highestMs = WholeMs(sorted.back());
    if (n >= 2) {
        std::int64_t sum = 0;
        for (std::size_t i = 1; i < n; ++i) {
            const std::int64_t d = s.delaysNs[i] - s.delaysNs[i - 1];
            sum += d < 0 ? -d : d;
        }
        f.hasJitter = true;
        f.jitterMs = static_cast<double>(sum) / static_cast<double>(n - 1) / static_cast<double>(kNsPerMs);
    }
    return f;
}

std::vector<std::size_t> RegionComparison::Order() const {
    std::vector<Figures> figures;
    figures.reserve(regions_.size());
    for (std::size_t i = 0; i < regions_.size(); ++i) figures.push_back(FiguresOf(i));
    std::vector<std::size_t> order(regions_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const Figures& fa = figures[a];
        const Figures& fb = figures[b];
        if (fa.anyAnswer != fb.anyAnswer) return fa.anyAnswer;
        if (!fa.anyAnswer) {
            // Names that do not resolve after those that merely stayed silent.
            const bool failedA = regions_[a].lookup == Lookup::Failed;
            const bool failedB = regions_[b].lookup == Lookup::Failed;
            return !failedA && failedB;
        }
        if (fa.medianMs != fb.medianMs) return fa.medianMs < fb.medianMs;
        return fa.lossPercent < fb.lossPercent;
    });
    return order;
}

int RegionComparison::Best() const {
    if (regions_.empty()) return -1;
    const std::size_t first = Order().front();
    return FiguresOf(first).anyAnswer ? static_cast<int>(first) : -1;
}

std::vector<std::string> RegionComparison::Cells(std::size_t region) const {
    std::vector<std::string> cells(kComparisonColumns, kNoFigure);
    if (region >= regions_.size()) return cells;
    const State& s = regions_[region];
    cells[0] = s.region.code;
    cells[1] = s.region.location;
    if (s.lookup == Lookup::Failed) {
        cells[2] = kUnresolved;
        return cells;
    }
    const Figures f = FiguresOf(region);
    if (f.anyAnswer) {
        cells[2] = std::to_string(f.medianMs);
        cells[3] = std::to_string(f.lowestMs);
        cells[4] = std::to_string(f.highestMs);
    }
    if (f.hasJitter) cells[5] = JitterText(f.jitterMs);
    if (f.probes > 0) cells[6] = std::to_string(f.lossPercent) + "%";
    return cells;
}

RowBar RegionComparison::BarOf(std::size_t region) const {
    RowBar bar;
    const Figures f = FiguresOf(region);
    if (!f.anyAnswer) return bar;
    std::int64_t largest = 0;
    for (std::size_t i = 0; i < regions_.size(); ++i) {
        const Figures other = FiguresOf(i);
        if (other.anyAnswer && other.medianMs > largest) largest = other.medianMs;
    }
    // A median of 0 ms beside others of 0 ms still shows as a sliver.
    bar.permille = largest > 0 ? static_cast<int>(f.medianMs * 1000 / largest) : 0;
    bar.band = f.medianMs < kFairFromMs ? BarBand::Good : f.medianMs < kPoorFromMs ? BarBand::Fair : BarBand::Poor;
    return bar;
}

std::string RegionComparison::Status() const {
    std::string status;
    if (!finished_) {
        status = "正在测试: 第 " + std::to_string(rounds_ < 1 ? 1 : rounds_) + "/" +
                 std::to_string(kComparisonRounds) + " 轮";
    } else if (NothingResolves()) {
        status = "测试结束.无法解析任何区域的服务器地址";
    } else if (int best = Best(); best >= 0) {
        const State& s = regions_[static_cast<std::size_t>(best)];
        status = "测试结束.最佳区域: " + s.region.location + "(" + s.region.code + "),中位延迟 " +
                 std::to_string(FiguresOf(static_cast<std::size_t>(best)).medianMs) + " ms";
    } else {
        status = "测试结束.没有收到任何回应";
    }
    if (onSystemPort_) status += kSystemPortNote;
    return status;
}

std::string RegionComparison::CopyText() const {
    std::string text;
    for (int c = 0; c < kComparisonColumns; ++c) {
        if (c > 0) text += '\t';
        text += kHeaders[c];
    }
    text += "\r\n";
    for (std::size_t i : Order()) {
        const std::vector<std::string> cells = Cells(i);
        for (int c = 0; c < kComparisonColumns; ++c) {
            if (c > 0) text += '\t';
            text += cells[static_cast<std::size_t>(c)];
        }
        text += "\r\n";
    }
    text += "\r\n";
    text += Status();
    text += "\r\n";
    return text;
}

}  // namespace kestrova
