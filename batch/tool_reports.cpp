// SPDX-License-Identifier: MIT
#include "batch/tool_reports.h"

#include <cerrno>
#include <filesystem>

#include "support/errors.h"
#include "support/fileio.h"
#include "support/platform.h"

namespace glossmith {

namespace {

std::string Plural(std::size_t n, const char* one, const char* many)
{
    // Zero takes the plural: "0 items", "1 item", "2 items".
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::vector<std::string> ConvertSummaryLines(const TConvertResult& r, const std::string& in, const std::string& out,
                                             const TConvertOptions& options, const std::string& warningsAt)
{
    std::vector<std::string> lines;
    if (!r.base.empty())
        lines.push_back("Matched " + Plural(r.matched, "entry", "entries") + " of '" + in + "' by identity with the items of '" +
                        r.base + "'; " + Plural(r.notInInput, "item", "items") + " not named there kept their translations.");
    if (r.fuzzy != 0)
        lines.push_back(Plural(r.fuzzy, "translation", "translations") + " marked fuzzy (not final) " +
                        (r.fuzzy == 1 ? "was" : "were") + " taken as needing review (see " + warningsAt + ").");
    if (r.moved != 0)
        lines.push_back(Plural(r.moved, "entry whose text is now at another item gave", "entries whose text is now at another item gave") +
                        " the translation to that item (see " + warningsAt + ").");
    if (r.rewritten != 0)
        lines.push_back(Plural(r.rewritten, "entry whose text differs from its item's only in its line ends or indentation took",
                               "entries whose text differs from their item's only in its line ends or indentation took") +
                        " the translation all the same (see " + warningsAt + ").");
    if (r.sourceChanged != 0) {
        if (options.takeChanged || r.tookChanged)
            lines.push_back(Plural(r.sourceChanged, "entry has", "entries have") +
                            " a text that differs from the exchange file's: " +
                            (r.sourceChanged == 1 ? "its translation was" : "their translations were") + " taken (see " +
                            warningsAt + ").");
        else
            lines.push_back(Plural(r.sourceChanged, "entry has", "entries have") +
                            " a text that no item free for it has now: " +
                            (r.sourceChanged == 1 ? "its translation was" : "their translations were") +
                            " not taken (see " + warningsAt + "; " + options.words.merge +
                            " carries translations over by their text" +
                            (options.words.takeChanged.empty() ? std::string()
                                                               : "; " + options.words.takeChanged + " takes them as they are") +
                            ").");
    }
    if (r.blank != 0) {
        if (options.clearUntranslated)
            lines.push_back(Plural(r.blank, "entry without a translation cleared its item's translation",
                                   "entries without a translation cleared their items' translations") +
                            " (see " + warningsAt + ").");
        else
            lines.push_back(Plural(r.blank, "entry without a translation left its item's translation as it was",
                                   "entries without a translation left their items' translations as they were") +
                            " (see " + warningsAt +
                            (options.words.clearUntranslated.empty() ? std::string()
                                                                     : "; " + options.words.clearUntranslated +
                                                                           " clears them") +
                            ").");
    }
    if (r.replaced != 0)
        lines.push_back(Plural(r.replaced, "translation replaced a different one", "translations replaced a different one") +
                        " (see " + warningsAt + ").");
    if (r.conflicts != 0)
        lines.push_back(Plural(r.conflicts, "conflict", "conflicts") +
                        (options.preferFile ? std::string(": this file's translations were taken where both had changed")
                                            : std::string(": the exchange file kept its translation") +
                                                  (r.conflicts == 1 ? "" : "s")) +
                        " (see " + warningsAt + ").");
    if (r.conflictsWritten != 0)
        lines.push_back(Plural(r.conflictsWritten, "conflict", "conflicts") + " written to '" + options.conflicts +
                        "' for review, each marked fuzzy.");
    else if (!options.conflicts.empty())
        lines.push_back("No conflicts: '" + options.conflicts + "' was not written.");
    if (r.notFinalKept != 0)
        lines.push_back(Plural(r.notFinalKept, "entry marked as not final left", "entries marked as not final left") +
                        " a final translation as it was (see " + warningsAt + ").");
    if (r.missing != 0)
        lines.push_back(Plural(r.missing, "entry names an item", "entries name items") + " that '" + r.base +
                        "' does not have: left out (see " + warningsAt + ").");
    if (r.duplicates != 0)
        lines.push_back(Plural(r.duplicates, "repetition", "repetitions") + " of an item seen before " +
                        (r.duplicates == 1 ? "was" : "were") + " not written, as the import uses the first (see " + warningsAt + ").");
    if (r.files > 0)
        lines.push_back("Wrote " + Plural(r.items, "item", "items") + " to " + Plural(r.files, "file", "files") +
                        " below '" + out + "', one per data file (" + FormatName(options.to) + ").");
    else
        lines.push_back("Wrote " + Plural(r.items, "item", "items") + " to '" + out + "' (" + FormatName(options.to) +
                        ").");
    if (!r.keptCopy.empty())
        lines.push_back("The earlier file was kept as '" + r.keptCopy + "'.");
    if (r.keptCopies > 0)
        lines.push_back(Plural(r.keptCopies, "earlier file", "earlier files") +
                        " that held translations or comments " + (r.keptCopies == 1 ? "was" : "were") +
                        " kept beside " + (r.keptCopies == 1 ? "itself" : "themselves") + " as a dated .bak copy.");
    return lines;
}

void CheckCanWriteIn(const std::string& path)
{
    std::error_code error;
    // A bare file name such as "out.po" has an empty parent path; made absolute, it yields the
    // current folder. If that fails, the path is used as given.
    std::filesystem::path absolute = std::filesystem::absolute(ToPath(path), error);
    if (error)
        absolute = ToPath(path);
    const std::string folder = FromPath(absolute.parent_path());
    if (!platform::CanCreateIn(folder)) {
        // Saved at once, since building the message makes further calls that may change errno.
        const int err = errno;
        throw TFileError(folder + ": cannot create files in this folder (" + platform::ErrorText(err) + "), so '" +
                         FromPath(ToPath(path).filename()) + "' cannot be written there; nothing was read");
    }
}

}  // namespace glossmith
