// SPDX-License-Identifier: MIT
#include "ui/progress.h"

#include <algorithm>
#include <cmath>

namespace glossmith {

void TCommandProgress::Start(const std::vector<TShare>& plan)
{
    FPlan.assign(plan.begin(), plan.end());
    FCurrent = -1;
    FLower = 0;
}

void TCommandProgress::End()
{
    FPlan.clear();
    FCurrent = -1;
    FLower = 0;
    FItem = TBar{};
    FFile = TBar{};
}

void TCommandProgress::BeginPhase(TPhase phase)
{
    // Only entries after the current one are searched, so a kind planned twice is taken in turn.
    // Entries passed over count as finished in Lower; a phase not found ahead changes nothing.
    for (int i = FCurrent + 1; i < static_cast<int>(FPlan.size()); ++i)
        if (FPlan[i].phase == phase) {
            FCurrent = i;
            // The bars of the phase before say nothing about this one.
            FItem = TBar{};
            FFile = TBar{};
            return;
        }
}

void TCommandProgress::SetMax(TProgress bar, long long max)
{
    TBar& b = Bar(bar);
    b.max = max;
    b.position = std::min(b.position, max);
}

void TCommandProgress::SetPosition(TProgress bar, long long position)
{
    TBar& b = Bar(bar);
    // std::clamp needs an upper bound no lower than 0, hence the inner max.
    b.position = std::clamp(position, 0LL, std::max(b.max, 0LL));
}

void TCommandProgress::Step(TProgress bar)
{
    TBar& b = Bar(bar);
    if (b.position < b.max)
        ++b.position;
}

TCommandProgress::TShown TCommandProgress::Upper() const
{
    // The renames have no entries: the phase itself is the current work.
    const TBar& b = InPhase(TPhase::ReplaceDataFiles) ? FFile : FItem;
    return {b.position, b.max};
}

double TCommandProgress::PhaseFraction() const
{
    switch (FPlan[FCurrent].phase) {
    case TPhase::ReadDataFiles:
    case TPhase::RebuildDataFiles:
        // Files done, and the share of the current one's entries.
        if (FFile.max <= 0)
            return 0.0;
        // With 3 of 10 files done and the current one halfway, 3.5 / 10 gives 0.35. Once all files
        // are done the entries no longer count, or the result would pass 1.
        return (static_cast<double>(FFile.position) + (FFile.position < FFile.max ? std::min(FItem.Fraction(), 1.0) : 0.0)) /
               static_cast<double>(FFile.max);
    case TPhase::ReplaceDataFiles:
        return FFile.Fraction();
    case TPhase::LoadExchange:
    case TPhase::WriteExchange:
    case TPhase::Merge:
        return FItem.Fraction();
    }
    return 0.0;
}

long long TCommandProgress::Lower()
{
    double done = 0.0;
    if (FCurrent < 0) {
        done = FPlan.empty() ? FFile.Fraction() : 0.0;
        if (FPlan.empty()) {
            // No command, or one without phases: the file progress as it is.
            FLower = static_cast<long long>(std::floor(std::clamp(done, 0.0, 1.0) * kLowerMax));
            return FLower;
        }
    } else {
        int total = 0, before = 0;
        for (int i = 0; i < static_cast<int>(FPlan.size()); ++i) {
            total += FPlan[i].weight;
            if (i < FCurrent)
                before += FPlan[i].weight;
        }
        // Weights 1 and 3 with the second phase half done give (1 + 1.5) / 4 = 0.625, shown as
        // 625.
        done = (before + FPlan[FCurrent].weight * std::clamp(PhaseFraction(), 0.0, 1.0)) / std::max(total, 1);
    }
    FLower = std::max(FLower, static_cast<long long>(std::floor(std::clamp(done, 0.0, 1.0) * kLowerMax)));
    return FLower;
}

}  // namespace glossmith
