// SPDX-License-Identifier: MIT
// Shared fixtures of the tests: a reporter that records everything, a
// temporary folder, builders of data file bytes, the table of damaged and
// unusual data files, items as rows, and the program under test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <gtest/gtest.h>

#include <iosfwd>
#include <string>
#include <vector>

#include "data/items.h"
#include "support/report.h"
#include "tests/process_helpers.h"

namespace glossmith::test {

// Records every call of the reporting surface, in order.
class TRecordingReporter : public TReporter {
public:
    std::vector<std::string> log;
    std::vector<std::string> warnings;  // kept apart from the log, as the front ends do
    std::vector<std::string> statuses;  // every status set, "" for a clear
    std::string status;
    long long itemMax = 100, itemPos = 0, fileMax = 100, filePos = 0;
    long long itemSteps = 0, fileSteps = 0, events = 0;
    std::vector<bool> busy;  // every busy switch, in order
    bool showsProgress = true;  // what ShowsProgress answers

protected:
    bool DoShowsProgress() const override { return showsProgress; }
    void DoLog(const std::string& line) override { log.push_back(line); }
    void DoWarn(const std::string& line) override { warnings.push_back(line); }
    void DoSetStatus(const std::string& text) override
    {
        status = text;
        statuses.push_back(text);
    }
    void DoSetMax(TProgress bar, long long max) override { (bar == TProgress::Item ? itemMax : fileMax) = max; }
    void DoSetPosition(TProgress bar, long long pos) override { (bar == TProgress::Item ? itemPos : filePos) = pos; }
    void DoStep(TProgress bar) override
    {
        if (bar == TProgress::Item) {
            ++itemPos;
            ++itemSteps;
        } else {
            ++filePos;
            ++fileSteps;
        }
    }
    void DoProcessEvents() override { ++events; }
    void DoSetBusy(bool on) override { busy.push_back(on); }
};

// A fresh folder removed with everything in it at the end of the test.
class TTempDir {
public:
    // Where the folder is made: in the temporary folder, or in memory
    // (/dev/shm) where there is one, for tests that write much and flush
    // often and test no disk.
    enum TPlace { OnDisk, InMemory };
    explicit TTempDir(TPlace place = OnDisk);
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    const std::filesystem::path& Path() const { return FPath; }
    std::string operator/(const std::string& relative) const { return (FPath / relative).string(); }

private:
    std::filesystem::path FPath;
};

// One entry of a data file under construction; the Unk bytes are set to a
// recognisable pattern so that tests can see they are kept.
struct TEntrySpec {
    std::int32_t itemId = 0;
    std::uint16_t length = 0;
    std::uint16_t lengthBlock = 0;
    std::int32_t offset = 0;
    std::uint8_t fill = 0xA5;  // the bytes of the nine uninterpreted fields
};

// Bytes of a data file: header (first 6 bytes 'H','D','R','1',0x12,0x34, then count),
// entries as given, then raw tail bytes. Written field by field in the order
// the format gives, independently of the reader's constants.
std::string DataFileBytes(std::int32_t count, const std::vector<TEntrySpec>& entries, const std::string& tail);

// A well-formed data file holding texts in order (as the rebuild writes it).
std::string WellFormedDataFile(const std::vector<std::string>& texts);

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// A data file as the export meets it, with what the reader makes of it and
// what the import then says. Each case runs once through the reader and the
// rebuild (test_datafile) and once through glossmith-cli (test_hostile).
struct TDataFileCase {
    const char* name;
    std::string bytes;
    // The reader's two failure lines ("  I = ", "  Data stream position: "),
    // empty when the file is read completely.
    std::vector<std::string> failureLines;
    std::vector<std::string> values;  // the texts of the items read, in order
    // The rebuild from those items fails with "<path>: " and this; empty
    // when it succeeds.
    std::string rebuildError;
};
// The relative name the cases are read under.
inline constexpr const char* kCaseFileName = "bad.std";
std::vector<TDataFileCase> DataFileCases();

// A test name made from a case's name: letters and digits kept, anything
// else turned into '_'.
std::string CaseName(const std::string& name);

// One item as a row of a table.
struct TRow {
    std::string fileName;
    std::int32_t id = 0;
    std::string value, translation;
    bool operator==(const TRow&) const = default;
};
std::ostream& operator<<(std::ostream& os, const TRow& r);

std::vector<TRow> Rows(const TMyItems& items);
void AddRows(TMyItems& items, const std::vector<TRow>& rows);
// The exchange file at path as rows, and rows saved as an exchange file.
std::vector<TRow> Load(const std::string& path);
void Save(const std::vector<TRow>& rows, const std::string& path);

// count items of a.std with IDs 0, 1, ..., each on a line of its own and
// holding inner after its ID: the body of a long exchange file whose fault
// comes late, after the readers have handed on several batches.
std::string ManyItems(int count, const std::string& inner = "<Value>v</Value>");
inline constexpr const char* kExchangeHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<items>\n";

// Runs a program with arguments in folder cwd, standard input empty,
// capturing standard output and standard error: RunChild without a set-up.
using TRunResult = TOutcome;
inline TRunResult Run(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& cwd)
{
    return RunChild(program, args, cwd);
}

// Full path of a program on PATH, or "" when it is not installed (a test of
// a peer tool then skips itself, naming the package that brings it).
std::string FindTool(const std::string& name);

// Path of glossmith-cli: the environment's GLOSSMITH_CLI, else the one this
// build made. GLOSSMITH_CLI_PREFIX (words split at spaces, for instance
// "wine") is put in front of it whenever it is run, so that the same tests
// drive glossmith-cli.exe under Wine.
std::string CliPath();
std::vector<std::string> CliPrefix();
// The glossmith-cli this build made (the Linux one, whatever GLOSSMITH_CLI says).
std::string BuiltCliPath();
// True when the program under test is the Windows build (run with a prefix).
bool CliIsWindows();
// A path as the program under test prints it: '/' becomes '\\' on Windows.
std::string Shown(std::string path);
// The whole argument vector for running program with args: the prefix first
// when program is the one under test.
std::vector<std::string> CommandLine(const std::string& program, const std::vector<std::string>& args);

// The texts of an item, for comparing what loaders give.
struct TItemText {
    std::string fileName;
    std::int32_t id;
    std::string value, translation;
    bool operator==(const TItemText&) const = default;
};
std::ostream& operator<<(std::ostream& os, const TItemText& t);
// Every item's texts, in collection order.
std::vector<TItemText> Texts(const TMyItems& items);

// The translations a translator types, by identity ("q1\\a.std:0").
using TTyped = std::map<std::string, std::string>;
// The lines of a text, without their line ends.
std::vector<std::string> EditLines(const std::string& text);
// What a translator's editor saves: the typed translations put into the
// file Glossmith wrote, those of unsure marked as not final (PO fuzzy,
// XLIFF needs-review-translation, the CSV state column), everything else
// left as it was. The fixture's texts are single lines without quotes, so a
// line-wise edit is exact.
void TypeInto(const std::filesystem::path& path, const TTyped& typed, const std::vector<std::string>& unsure = {});

}  // namespace glossmith::test

// For the few tests that cannot apply to the Windows build (POSIX
// permissions, symbolic links, signals): they skip with the reason.
#define GLOSSMITH_SKIP_FOR_WINDOWS_CLI(reason)                                 \
    do {                                                                       \
        if (::glossmith::test::CliIsWindows())                                 \
            GTEST_SKIP() << "not for the Windows build under Wine: " << reason; \
    } while (false)
