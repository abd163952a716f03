// SPDX-License-Identifier: MIT
// The merge: the translations of an older exchange file carried into a fresh
// export, item by item through their texts.
#pragma once

#include <string>

#include "batch/command_frame.h"
#include "support/report.h"

namespace glossmith {

// Where the merge writes when it is not told.
inline constexpr const char* kTranslatedFileName = "translated.xml";

struct TMergeOptions {
    // A PO file to write with a fuzzy entry for each item left untranslated
    // whose text is like a translated one of the older file (msgmerge's
    // likeness, at least 0.8); none when empty.
    std::string suggestions;
    // An item of the older file without a translation clears the
    // translation of a fresh item of its text, rather than leaving it as it
    // is (reported either way).
    bool clearUntranslated = false;
    // How the messages name that choice where the user sees it; empty:
    // offered nowhere.
    std::string clearWords = "--clear-untranslated";
    // Also log every item left untranslated because its text changed, one
    // line each, after the warning that counts them (the window's log).
    bool listChanged = false;
};
// The merge streams firstFile to outputFile, each item given the translation
// of the first item of secondFile with the same text (or, where an XML tool
// rewrote the line ends or indentation of one of them, the same text but for
// those: warned about); an item that had a translation of its own in
// secondFile, other than the first of its text, takes that one. An older
// item without a translation never clears a fresh item's translation
// (unless options.clearUntranslated). Logs how many items got a
// translation; warns of the fresh items whose translation was replaced by a
// different one, of those whose blank in secondFile left theirs, of those
// left untranslated whose text differs from the one their identity had
// translated in secondFile, and of the translations of secondFile whose
// text no item has.
// Where a stop was asked for, nothing is written and the result says so.
struct TMergeResult {
    bool stopped = false;
};
TMergeResult MergeCommand(TCommandState& state, TReporter& reporter, const std::string& firstFile,
                          const std::string& secondFile, const std::string& outputFile,
                          const TMergeOptions& options = {});

}  // namespace glossmith
