// SPDX-License-Identifier: MIT
// The checks of one translation against its source, and the wording their
// findings share with the checks of the whole file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "batch/check.h"
#include "batch/check_tokens.h"

namespace glossmith {

// Where the checks put their findings: each message in full, with its check.
class TFindings {
public:
    virtual void Found(TCheck check, const std::string& message) = 0;

protected:
    ~TFindings() = default;
};

// The checks of one translation against its source (the Pair rows of
// kCheckTable), and what their functions share: the texts, their tokens, and
// buffers kept from pair to pair.
class TPairChecks {
public:
    // Runs every Pair check that options enable, in the order of the table.
    void Check(std::string_view source, std::string_view translation, const TCheckOptions& options,
               TFindings& out);

    // For the check functions: the pair checked and its tokens.
    std::string_view source, translation;
    TTokens sourceTokens, translationTokens;
    const TCheckOptions* options = nullptr;
    // The translation is blanks only where the source is not, and the blank
    // check is on: the whitespace check then leaves it to that one.
    bool blankFinding = false;
    bool blankSource = false, blankTranslation = false;

    // The message being worded, started anew with text.
    std::string message;
    std::string& Start(const char* text) { return message.assign(text); }
    // Hands on message as a finding of check.
    void Found(TCheck check) { FOut->Found(check, message); }

    // The tokens of a kind of both texts, each list sorted, in s and t.
    void Sorted(TKind kind);
    // Each token of s and t whose count differs, in sorted order, a finding
    // "what TOKEN: 1 in the source, 0 in the translation"; the number found.
    std::size_t CompareSorted(const char* what, TCheck check);
    void CompareCounts(TKind kind, const char* what, TCheck check)
    {
        Sorted(kind);
        CompareSorted(what, check);
    }
    std::vector<std::string_view> s, t;
    // The numbers check's texts without placeholders, the numbers of one
    // and those already compared (views of those texts, or of numbersBuilt).
    std::string numberSource, numberTranslation;
    std::vector<std::string_view> numbers, numbersSeen;
    std::deque<std::string> numbersBuilt;
    // The glossary check's texts case folded, the source's words and the
    // terms already looked at.
    std::string glossarySource, glossaryTranslation;
    std::vector<std::string_view> glossaryWords;
    std::vector<std::uint32_t> glossarySeen;

private:
    TFindings* FOut = nullptr;
};

// Wording shared by the checks.
void AppendNumber(std::string& out, std::size_t n);
// "1 in the source, 0 in the translation"
void AppendCounts(std::string& out, std::size_t source, std::size_t translation);
// A text in double quotes, with line breaks and tabs as \n, \r and \t.
void AppendShown(std::string& out, std::string_view s);
// "'ő' U+0151"
void AppendCharacter(std::string& out, char32_t cp);
std::string Plural(std::size_t n, const char* word);

}  // namespace glossmith
