// SPDX-License-Identifier: MIT
// A stop asked for at any point where a command lets events through ends it
// with nothing written: no exchange file, no output, no changed data file,
// nothing left beside them. Only once the import replaces its data files
// does it finish, all of them replaced.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>

#include "batch/dryrun.h"
#include "batch/import.h"
#include "batch/merge.h"
#include "batch/convert.h"
#include "batch/export.h"
#include "data/exchange.h"
#include "tests/process_helpers.h"
#include "tests/test_helpers.h"

namespace glossmith {
namespace {

using test::TTempDir;
using test::WellFormedDataFile;
using test::WriteFile;

// What a front end does today on a stop: ProcessEvents ends the command by
// throwing, and StopAsked says so, from the chosen event on, except while
// data files are being replaced.
struct TStopHere {};

class TStopAt : public TNullReporter {
public:
    explicit TStopAt(long long at) : FAt(at) {}
    // The phase at each event of a run to the end (at < 0).
    std::vector<std::optional<TPhase>> phases;
    bool threw = false;

protected:
    void DoBeginPhase(TPhase phase, const std::string&) override { FPhase = phase; }
    void DoProcessEvents() override
    {
        phases.push_back(FPhase);
        if (DoStopAsked()) {
            threw = true;
            throw TStopHere{};
        }
    }
    bool DoStopAsked() const override
    {
        return FAt >= 0 && static_cast<long long>(phases.size()) > FAt && FPhase != TPhase::ReplaceDataFiles;
    }

private:
    const long long FAt;
    std::optional<TPhase> FPhase;
};

// A small game, its exchange file half translated, and that as PO.
class Stop : public ::testing::Test {
protected:
    void Reset()
    {
        std::filesystem::remove_all(dir.Path());
        std::filesystem::create_directories(dir.Path());
        for (int f = 0; f < 4; ++f) {
            std::vector<std::string> texts;
            for (int i = 0; i < 300; ++i)
                texts.push_back("text " + std::to_string(f) + "." + std::to_string(i));
            WriteFile(dir.Path() / "root" / ("f" + std::to_string(f) + ".std"), WellFormedDataFile(texts));
        }
        TCommandState state;
        TNullReporter quiet;
        ExportCommand(state, quiet, (dir.Path() / "root").string(), dir / "export.xml");
        TMyItems items;
        LoadItemsFromXML(items, quiet, dir / "export.xml");
        for (std::size_t i = 0; i < items.Count(); i += 2)
            items.Items(i)->SetItemTranslation("traduit " + std::to_string(i));
        SaveItemsToXML(items, quiet, dir / "export.xml");
        ConvertFile(dir / "export.xml", dir / "fr.po", TConvertOptions{}, quiet);
    }

