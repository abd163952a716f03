// SPDX-License-Identifier: MIT
// What the tools say when they are done and what they check before they
// start, worded once for the command line and the window.
#pragma once

#include <string>
#include <vector>

#include "batch/convert.h"

namespace glossmith {

// The closing lines of a conversion of in into out: what was matched,
// left out or not taken, then "Wrote N items to 'out' (FORMAT)."
// warningsAt says where the warnings went ("standard error", "the log").
std::vector<std::string> ConvertSummaryLines(const TConvertResult& result, const std::string& in,
                                             const std::string& out, const TConvertOptions& options,
                                             const std::string& warningsAt);

// Before any work: the folder that the file at path is to be written in
// must take a new file. Throws TFileError naming the folder otherwise.
void CheckCanWriteIn(const std::string& path);

}  // namespace glossmith
