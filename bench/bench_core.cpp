// SPDX-License-Identifier: MIT
// The inner loops of the commands, one data file or one exchange file at a
// time: the data file reader, the exchange file writer and loader, the
// rebuild of one data file, and the translation merge.
#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "support/memory.h"
#include "batch/reference/reference.h"
#include "data/datafile.h"
#include "data/exchange.h"
#include "support/fileio.h"
#include "support/textcodec.h"
#include "tools/corpus.h"

namespace {

using namespace glossmith;
namespace fs = std::filesystem;

// A folder for the benchmark's files, removed at exit.
class TScratch {
public:
    TScratch()
    {
        FPath = fs::temp_directory_path() / ("glossmith-bench-" + std::to_string(::getpid()));
        fs::create_directories(FPath);
    }
    ~TScratch()
    {
        std::error_code ec;
        fs::remove_all(FPath, ec);
    }
    std::string operator/(const std::string& name) const { return (FPath / name).string(); }

private:
    fs::path FPath;
};

TScratch& Scratch()
{
    static TScratch scratch;
    return scratch;
}

// The bytes of one game-like data file of n entries.
std::string DataFileOf(std::size_t n)
{
    TCorpusRandom random(n);
    std::vector<std::string> texts;
    texts.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        texts.push_back(MakeText(random));
    return MakeDataFile(texts, random);
}

// A data file of n entries on disk; its path.
std::string DataFileOnDisk(std::size_t n)
{
    const std::string path = Scratch() / ("file_" + std::to_string(n) + ".std");
    if (!FileExists(path))
        WriteFileAtomically(path, [&](TOutputFile& out) { out.Write(DataFileOf(n)); });
    return path;
}

// Items of n entries spread over files of 2,500 entries, every second one translated.
void FillItems(TMyItems& items, std::size_t n)
{
    TCorpusRandom random(n);
    for (std::size_t i = 0; i < n; ++i) {
        TMyItem* item = items.Add("text\\menus\\file_" + std::to_string(i / 2500) + ".std",
                                  static_cast<std::int32_t>(i % 2500));
        item->SetItemValue(MakeText(random));
        if (i % 2 == 1)
            item->SetItemTranslation(MakeText(random));
    }
}

// An exchange file of n items on disk; its path and size.
std::string ExchangeFileOnDisk(std::size_t n)
{
    const std::string path = Scratch() / ("items_" + std::to_string(n) + ".xml");
    if (!FileExists(path)) {
        TMyItems items;
        FillItems(items, n);
        TNullReporter reporter;
        SaveItemsToXML(items, reporter, path);
    }
    return path;
}

void BM_ReadDataFile(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::string path = DataFileOnDisk(n);
    TNullReporter reporter;
    for (auto _ : state) {
        TMyItems items;
        ReadDataFile(items, reporter, path, "text\\menus\\file.std");
        benchmark::DoNotOptimize(items.Count());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
}
BENCHMARK(BM_ReadDataFile)->Arg(2500)->Arg(25000)->Unit(benchmark::kMicrosecond);

// The texts of a game of n entries, as the generator makes them.
const std::vector<std::string>& TextsOf(std::size_t n)
{
    static std::vector<std::string> texts;
    if (texts.size() != n) {
        TCorpusRandom random(n);
        texts.clear();
        for (std::size_t i = 0; i < n; ++i)
            texts.push_back(MakeText(random));
    }
    return texts;
}

std::int64_t BytesOf(const std::vector<std::string>& texts)
{
    std::int64_t bytes = 0;
    for (const std::string& text : texts)
        bytes += static_cast<std::int64_t>(text.size());
    return bytes;
}

// The text loops the export and the import spend their time in, text by text.
void BM_AppendEscapedXML(benchmark::State& state)
{
    const auto& texts = TextsOf(static_cast<std::size_t>(state.range(0)));
    std::string out;
    for (auto _ : state) {
        out.clear();
        for (const std::string& text : texts)
            AppendEscapedXML(out, text);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
    state.SetBytesProcessed(state.iterations() * BytesOf(texts));
}
BENCHMARK(BM_AppendEscapedXML)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_FindInvalidUTF8(benchmark::State& state)
{
    const auto& texts = TextsOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        for (const std::string& text : texts)
            benchmark::DoNotOptimize(FindInvalidUTF8(text));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
    state.SetBytesProcessed(state.iterations() * BytesOf(texts));
}
BENCHMARK(BM_FindInvalidUTF8)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_UTF16Length(benchmark::State& state)
{
    const auto& texts = TextsOf(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        for (const std::string& text : texts)
            benchmark::DoNotOptimize(UTF16Length(text));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(texts.size()));
    state.SetBytesProcessed(state.iterations() * BytesOf(texts));
}
BENCHMARK(BM_UTF16Length)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_SaveItemsToXML(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    TMyItems items;
    FillItems(items, n);
    TNullReporter reporter;
    const std::string path = Scratch() / "save.xml";
    for (auto _ : state)
        SaveItemsToXML(items, reporter, path);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
}
BENCHMARK(BM_SaveItemsToXML)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LoadItemsFromXML(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::string path = ExchangeFileOnDisk(n);
    TNullReporter reporter;
    for (auto _ : state) {
        TMyItems items;
        LoadItemsFromXML(items, reporter, path);
        benchmark::DoNotOptimize(items.Count());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
}
BENCHMARK(BM_LoadItemsFromXML)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The items of a data file of n entries, every other one translated.
void ReadHalfTranslated(TMyItems& items, std::size_t n)
{
    TNullReporter reporter;
    ReadDataFile(items, reporter, DataFileOnDisk(n), "text\\menus\\file.std");
    TCorpusRandom random(7);
    for (std::size_t i = 1; i < items.Count(); i += 2)
        items.Items(i)->SetItemTranslation(MakeText(random));
}

// The rebuild of one data file in memory (old bytes to new bytes)...
void BM_BuildDataFile(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::string source = DataFileOf(n);
    TNullReporter reporter;
    TMyItems items;
    ReadHalfTranslated(items, n);
    for (auto _ : state) {
        const std::string out = BuildDataFile(source, "file.std", "text\\menus\\file.std", items, reporter);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_BuildDataFile)->Arg(2500)->Arg(25000)->Unit(benchmark::kMicrosecond);

// The same with the checks behind the import's warnings (every entry's text
// compared with the data file's, the items used marked): the difference is
// what the warnings cost.
void BM_BuildDataFileChecked(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::string source = DataFileOf(n);
    TNullReporter reporter;
    TMyItems items;
    ReadHalfTranslated(items, n);
    std::size_t disagreements = 0;
    TBuildNotes notes;
    notes.used.assign(items.Count(), 0);
    notes.disagreement = [&](TDisagreement, const TMyItem&) { ++disagreements; };
    for (auto _ : state) {
        const std::string out = BuildDataFile(source, "file.std", "text\\menus\\file.std", items, reporter, &notes);
        benchmark::DoNotOptimize(out.data());
    }
    benchmark::DoNotOptimize(disagreements);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.size()));
}
BENCHMARK(BM_BuildDataFileChecked)->Arg(2500)->Arg(25000)->Unit(benchmark::kMicrosecond);

// ...and with its file work: read, build, write the ".tran" durably.
void BM_RebuildDataFile(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    const std::string path = DataFileOnDisk(n);
    TNullReporter reporter;
    TMyItems items;
    ReadDataFile(items, reporter, path, "text\\menus\\file.std");
    for (auto _ : state) {
        const std::string tran = RebuildDataFile(items, reporter, path, "text\\menus\\file.std");
        benchmark::DoNotOptimize(tran.data());
        RemoveFile(tran);  // each run's ".tran" file has a name of its own
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(fs::file_size(path)));
}
BENCHMARK(BM_RebuildDataFile)->Arg(2500)->Unit(benchmark::kMicrosecond);

void BM_MergeTranslations(benchmark::State& state)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    TMyItems source;
    FillItems(source, n);
    TNullReporter reporter;
    for (auto _ : state) {
        state.PauseTiming();
        TMyItems target;
        FillItems(target, n);
        state.ResumeTiming();
        MergeTranslations(target, source, reporter);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(BM_MergeTranslations)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    glossmith::TuneAllocator();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
