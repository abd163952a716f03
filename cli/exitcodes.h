// SPDX-License-Identifier: MIT
// The exit codes of glossmith-cli, for every command, in one place.
#pragma once

namespace glossmith {

inline constexpr int kExitDone = 0;        // done; check: nothing found
inline constexpr int kExitError = 1;       // the command ended with an error
inline constexpr int kExitFound = 1;       // check: something found
inline constexpr int kExitUsage = 2;       // bad usage; check: also a file it cannot read
inline constexpr int kExitIncomplete = 3;  // done, but a data file could not be read completely or replaced,
                                           // or a folder below ROOT could not be listed, or a
                                           // command that writes two files replaced only one

// Not an exit code: what a command's function returns when the command's
// result says it stopped (a stream closed); main says so and exits with
// kExitError.
inline constexpr int kCommandStopped = -1;

}  // namespace glossmith
