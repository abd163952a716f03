// SPDX-License-Identifier: MIT
// A deterministic, game-like tree of data files made from a seed, for tests,
// benchmarks and the sample data of the README.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace glossmith {

struct TCorpusOptions {
    std::uint64_t seed = 1;
    std::size_t entries = 1000;  // over all data files
    std::size_t files = 10;
};

struct TCorpusStats {
    std::size_t files = 0;
    std::size_t entries = 0;
    std::size_t bytes = 0;  // of all data files
};

// A small, portable random generator (the standard distributions differ
// between libraries; this gives the same tree everywhere).
class TCorpusRandom {
public:
    explicit TCorpusRandom(std::uint64_t seed) : FState(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint64_t Next();
    // Uniform in [0, n).
    std::size_t Below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(Next() % n); }

private:
    std::uint64_t FState;
};

// One text as the game might hold it: a label, a sentence or a long line of
// dialogue; about a fifth non-ASCII; some with markup characters or breaks.
std::string MakeText(TCorpusRandom& random);

// The bytes of a well-formed data file holding texts, with random bytes in
// every field the program does not interpret.
std::string MakeDataFile(const std::vector<std::string>& texts, TCorpusRandom& random);

// Writes the tree below root (created when missing). Relative names look like
// text\menus\menu_003.std.
TCorpusStats WriteCorpus(const std::string& root, const TCorpusOptions& options);

}  // namespace glossmith