    TTempDir dir;
};

struct TCommandRow {
    const char* name;
    std::function<void(const std::string& dir, TReporter&)> run;
};

TEST_F(Stop, AtEachPhaseNothingIsWritten)
{
    const std::vector<TCommandRow> rows = {
        {"export over an earlier file",
         [](const std::string& d, TReporter& r) {
             TCommandState state;
             ExportCommand(state, r, d + "/root", d + "/export.xml", TExistingTranslations::Replace);
         }},
        {"import",
         [](const std::string& d, TReporter& r) {
             TCommandState state;
             ImportCommand(state, r, d + "/root", d + "/export.xml");
         }},
        {"merge",
         [](const std::string& d, TReporter& r) {
             TCommandState state;
             MergeCommand(state, r, d + "/export.xml", d + "/export.xml", d + "/merged.xml");
         }},
        {"convert to PO",
         [](const std::string& d, TReporter& r) {
             ConvertFile(d + "/export.xml", d + "/out.po", TConvertOptions{}, r);
         }},
        {"convert from PO into the exchange file",
         [](const std::string& d, TReporter& r) {
             TConvertOptions options;
             options.from = TFormat::Po;
             options.to = TFormat::Exchange;
             options.base = d + "/export.xml";
             ConvertFile(d + "/fr.po", d + "/out.xml", options, r);
         }},
    };
    for (const TCommandRow& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        const auto before = test::Snapshot(dir.Path());
        // A run to the end: its events, each in its phase, and what it writes.
        TStopAt count(-1);
        row.run(dir.Path().string(), count);
        const auto finished = test::Snapshot(dir.Path());
        ASSERT_NE(finished, before) << "the command writes something";
        ASSERT_GT(count.phases.size(), 2u);

        // The first and the last event of each phase, and of the command.
        std::set<std::size_t> stops = {0, count.phases.size() - 1};
        std::map<int, std::pair<std::size_t, std::size_t>> spans;
        for (std::size_t i = 0; i < count.phases.size(); ++i) {
            const int phase = count.phases[i] ? static_cast<int>(*count.phases[i]) : -1;
            auto [at, added] = spans.try_emplace(phase, i, i);
            at->second.second = i;
        }
        for (const auto& [phase, span] : spans) {
            stops.insert(span.first);
            stops.insert(span.second);
        }
        for (const std::size_t at : stops) {
            SCOPED_TRACE("stopped at event " + std::to_string(at));
            Reset();
            TStopAt stop(static_cast<long long>(at));
            bool ended = false;
            try {
                row.run(dir.Path().string(), stop);
                ended = true;
            } catch (const TStopHere&) {
            }
            EXPECT_EQ(ended, !stop.threw);
            const auto after = test::Snapshot(dir.Path());
            // Once the data files are being replaced, the import finishes.
            const bool replacing = count.phases[at] == TPhase::ReplaceDataFiles;
            const bool onlyReplacingLeft = [&] {
                for (std::size_t i = at; i < count.phases.size(); ++i)
                    if (count.phases[i] != TPhase::ReplaceDataFiles)
                        return false;
                return true;
            }();
            if (replacing && onlyReplacingLeft) {
                EXPECT_TRUE(ended);
                EXPECT_TRUE(after == finished);
            } else {
                EXPECT_TRUE(stop.threw);
                EXPECT_TRUE(after == before) << after.size() << " files, " << before.size() << " before";
            }
        }
    }
}

// What the front ends do: ProcessEvents never throws, StopAsked says so
// from the chosen event on (except while data files are being replaced).
class TStopAsked : public TNullReporter {
public:
    explicit TStopAsked(long long at) : FAt(at) {}
    std::vector<std::optional<TPhase>> phases;

protected:
    void DoBeginPhase(TPhase phase, const std::string&) override { FPhase = phase; }
    void DoProcessEvents() override { phases.push_back(FPhase); }
    bool DoStopAsked() const override
    {
        return FAt >= 0 && static_cast<long long>(phases.size()) > FAt && FPhase != TPhase::ReplaceDataFiles;
    }

private:
    const long long FAt;
    std::optional<TPhase> FPhase;
};

struct TStoppingRow {
    const char* name;
    // Runs the command; true where its result says it stopped.
    std::function<bool(const std::string& dir, TReporter&)> run;
};

// Each command stopped at the first and last event of each of its phases
// returns, its result saying it stopped, and leaves every file as it was;
// only once nothing but the replacing of data files is left does it
// finish. Run to the end, it does not say it stopped.
TEST_F(Stop, AStoppedCommandReturnsAndSaysSo)
{
    const auto convert = [](const std::string& in, const std::string& out, TFormat from, TFormat to,
                            const std::string& base) {
        return [=](const std::string& d, TReporter& r) {
            TConvertOptions options;
            options.from = from;
            options.to = to;
            options.base = base.empty() ? std::string() : d + "/" + base;
            return ConvertFile(d + "/" + in, d + "/" + out, options, r).stopped;
        };
    };
    const std::vector<TStoppingRow> rows = {
        {"export over an earlier file",
         [](const std::string& d, TReporter& r) {
             TCommandState state;
             return ExportCommand(state, r, d + "/root", d + "/export.xml", TExistingTranslations::Replace).stopped;
         }},
        {"export carrying the earlier translations",
         [](const std::string& d, TReporter& r) {
             TCommandState state;
             return ExportCommand(state, r, d + "/root", d + "/export.xml", TExistingTranslations::Carry).stopped;
         }},
        {"import",
         [](const std::string& d, TReporter& r) {
             TCommandState state;
             return ImportCommand(state, r, d + "/root", d + "/export.xml").stopped;
         }},
        {"merge with suggestions",
         [](const std::string& d, TReporter& r) {
             TCommandState state;
             TMergeOptions options;
             options.suggestions = d + "/suggestions.po";
             return MergeCommand(state, r, d + "/export.xml", d + "/export.xml", d + "/merged.xml", options).stopped;
         }},
        {"convert to PO", convert("export.xml", "out.po", TFormat::Exchange, TFormat::Po, "")},
        {"convert into a folder of PO files", convert("export.xml", "po/", TFormat::Exchange, TFormat::Po, "")},
        {"convert from PO into a base", convert("fr.po", "out.xml", TFormat::Po, TFormat::Exchange, "export.xml")},
        {"rewrite an exchange file in place",
         convert("export.xml", "export.xml", TFormat::Exchange, TFormat::Exchange, "")},
    };
    for (const TStoppingRow& row : rows) {
        SCOPED_TRACE(row.name);
        Reset();
        const auto before = test::Snapshot(dir.Path());
        TStopAsked count(-1);
        EXPECT_FALSE(row.run(dir.Path().string(), count));
        const auto finished = test::Snapshot(dir.Path());
        ASSERT_GT(count.phases.size(), 2u);

        std::set<std::size_t> stops = {0, count.phases.size() - 1};
        for (std::size_t i = 0; i + 1 < count.phases.size(); ++i)
            if (count.phases[i] != count.phases[i + 1]) {
                stops.insert(i);
                stops.insert(i + 1);
            }
        for (const std::size_t at : stops) {
            SCOPED_TRACE("stopped at event " + std::to_string(at));
            Reset();
            TStopAsked stop(static_cast<long long>(at));
            const bool stopped = row.run(dir.Path().string(), stop);
            const auto after = test::Snapshot(dir.Path());
            bool onlyReplacingLeft = true;
            for (std::size_t i = at; i < count.phases.size(); ++i)
                onlyReplacingLeft = onlyReplacingLeft && count.phases[i] == TPhase::ReplaceDataFiles;
            if (onlyReplacingLeft) {
                EXPECT_FALSE(stopped);
                EXPECT_TRUE(after == finished);
            } else {
                EXPECT_TRUE(stopped);
                EXPECT_TRUE(after == before) << after.size() << " files, " << before.size() << " before";
            }
        }
    }

    // The dry run writes nothing either way; stopped, it says so.
    Reset();
    TCommandState state;
    TStopAsked whole(-1);
    EXPECT_FALSE(ImportDryRunCommand(state, whole, (dir.Path() / "root").string(), dir / "export.xml").stopped);
    TStopAsked early(1);
    EXPECT_TRUE(ImportDryRunCommand(state, early, (dir.Path() / "root").string(), dir / "export.xml").stopped);
}

// A reader stopped by its reporter ends there and says so, whatever its
// form: the items handed on stop at the stop, a load appends nothing, and
// a reading ahead ends with its thread.
TEST_F(Stop, AReaderEndsAtAStopAndSaysSo)
{
    Reset();
    const std::string xml = dir / "export.xml";
    // Asks to stop once it has let events through after items items.
    class TStopAfter : public TNullReporter {
    public:
        explicit TStopAfter(long long items) : FItems(items) {}
        long long events = 0;

    protected:
        void DoProcessEvents() override { ++events; }
        bool DoStopAsked() const override { return events >= FItems; }

    private:
        const long long FItems;
    };
    struct TCase {
        const char* name;
        TReadOptions options;
    };
    const std::vector<TCase> cases = {
        {"in place", {}},
        {"uncounted, without lines", {.lines = false, .itemCount = kUncounted}},
        {"ahead", {.ahead = true}},
        {"as a document", {.document = true}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const long long after : {1LL, 500LL}) {
            TStopAfter reporter(after);
            long long handed = 0;
            EXPECT_EQ(TExchangeReader(reporter, xml, c.options).Read([&](const TItemView&) { ++handed; }),
                      TReadEnd::Stopped);
            EXPECT_LE(handed, after);

            TStopAfter loading(after);
            TMyItems items;
            items.Add("kept.std", 1);
            std::vector<std::size_t> lines{7};
            EXPECT_EQ(TExchangeReader(loading, xml, c.options).Load(items, &lines), TReadEnd::Stopped);
            EXPECT_EQ(items.Count(), 1u);
            EXPECT_EQ(lines, std::vector<std::size_t>{7});
        }
        TNullReporter none;
        long long all = 0;
        EXPECT_EQ(TExchangeReader(none, xml, c.options).Read([&](const TItemView&) { ++all; }), TReadEnd::Done);
        EXPECT_EQ(all, 1200);
    }

    // The pull form: nullptr at the stop, and Stopped() tells it from the end.
    TStopAfter reporter(10);
    TExchangeReader reader(reporter, xml);
    long long pulled = 0;
    while (reader.Next() != nullptr)
        ++pulled;
    EXPECT_TRUE(reader.Stopped());
    EXPECT_LT(pulled, 10);
    TNullReporter none;
    TExchangeReader whole(none, xml);
    while (whole.Next() != nullptr)
        ;
    EXPECT_FALSE(whole.Stopped());
}

}  // namespace
}  // namespace glossmith
