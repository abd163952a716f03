// SPDX-License-Identifier: MIT
// What the window's two bars show while a command runs: the upper bar the
// current data file or phase, the lower bar the whole command, each of its
// phases a share of one bar, never moving back.
#pragma once

#include <initializer_list>
#include <vector>

#include "batch/command_table.h"
#include "support/report.h"

namespace glossmith {

class TCommandProgress {
public:
    // A phase of the command and its share of the lower bar, as its row in
    // batch/command_table.h gives them.
    using TShare = TPhaseShare;

    // The phases of a command, in the order they run, for the lower bar; a
    // command without (or before its first phase) shows its file progress.
    void Start(const std::vector<TShare>& plan);
    // The command ended: both bars empty.
    void End();
    // The core announced a phase: the next phase of that kind in the plan.
    void BeginPhase(TPhase phase);
    bool InPhase(TPhase phase) const { return FCurrent >= 0 && FPlan[FCurrent].phase == phase; }

    // The core's bars, as the core sets them.
    void SetMax(TProgress bar, long long max);
    void SetPosition(TProgress bar, long long position);
    void Step(TProgress bar);

    // What to show: a value out of a maximum.
    struct TShown {
        long long position = 0, max = 0;
    };
    TShown Upper() const;
    // Out of kLowerMax; never less than it was last time during a command.
    long long Lower();
    static constexpr long long kLowerMax = 1000;

private:
    struct TBar {
        long long max = 0;
        long long position = 0;
        double Fraction() const { return max > 0 ? static_cast<double>(position) / static_cast<double>(max) : 0.0; }
    };
    TBar& Bar(TProgress bar) { return bar == TProgress::Item ? FItem : FFile; }
    // How far the current phase is, 0 to 1.
    double PhaseFraction() const;

    TBar FItem, FFile;
    std::vector<TShare> FPlan;
    int FCurrent = -1;  // in FPlan
    long long FLower = 0;
};

}  // namespace glossmith
