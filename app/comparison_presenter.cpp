#include "app/comparison_presenter.h"

#include <optional>

#include "app/program.h"
#include "app/region_catalogue.h"
#include "latency/comparison_network.h"
#include "latency/qos_probe.h"
#include "latency/region_comparison.h"
#include "ui/layout.h"

namespace kestrova {

namespace {

constexpr const char* kLockCaptionPrefix = "锁定匹配区域为 : ";
// The "default" row has no beacon of its own.
constexpr const char* kNoBeaconHost = "127.0.0.1";
// What changes the figures (a look-up done, a round sent, an answer) is
// shown by one refresh of the table this long after the first change still
// waiting: the thirteen look-ups end within moments of each other, and so
// do a round's sends and, from beacons at similar distances, its answers;
// repainting the table after each of them costs more than the whole
// comparison otherwise does.
constexpr int kRefreshDelayMs = 40;

BarColour ColourOf(BarBand band) {
    switch (band) {
    case BarBand::Good: return BarColour::Good;
    case BarBand::Fair: return BarColour::Fair;
    case BarBand::Poor: return BarColour::Poor;
    }
    return BarColour::Poor;
}

}  // namespace

ComparisonPresenter::ComparisonPresenter(Program& p) : p_(p) {}

ComparisonPresenter::~ComparisonPresenter() { OnDestroyed(); }

void ComparisonPresenter::OnCreated(ComparisonView& view) {
    view_ = &view;
    roundTimer_ = p_.shell.NewTimer([this] { OnRoundTimerTick(); });
    roundTimer_->SetPeriod(layout::kRoundTimerPeriodMs);
    refreshTimer_ = p_.shell.NewTimer([this] { ShowFigures(); });
    if (p_.makeComparisonNetwork) network_ = p_.makeComparisonNetwork(p_);

    std::vector<RegionComparison::Region> regions;
    for (RegionEntry& entry : ParseRegionCatalogue()) {
        if (entry.probeHost.empty() || entry.probeHost == kNoBeaconHost) continue;
        regions.push_back({std::move(entry.code), std::move(entry.location)});
        hosts_.push_back(std::move(entry.probeHost));
    }
    comparison_ = std::make_unique<RegionComparison>(std::move(regions), NewProbeNonce());
    BarList& list = view.Figures();
    for (std::size_t i = 0; i < comparison_->Size(); ++i) list.AppendRow(comparison_->RegionAt(i).code);

    if (network_) {
        const ComparisonNetwork::Opened opened = network_->Open(
            [this](std::uint32_t address, std::uint16_t port, const std::uint8_t* data, std::size_t size,
                   std::int64_t receivedNs) { OnAnswer(address, port, data, size, receivedNs); });
        comparison_->SetOnSystemPort(opened == ComparisonNetwork::Opened::OnSystemPort);
        // Every look-up starts now; their answers come back one by one.
        for (std::size_t i = 0; i < hosts_.size(); ++i) {
            network_->LookUp(hosts_[i], [this, i](bool ok, std::uint32_t address) { OnLookUp(i, ok, address); });
        }
    } else {
        for (std::size_t i = 0; i < comparison_->Size(); ++i) comparison_->Unresolved(i);
    }
    if (comparison_->Finished()) {
        EndComparison();
        return;
    }
    ShowFigures();
}

void ComparisonPresenter::OnDestroyed() {
    // The network first: no answer or look-up comes after this.
    network_.reset();
    refreshTimer_.reset();
    roundTimer_.reset();
    comparison_.reset();
    view_ = nullptr;
}

void ComparisonPresenter::ShowFigures() {
    // The table is brought up to date now, with every answer received so far
    // (one waiting to be handed over as well): no refresh waits any more.
    if (network_) network_->DeliverWaiting();
    if (refreshTimer_) refreshTimer_->SetPeriod(0);
    // Every region's figures are worked out once for the whole refresh.
    const RegionComparison::Table table = comparison_->Snapshot();
    BarList& list = view_->Figures();
    const int selected = list.SelectedRow();
    std::optional<std::size_t> selectedRegion;
    if (selected >= 0 && static_cast<std::size_t>(selected) < rows_.size()) {
        selectedRegion = rows_[static_cast<std::size_t>(selected)];
    }
    rows_ = table.order;
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        const std::vector<std::string>& cells = table.cells[row];
        for (std::size_t column = 0; column < cells.size(); ++column) {
            list.SetCellText(static_cast<int>(row), static_cast<int>(column), cells[column]);
        }
        list.SetRowBar(static_cast<int>(row), table.bars[row].permille, ColourOf(table.bars[row].band));
        if (selectedRegion == rows_[row] && static_cast<int>(row) != selected) list.SelectRow(static_cast<int>(row));
    }
    view_->SetStatus(table.status);
}

void ComparisonPresenter::EndComparison() {
    roundTimer_->SetPeriod(0);
    comparison_->Finish();
    ShowFigures();
    // The best row, when a region is good enough to play on.
    if (comparison_->Best() >= 0) view_->Figures().SelectRow(0);
}

void ComparisonPresenter::OnLookUp(std::size_t region, bool ok, std::uint32_t address) {
    if (!comparison_ || comparison_->Finished()) return;
    if (ok) comparison_->Resolved(region, address);
    else comparison_->Unresolved(region);
    if (comparison_->Finished()) {
        EndComparison();
        return;
    }
    RefreshSoon();
}

void ComparisonPresenter::RefreshSoon() {
    if (refreshTimer_->Period() <= 0) refreshTimer_->SetPeriod(kRefreshDelayMs);
}

void ComparisonPresenter::OnRoundTimerTick() {
    if (!comparison_ || comparison_->Finished()) return;
    // Answers received before this tick and still on their way count in it.
    if (network_) network_->DeliverWaiting();
    RegionComparison& c = *comparison_;
    const std::vector<RegionComparison::Probe> probes = c.Tick();
    if (c.Finished()) {
        // One second after the last region's last round.
        EndComparison();
        return;
    }
    for (const RegionComparison::Probe& probe : probes) {
        std::int64_t sentNs = 0;
        if (network_ && network_->SendProbe(probe.address, probe.bytes, &sentNs)) {
            c.ProbeSent(probe.region, probe.round, sentNs);
        }
    }
    RefreshSoon();
}

void ComparisonPresenter::OnAnswer(std::uint32_t address, std::uint16_t port, const std::uint8_t* data,
                                   std::size_t size, std::int64_t receivedNs) {
    if (!comparison_) return;
    // Strangers, duplicates and answers to nothing of this comparison change
    // nothing and cost no repaint. An answer's own figures are fixed by its
    // stamp; only their showing waits for the changes close behind it.
    if (comparison_->Arrival(address, port, data, size, receivedNs)) RefreshSoon();
}

void ComparisonPresenter::OnRightClick() {
    BarList& list = view_->Figures();
    const int row = list.SelectedRow();
    // The region the menu names is the one locked, even when the rows move
    // (an answer, the end of the test) before the choice.
    menuCode_ = list.CellText(row, 0);
    menuLocation_ = list.CellText(row, 1);
    view_->SetLockRowCaption(kLockCaptionPrefix + menuLocation_);
    view_->PopUpMenu();
}

void ComparisonPresenter::OnLockRowChosen() {
    // A right-click below the rows leaves an empty code: the lock says so.
    RegionLock(p_, menuCode_, menuLocation_);
}

void ComparisonPresenter::OnCopyAllChosen() {
    if (comparison_) p_.shell.SetClipboardText(comparison_->CopyText());
}

}  // namespace kestrova
