// SPDX-License-Identifier: MIT
// glossmith-benchtool: the helpers of the benchmark script.
//
//   translate IN OUT [--seed S]   gives every second item of IN a translation
//                                 and writes the result to OUT
//   floor-export ROOT XML [--earlier]
//                                 reads every data file below ROOT once and
//                                 writes a file as large as XML (durably);
//                                 with --earlier, reads XML first (an export
//                                 over an earlier exchange file)
//   floor-import ROOT XML         reads XML and every data file below ROOT and
//                                 writes every data file anew, durably
//   floor-merge A B OUT_SIZE_OF   reads A and B and writes a file as large as
//                                 OUT_SIZE_OF (durably)
//   load-save A B OUT             loads A and B as the merge does and saves
//                                 the first to OUT, without merging
//   import ROOT XML [--unchecked] the import's work with a silent reporter,
//                                 with or without looking for the warnings
//                                 (what they cost is the difference)
//   repeat IN OUT                 appends a second, differently translated
//                                 copy of every tenth item (warnings that
//                                 every import of OUT gives again)
//
// The floors do the file work of a command and nothing else, with plain
// system calls and one reused buffer: what the machine needs at the least.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <set>
#include <vector>

#include "support/memory.h"
#include "batch/import.h"
#include "batch/reference/reference.h"
#include "batch/discovery.h"
#include "data/datafile.h"
#include "data/exchange.h"
#include "support/fileio.h"
#include "tools/corpus.h"

