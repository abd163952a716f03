// SPDX-License-Identifier: MIT
// The frame every command runs in: the busy state and the collections the
// front end holds meanwhile.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "data/items.h"
#include "support/report.h"

namespace glossmith {

// The log line between a command's per-file lines and its closing message.
inline const std::string kRule(47, '-');

// The collections a front end holds while a command runs; absent otherwise.
struct TCommandState {
    std::unique_ptr<TMyItems> myCollection;
    std::unique_ptr<TMyItems> myCollectionTran;
};

// The command frame: busy state on, fresh collections (the second only when
// asked), the work, then, whatever happens, collections released and the busy
// state off. Errors of the work are passed on.
void RunCommandFrame(TCommandState& state, TReporter& reporter, bool withTranCollection,
                     const std::function<void()>& work);

}  // namespace glossmith
