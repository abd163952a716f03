// SPDX-License-Identifier: MIT
// The tokens the checks of a translation compare with its source: printf
// and brace placeholders, tags, entities, control characters, tabs and line
// breaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace glossmith {

enum TKind : std::uint8_t { kOrdered, kPositional, kBrace, kTag, kEntity, kControl };

// The tokens of one text: printf placeholders without position (in order)
// and with one (%1$s), brace placeholders, tags, entities, control
// characters, and the counts of tabs and line breaks. Reused from text to
// text, so that checking allocates nothing once it has warmed up.
// Length of the printf or brace placeholder or the entity at t[i] ("%1$s",
// "{0}", "&#233;"), 0 when none starts there: their digits are no numbers.
std::size_t CodeLength(std::string_view t, std::size_t i);

class TTokens {
public:
    std::size_t tabs = 0, crlf = 0, lf = 0, cr = 0;

    void Read(std::string_view t);

    // The tokens of a kind, in text order, into out (replacing what it held).
    void Get(TKind kind, std::vector<std::string_view>& out) const
    {
        out.clear();
        for (const TToken& token : FTokens)
            if (token.kind == kind)
                out.push_back((token.keyed ? std::string_view(FKeys) : FText).substr(token.begin, token.size));
    }

    std::size_t Breaks() const { return crlf + lf + cr; }

private:
    struct TToken {
        TKind kind;
        bool keyed;  // in FKeys, else in the text
        std::size_t begin, size;
    };

    void Add(TKind kind, std::size_t begin, std::size_t size) { FTokens.push_back({kind, false, begin, size}); }
    void AddKey(TKind kind, std::size_t begin) { FTokens.push_back({kind, true, begin, FKeys.size() - begin}); }

    std::string_view FText;
    std::vector<TToken> FTokens;
    std::string FKeys;  // tokens not found as such in the text: tags without attributes, code points
};

}  // namespace glossmith