namespace {

using glossmith::FindFilesByMask;

[[noreturn]] void Fail(const std::string& path, const char* what)
{
    throw std::runtime_error(path + ": " + what + ": " + std::strerror(errno));
}

// Reads a whole file, a block at a time, into buffer (reused between calls);
// returns its size. With whole, the buffer receives the whole file;
// otherwise only its last block.
std::size_t ReadInto(const std::string& path, std::vector<char>& buffer, bool whole = true)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Fail(path, "cannot open");
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        Fail(path, "cannot stat");
    const auto size = static_cast<std::size_t>(st.st_size);
    const std::size_t room = whole ? size : std::min<std::size_t>(size, 1 << 20);
    if (buffer.size() < room)
        buffer.resize(room);
    std::size_t done = 0;
    while (done < size) {
        const std::size_t at = whole ? done : 0;
        const ssize_t n = ::read(fd, buffer.data() + at, std::min(room, size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Fail(path, "cannot read");
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return size;
}

// Writes size bytes of data (repeated as needed) to path and makes them durable.
void WriteDurably(const std::string& path, const char* data, std::size_t chunk, std::size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        Fail(path, "cannot create");
    std::size_t done = 0;
    while (done < size) {
        const std::size_t want = std::min(chunk, size - done);
        const ssize_t n = ::write(fd, data, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Fail(path, "cannot write");
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0)
        Fail(path, "cannot sync");
    if (::close(fd) != 0)
        Fail(path, "cannot close");
}

std::size_t FileSize(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        Fail(path, "cannot stat");
    return static_cast<std::size_t>(st.st_size);
}

std::vector<std::string> DataFiles(const std::string& root)
{
    std::vector<std::string> paths;
    FindFilesByMask(root + "/*.std", paths, glossmith::flBuildFullPath | glossmith::flRecursive);
    return paths;
}

void FloorExport(const std::string& root, const std::string& xml, bool earlier)
{
    std::vector<char> buffer;
    if (earlier)
        ReadInto(xml, buffer, false);
    for (const std::string& path : DataFiles(root))
        ReadInto(path, buffer);
    const std::vector<char> block(1 << 20, 'x');
    WriteDurably("floor-export.out", block.data(), block.size(), FileSize(xml));
    ::unlink("floor-export.out");
}

void FloorImport(const std::string& root, const std::string& xml)
{
    std::vector<char> buffer;
    ReadInto(xml, buffer, false);
    for (const std::string& path : DataFiles(root)) {
        // Each data file is written anew beside itself and renamed over it,
        // with the same bytes, so that the tree stays as it was.
        const std::size_t size = ReadInto(path, buffer);
        const std::string tran = path + ".floor";
        WriteDurably(tran, buffer.data(), size, size);
        if (::rename(tran.c_str(), path.c_str()) != 0)
            Fail(tran, "cannot rename");
    }
}

void FloorMerge(const std::string& first, const std::string& second, const std::string& sizeOf)
{
    std::vector<char> buffer;
    ReadInto(first, buffer, false);
    ReadInto(second, buffer, false);
    const std::vector<char> block(1 << 20, 'x');
    WriteDurably("floor-merge.out", block.data(), block.size(), FileSize(sizeOf));
    ::unlink("floor-merge.out");
}

void LoadSave(const std::string& first, const std::string& second, const std::string& out)
{
    glossmith::TNullReporter reporter;
    glossmith::TMyItems fresh, old;
    glossmith::LoadItemsFromXML(fresh, reporter, first);
    glossmith::LoadItemsFromXML(old, reporter, second);
    glossmith::SaveItemsToXML(fresh, reporter, out);
}

void Translate(const std::string& in, const std::string& out, std::uint64_t seed)
{
    glossmith::TNullReporter reporter;
    glossmith::TMyItems items;
    glossmith::LoadItemsFromXML(items, reporter, in);
    glossmith::TCorpusRandom random(seed);
    for (std::size_t i = 1; i < items.Count(); i += 2)
        items.Items(i)->SetItemTranslation(glossmith::MakeText(random));
    glossmith::SaveItemsToXML(items, reporter, out);
}

// The import's work as the command line does it, with a silent reporter:
// load, walk and rebuild, write the ".tran" files, put them in place. With
// checked, the walk looks for the warnings and prints them; without, it looks
// for none. The rebuilt files are the same either way, so the difference of
// the two times is what the warnings cost.
void Import(const std::string& root, const std::string& xml, bool checked)
{
    glossmith::TNullReporter reporter;
    glossmith::TMyItems items;
    glossmith::LoadItemsFromXML(items, reporter, xml);
    glossmith::TImportWarnings warnings;
    glossmith::ImportFolder(items, reporter, root, checked ? &warnings : nullptr);
    if (checked && warnings.Any())
        for (const std::string& line : glossmith::WarningLines(warnings, items, xml))
            std::fprintf(stderr, "warning: %s\n", line.c_str());
}

void Repeat(const std::string& in, const std::string& out)
{
    glossmith::TNullReporter reporter;
    glossmith::TMyItems items;
    glossmith::LoadItemsFromXML(items, reporter, in);
    const std::size_t count = items.Count();
    for (std::size_t i = 0; i < count; i += 10) {
        const glossmith::TMyItem& item = *items.Items(i);
        glossmith::TMyItem* copy = items.Add(item.ItemFileName(), item.ItemIDNum());
        copy->SetItemValue(item.ItemValue());
        copy->SetItemTranslation("second " + item.ItemValue());
    }
    glossmith::SaveItemsToXML(items, reporter, out);
}

}  // namespace

int main(int argc, char** argv)
{
    glossmith::TuneAllocator();
    CLI::App app{"Helpers of the Glossmith benchmark.", "glossmith-benchtool"};
    app.require_subcommand(1);
    std::string a, b, c;
    std::uint64_t seed = 2;

    CLI::App* translate = app.add_subcommand("translate", "Translate every second item of an exchange file.");
    translate->add_option("IN", a)->required();
    translate->add_option("OUT", b)->required();
    translate->add_option("--seed", seed);
    CLI::App* floorExport = app.add_subcommand("floor-export", "The file work of an export.");
    floorExport->add_option("ROOT", a)->required();
    floorExport->add_option("XML", b)->required();
    bool earlier = false;
    floorExport->add_flag("--earlier", earlier, "Read XML first, as an export over it does");
    CLI::App* floorImport = app.add_subcommand("floor-import", "The file work of an import.");
    floorImport->add_option("ROOT", a)->required();
    floorImport->add_option("XML", b)->required();
    CLI::App* floorMerge = app.add_subcommand("floor-merge", "The file work of a merge.");
    floorMerge->add_option("FIRST", a)->required();
    floorMerge->add_option("SECOND", b)->required();
    floorMerge->add_option("SIZE_OF", c)->required();
    CLI::App* loadSave = app.add_subcommand("load-save", "Load two exchange files and save the first.");
    loadSave->add_option("FIRST", a)->required();
    loadSave->add_option("SECOND", b)->required();
    loadSave->add_option("OUT", c)->required();
    bool unchecked = false;
    CLI::App* import = app.add_subcommand("import", "The import's work, with a silent reporter.");
    import->add_option("ROOT", a)->required();
    import->add_option("XML", b)->required();
    import->add_flag("--unchecked", unchecked, "Without looking for the warnings");
    CLI::App* repeat = app.add_subcommand("repeat", "Append a second copy of every tenth item.");
    repeat->add_option("IN", a)->required();
    repeat->add_option("OUT", b)->required();
    CLI11_PARSE(app, argc, argv);

    try {
        if (*translate)
            Translate(a, b, seed);
        else if (*floorExport)
            FloorExport(a, b, earlier);
        else if (*floorImport)
            FloorImport(a, b);
        else if (*floorMerge)
            FloorMerge(a, b, c);
        else if (*import)
            Import(a, b, !unchecked);
        else if (*repeat)
            Repeat(a, b);
        else
            LoadSave(a, b, c);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "glossmith-benchtool: %s\n", e.what());
        return 1;
    }
    return 0;
}
