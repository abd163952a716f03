// SPDX-License-Identifier: MIT
#include "batch/command_frame.h"

#include "support/guard.h"

namespace glossmith {

void RunCommandFrame(TCommandState& state, TReporter& reporter, bool withTranCollection,
                     const std::function<void()>& work)
{
    reporter.SetBusy(true);
    TGuard restore([&] {
        state.myCollection.reset();
        state.myCollectionTran.reset();
        reporter.SetBusy(false);
    });
    state.myCollection.reset();
    state.myCollectionTran.reset();
    state.myCollection = std::make_unique<TMyItems>();
    if (withTranCollection)
        state.myCollectionTran = std::make_unique<TMyItems>();
    work();
}

}  // namespace glossmith
