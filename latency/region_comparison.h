// The comparison of all regions: ten rounds of probes, one to every region
// whose beacon address is known, answers matched to their region by the
// sender's address and port, and per region the figures a player compares
// (median, lowest, highest, jitter, loss).
//
// A pure state machine fed with events: "region i resolved to address a",
// "probe sent to region i at time t", "datagram from a:port at time t". It
// opens no socket, starts no thread and reads no clock; the caller stamps
// every event with its own clock, in nanoseconds (any origin: only
// differences are used, taken modulo 2^64, so a clock that wraps still gives
// the right delay). Texts are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kestrova {

inline constexpr int kComparisonRounds = 10;
inline constexpr int kComparisonPort = 3075;                       // local and remote
inline constexpr std::int64_t kAnswerWindowNs = 1'000'000'000;     // an answer counts within this of its probe
inline constexpr int kComparisonColumns = 7;                       // the figure columns, without the bar

// The bar drawn for a row: its length as a share of the largest median
// shown, in thousandths (0..1000), and its colour band. length -1: no bar.
enum class BarBand { Good, Fair, Poor };  // green under 60 ms, amber under 120 ms, red above
struct RowBar {
    int permille = -1;
    BarBand band = BarBand::Good;
};

class RegionComparison {
public:
    struct Region {
        std::string code;
        std::string location;
    };
    enum class Lookup { Pending, Resolved, Failed };

    // The regions in catalogue order; their indices name them from now on.
    explicit RegionComparison(std::vector<Region> regions);

    std::size_t Size() const { return regions_.size(); }
    const Region& RegionAt(std::size_t i) const { return regions_[i].region; }

    // --- look-ups -------------------------------------------------------

    void Resolved(std::size_t region, std::uint32_t address);
    void Unresolved(std::size_t region);
    Lookup LookupOf(std::size_t region) const { return regions_[region].lookup; }
    std::uint32_t AddressOf(std::size_t region) const { return regions_[region].address; }
    // True once every look-up has failed: there is nothing to probe.
    bool NothingResolves() const;

    // --- the rounds -----------------------------------------------------

    // A round begins: the status counts it. Regions still resolving are
    // simply not probed in it.
    void BeginRound() { if (rounds_ < kComparisonRounds) ++rounds_; }
    int Rounds() const { return rounds_; }
    // The probe to this region left at sentNs; it replaces the previous one
    // as the probe an answer can match. Ignored for a region not resolved.
    void ProbeSent(std::size_t region, std::int64_t sentNs);
    // A datagram arrived from address:port at receivedNs. It answers every
    // region at that address (port kComparisonPort) whose latest probe has no
    // answer yet and was sent at most kAnswerWindowNs before. Returns how
    // many regions it answered; 0 for a stranger, a duplicate or a late one.
    int Arrival(std::uint32_t address, std::uint16_t port, std::int64_t receivedNs);
    // The test has ended: no further answer counts, the status is final,
    // and a look-up that has still not answered counts as failed.
    void Finish();
    bool Finished() const { return finished_; }
    // The local port 3075 was taken and the system chose another one.
    void SetOnSystemPort(bool on) { onSystemPort_ = on; }

    // --- figures --------------------------------------------------------

    struct Figures {
        int probes = 0;            // probes sent
        int answers = 0;           // probes answered
        bool anyAnswer = false;    // the figures below are meaningful
        std::int64_t medianMs = 0; // whole milliseconds, rounded to nearest
        std::int64_t lowestMs = 0;
        std::int64_t highestMs = 0;
        bool hasJitter = false;    // at least two answers
        double jitterMs = 0;       // mean |difference| of consecutive answers
        int lossPercent = 0;       // of the probes sent, rounded to nearest
    };
    Figures FiguresOf(std::size_t region) const;

    // Regions in the order shown: by median, lower first; equal medians by
    // loss, then catalogue order; regions without an answer last, in
    // catalogue order, those whose name did not resolve at the very end.
    std::vector<std::size_t> Order() const;
    // The region shown first when it has an answer; -1 otherwise.
    int Best() const;

    // The seven cells of a row as shown: code, location, median, lowest,
    // highest, jitter (one decimal), loss ("0%".."100%"). "-" where there is
    // no figure; "无法解析" in the median cell of a region that did not resolve.
    std::vector<std::string> Cells(std::size_t region) const;
    RowBar BarOf(std::size_t region) const;
    // "正在测试: 第 N/10 轮" while probing, the final line once finished.
    std::string Status() const;
    // The whole table as text: the header line, one line per row in the
    // order shown, an empty line, the status line; every line ends in CR LF.
    std::string CopyText() const;

    static const char* const kHeaders[kComparisonColumns];

private:
    struct Probe {
        std::int64_t sentNs = 0;
        bool answered = false;
    };
    struct State {
        Region region;
        Lookup lookup = Lookup::Pending;
        std::uint32_t address = 0;
        bool hasProbe = false;
        Probe latest;
        int probes = 0;
        std::vector<std::int64_t> delaysNs;  // in order of arrival, at most one per probe
    };

    std::vector<State> regions_;
    int rounds_ = 0;
    bool finished_ = false;
    bool onSystemPort_ = false;
};


}  // namespace kestrova
