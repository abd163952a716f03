// SPDX-License-Identifier: MIT
// A clean-up that runs when its scope ends, by return or by exception.
#pragma once

#include <utility>

namespace glossmith {

// Runs a clean-up when the scope ends, whether by return or by exception.
template <typename F>
class TGuard {
public:
    explicit TGuard(F f) : FCleanUp(std::move(f)) {}
    ~TGuard() { FCleanUp(); }
    TGuard(const TGuard&) = delete;
    TGuard& operator=(const TGuard&) = delete;

private:
    F FCleanUp;
};

}  // namespace glossmith
