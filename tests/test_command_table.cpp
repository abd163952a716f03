// SPDX-License-Identifier: MIT
// The table of commands both front ends run from: each command found at
// its row, bars that add up, and one subcommand per command line command.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "batch/command_table.h"

namespace glossmith {
namespace {

constexpr TCommand kEvery[] = {TCommand::None,  TCommand::Export,  TCommand::Import, TCommand::DryRun,
                               TCommand::Merge, TCommand::Convert, TCommand::Check,  TCommand::Stats};

// A row out of place would give a command another's texts and phases.
TEST(CommandTable, EveryCommandHasItsOwnRow)
{
    ASSERT_EQ(Commands().size(), std::size(kEvery));
    for (TCommand command : kEvery)
        EXPECT_EQ(CommandRow(command).command, command) << static_cast<int>(command);
}

TEST(CommandTable, RowsAreCompleteForBothFrontEnds)
{
    std::set<std::pair<std::string, std::string>> commandLine;
    for (const TCommandRow& row : Commands()) {
        SCOPED_TRACE(static_cast<int>(row.command));
        // The window says something on every stop; the command line too.
        EXPECT_STRNE(row.closeQuestion, "");
        EXPECT_STRNE(row.stopLine, "");
        EXPECT_STRNE(row.cliStopped, "");
        // Every command the window runs has phases, each with a share of the
        // bar; only the window's own dialogs (None) have neither.
        EXPECT_EQ(row.phases.empty(), row.command == TCommand::None);
        EXPECT_EQ(*row.windowName == '\0', row.command == TCommand::None);
        for (const TPhaseShare& share : row.phases)
            EXPECT_GT(share.weight, 0);
        // A command that names the failed data files says so on both fronts.
        EXPECT_EQ(*row.cliFailed == '\0', *row.windowFailed == '\0');
        if (*row.subcommand == '\0') {
            EXPECT_STREQ(row.flag, "");
            continue;
        }
        EXPECT_TRUE(commandLine.emplace(row.subcommand, row.flag).second) << row.subcommand << " " << row.flag;
        // A flag belongs to a command of its own: "import --dry-run".
        if (*row.flag != '\0') {
            EXPECT_EQ(commandLine.count({row.subcommand, ""}), 1u) << row.flag;
        }
    }
}

TEST(CommandTable, FillSubjectPutsThePathInOncePerPlaceholder)
{
    const struct {
        const char* text;
        const char* subject;
        const char* filled;
    } cases[] = {
        {"'%1' was not written", "out.xml", "'out.xml' was not written"},
        // A path may hold a placeholder itself, or a per cent sign.
        {"'%1' was not written", "100%1.xml", "'100%1.xml' was not written"},
        {"'%1' or '%1'", "a%", "'a%' or 'a%'"},
        {"no data file was changed", "out.xml", "no data file was changed"},
        {"ends in %", "x", "ends in %"},
        {"%2 stays", "x", "%2 stays"},
        {"'%1'", "", "''"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FillSubject(c.text, c.subject), c.filled) << c.text << " with " << c.subject;
}

}  // namespace
}  // namespace glossmith
