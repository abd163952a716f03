// SPDX-License-Identifier: MIT
// glossmith-gen: writes a deterministic, game-like tree of data files.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "support/memory.h"
#include "tools/corpus.h"

int main(int argc, char** argv)
{
    glossmith::TuneAllocator();
    CLI::App app{"Write a deterministic tree of game-like .std data files.", "glossmith-gen"};
    std::string root;
    glossmith::TCorpusOptions options;
    app.add_option("ROOT", root, "Folder to write the tree into")->required();
    // The default shown in the help is read from options at this point, so TCorpusOptions remains
    // the one place to change it.
    app.add_option("--entries", options.entries, "Entries over all data files")->capture_default_str();
    app.add_option("--files", options.files, "Number of data files")->capture_default_str();
    app.add_option("--seed", options.seed, "Seed of the generator")->capture_default_str();
    // Returns from main on --help or bad arguments, before anything is written.
    CLI11_PARSE(app, argc, argv);
    try {
        // Files of the same name are overwritten, but others from an earlier, larger run stay in
        // the folder.
        const auto stats = glossmith::WriteCorpus(root, options);
        std::printf("%zu data files, %zu entries, %zu bytes in %s\n", stats.files, stats.entries, stats.bytes,
                    root.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "glossmith-gen: error: %s\n", e.what());
        return 1;
    }
    return 0;
}
