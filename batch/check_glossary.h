// SPDX-License-Identifier: MIT
// The glossary check's terms: read from a CSV or TSV file, found in a source
// as words, case aside.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace glossmith {

class TGlossary {
public:
    struct TTerm {
        std::string term;                       // as the glossary writes it
        std::vector<std::string> translations;  // as written; the term itself where it is kept as it is
        std::vector<std::string> words;         // of the term, case folded
        std::vector<std::string> folded;        // the translations, case folded
        std::string foldedTerm;
        std::size_t line = 0;                   // in the glossary file, of its first row
        // The term is kept as it is (a name): its one translation is itself.
        bool Kept() const { return folded.size() == 1 && folded.front() == foldedTerm; }
    };

    // Adds a term with its translations ("Zauberer|Magier"; "" or the term
    // itself: kept as it is). A term given twice gathers the translations of
    // both. False when the term holds no word (no letter or digit).
    bool Add(std::string_view term, std::string_view translations, std::size_t line = 0);

    const std::vector<TTerm>& Terms() const { return FTerms; }
    // The terms whose first word is word (case folded).
    const std::vector<std::uint32_t>* StartingWith(std::string_view word) const;

private:
    // Found by a view of a word, without a string made for it.
    struct THash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::vector<TTerm> FTerms;
    std::unordered_map<std::string, std::vector<std::uint32_t>, THash, std::equal_to<>> FByFirstWord;
    std::unordered_map<std::string, std::uint32_t> FByTerm;  // the folded words, joined by a space
};

// Reads a glossary: UTF-8 CSV or TSV (the header row tells the delimiter: a
// tab, ';' or ','), a byte-order mark optional, a header naming the columns
// term and translation (in any case and order, other columns aside). Throws
// TError naming the file and the line.
std::shared_ptr<const TGlossary> ReadGlossary(const std::string& path);
std::shared_ptr<const TGlossary> ParseGlossary(std::string_view text, const std::string& path);

// Case folding of text, for the glossary's comparisons: ASCII, Latin-1,
// Latin Extended-A, Greek and Cyrillic letters to lower case; out is
// replaced.
void FoldCase(std::string_view text, std::string& out);
// The words of text (runs of letters, digits and '_'; any character beyond
// ASCII that is no punctuation or space counts as a letter), case folded,
// into folded (replaced), as views of it in words.
void FoldedWords(std::string_view text, std::string& folded, std::vector<std::string_view>& words);

}  // namespace glossmith
