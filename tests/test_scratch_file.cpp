// SPDX-License-Identifier: MIT
// A command's scratch file: what is appended reads back the same in any
// order, and the file is gone when its holder is, whatever went wrong.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/errors.h"
#include "support/fileio.h"
#include "support/scratch_file.h"
#include "tests/test_helpers.h"

namespace glossmith {
namespace {

namespace fs = std::filesystem;
using test::TTempDir;

std::vector<std::string> FilesIn(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    return names;
}

// Pieces of every size around the buffer and the read-ahead window: empty
// ones, many short ones and some of several hundred kilobytes, over
// several megabytes in all.
std::vector<std::string> Pieces()
{
    std::vector<std::string> pieces;
    for (int i = 0; i < 30000; ++i) {
        if (i % 5000 == 17)
            pieces.push_back(std::string(300000 + static_cast<std::size_t>(i), static_cast<char>('a' + i % 26)));
        else if (i % 11 == 0)
            pieces.emplace_back();
        else
            pieces.push_back("piece " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 200), 'x'));
    }
    return pieces;
}

TEST(ScratchFile, ReadsBackWhatWasAppendedInAnyOrder)
{
    const TTempDir dir;
    const std::vector<std::string> pieces = Pieces();
    TScratchFile scratch(dir / "out.xml");
    std::vector<TScratchFile::TPiece> at;
    std::string into;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        at.push_back(scratch.Append(pieces[i]));
        // Read while written: from what is not in the file yet, and from
        // early on.
        if (i % 997 == 0) {
            ASSERT_EQ(scratch.Read(at[i], into), pieces[i]) << i;
            ASSERT_EQ(scratch.Read(at[i / 2], into), pieces[i / 2]) << i;
        }
    }
    std::vector<std::size_t> order(pieces.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const auto readAll = [&](const char* how) {
        for (const std::size_t i : order) {
            ASSERT_EQ(scratch.Read(at[i], into), pieces[i]) << how << " " << i;
            ASSERT_TRUE(scratch.Holds(at[i], pieces[i])) << how << " " << i;
            std::string longer = pieces[i];
            longer.push_back('x');
            ASSERT_FALSE(scratch.Holds(at[i], longer)) << how << " " << i;
            if (!pieces[i].empty()) {
                std::string other = pieces[i];
                other.back() ^= 1;
                ASSERT_FALSE(scratch.Holds(at[i], other)) << how << " " << i;
            }
        }
    };
    readAll("along");
    std::reverse(order.begin(), order.end());
    readAll("backwards");
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    readAll("at random");
}

TEST(ScratchFile, IsBesideItsTargetWhileHeldAndGoneAfter)
{
    const TTempDir dir;
    {
        TScratchFile unused(dir / "out.xml");
    }
    EXPECT_TRUE(FilesIn(dir.Path()).empty()) << "made without a piece";
    {
        TScratchFile scratch(dir / "out.xml");
        scratch.Append("text");
        const std::vector<std::string> files = FilesIn(dir.Path());
        ASSERT_EQ(files.size(), 1u);
        EXPECT_TRUE(IsTemporaryName(files[0], "out.xml", ".tmp")) << files[0];
    }
    EXPECT_TRUE(FilesIn(dir.Path()).empty());
}

// A failure to create, write or read is an error naming the file, and the
// file is removed all the same.
TEST(ScratchFile, FailuresNameTheFileAndLeaveNothing)
{
    struct TCase {
        TFileOp op;
        const char* says;  // after the path
        bool namesTarget;
    };
    for (const TCase c : {TCase{TFileOp::Create, ": cannot create a temporary file beside it", true},
                          TCase{TFileOp::Write, ": cannot write file", false},
                          TCase{TFileOp::Read, ": cannot read file", false}}) {
        SCOPED_TRACE(c.says);
        const TTempDir dir;
        const std::string target = dir / "out.xml";
        std::string failed;
        {
            TScratchFile scratch(target);
            const TFaultScope fault([&](TFileOp op, const std::string&) { return op == c.op; });
            try {
                std::string into;
                for (int i = 0; i < 100; ++i)  // past the buffer
                    into = std::string(scratch.Read(scratch.Append(std::string(30000, 'a')), into));
                scratch.Read({0, 10}, into);
            } catch (const TFileError& e) {
                failed = e.what();
            }
        }
        ASSERT_FALSE(failed.empty());
        const std::string path = failed.substr(0, failed.find(": "));
        if (c.namesTarget)
            EXPECT_EQ(path, target);
        else
            EXPECT_TRUE(IsTemporaryName(fs::path(path).filename().string(), "out.xml", ".tmp")) << failed;
        const std::string says = std::string(path).append(c.says);
        EXPECT_EQ(failed.substr(0, says.size()), says);
        EXPECT_TRUE(FilesIn(dir.Path()).empty());
    }
}

}  // namespace
}  // namespace glossmith
