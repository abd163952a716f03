// SPDX-License-Identifier: MIT
// The checks by name, one translation checked alone, and the summary lines.
#include "batch/check.h"

#include "batch/check_pair.h"

namespace glossmith {

// Turns checks into names and back, runs the checks on a single translation, and words the closing
// lines of a file's check. Names and their order come from kCheckTable, which a check's numeric
// value indexes directly, so its rows must stand in the order of TCheck.
const char* CheckName(TCheck check)
{
    return kCheckTable[static_cast<std::size_t>(check)].name;
}

// Names must match exactly, case included; when none does, check keeps its old value.
bool CheckFromName(std::string_view name, TCheck& check)
{
    for (const TCheckRow& row : kCheckTable)
        if (name == row.name) {
            check = row.check;
            return true;
        }
    return false;
}

std::string CheckNames()
{
    std::string out;
    for (const TCheckRow& row : kCheckTable)
        out += (out.empty() ? "" : ", ") + std::string(row.name);
    return out;
}

std::vector<std::string> CheckTranslation(std::string_view source, std::string_view translation,
                                          const TCheckOptions& options)
{
    // Keeps the messages in the order found and drops which check each came from.
    class TCollect : public TFindings {
    public:
        std::vector<std::string> messages;
        void Found(TCheck, const std::string& message) override { messages.push_back(message); }
    } collect;
    TPairChecks().Check(source, translation, options, collect);
    // A member of a local is not moved implicitly, so without std::move the vector would be
    // copied.
    return std::move(collect.messages);
}

std::string CheckSummaryLine(const TCheckSummary& summary, const std::string& path)
{
    if (summary.findings == 0)
        return path + ": no problems in " + Plural(summary.translated, "translated item");
    // Checks without findings are left out: counts 2, 0, 1 give two entries, in table order.
    std::string byCheck;
    for (std::size_t i = 0; i < kCheckCount; ++i)
        if (summary.byCheck[i] != 0)
            byCheck += (byCheck.empty() ? "" : ", ") + std::string(kCheckTable[i].name) + " " +
                       std::to_string(summary.byCheck[i]);
    return path + ": " + Plural(summary.findings, "problem") + " in " + std::to_string(summary.itemsWithFindings) +
           " of " + Plural(summary.translated, "translated item") + " (" + byCheck + ")";
}

std::string MissingGlyphsLine(const TCheckSummary& summary)
{
    if (summary.missing.empty())
        return "";
    std::string out = summary.charset ? "Characters not in the character set: "
                                      : "Characters no text of the game uses (its fonts may lack them): ";
    // The heading already fills out, so out.empty() could not tell the first entry here.
    bool first = true;
    for (const auto& [cp, items] : summary.missing) {
        out += first ? "" : ", ";
        AppendCharacter(out, cp);
        out += " in " + Plural(items, "item");
        first = false;
    }
    return out;
}

}  // namespace glossmith
