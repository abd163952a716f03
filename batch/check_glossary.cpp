// SPDX-License-Identifier: MIT
#include "batch/check_glossary.h"

#include <algorithm>

#include "batch/check_pair.h"
#include "support/errors.h"
#include "support/fileio.h"
#include "support/textcodec.h"

namespace glossmith {

namespace {

char32_t Fold(char32_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return c + 0x20;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x130)  // İ
            return 'i';
        if (c == 0x178)
            return 0xFF;
        const bool evenUpper = (c <= 0x137) || (c >= 0x14A && c <= 0x177);
        const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if ((evenUpper && c % 2 == 0) || (oddUpper && c % 2 == 1))
            return c + 1;
        return c;
    }
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return c + 0x20;
    if (c == 0x3C2)  // final sigma
        return 0x3C3;
    if (c == 0x386)
        return 0x3AC;
    if (c >= 0x388 && c <= 0x38A)
        return c + 0x25;
    if (c == 0x38C)
        return 0x3CC;
    if (c == 0x38E || c == 0x38F)
        return c + 0x3F;
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    if (c >= 0x410 && c <= 0x42F)
        return c + 0x20;
    return c;
}

// Letters, digits and '_'; beyond ASCII whatever is no punctuation or space.
bool IsWordCharacter(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (c < 0xC0)
        return c == 0xAA || c == 0xB5 || c == 0xBA;
    if (c == 0xD7 || c == 0xF7)
        return false;
    return !((c >= 0x2000 && c <= 0x206F) || (c >= 0x2E00 && c <= 0x2E7F) || (c >= 0x3000 && c <= 0x303F) ||
             (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF1A && c <= 0xFF20) ||
             (c >= 0xFF3B && c <= 0xFF40) || (c >= 0xFF5B && c <= 0xFF65) || c == 0xFEFF);
}

// The code point before byte at of UTF-8 text, or 0 at its start.
char32_t Before(std::string_view text, std::size_t at)
{
    if (at == 0)
        return 0;
    std::size_t start = at - 1;
    while (start > 0 && at - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    std::size_t length = 1;
    return CodePointAt(text, start, length);
}

char32_t First(std::string_view text)
{
    std::size_t length = 1;
    return text.empty() ? 0 : CodePointAt(text, 0, length);
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// One row of a CSV text from at (RFC 4180: quoted fields may hold the
// delimiter, quotes doubled and line breaks); at moves past its line break,
// line counts the lines it took.
bool NextRow(std::string_view text, std::size_t& at, char delimiter, std::size_t& line,
             std::vector<std::string>& fields, const std::string& path)
{
    fields.clear();
    if (at >= text.size())
        return false;
    const std::size_t rowLine = line;
    std::string field;
    for (;;) {
        field.clear();
        if (at < text.size() && text[at] == '"') {
            ++at;
            for (;;) {
                if (at >= text.size())
                    throw TError(path, rowLine, "a quoted field is not closed before the end of the file");
                const char c = text[at++];
                if (c == '"') {
                    if (at < text.size() && text[at] == '"') {
                        field += '"';
                        ++at;
                        continue;
                    }
                    break;
                }
                line += c == '\n';
                field += c;
            }
            while (at < text.size() && text[at] != delimiter && text[at] != '\n' && text[at] != '\r') {
                if (text[at] != ' ' && text[at] != '\t')
                    throw TError(path, line, "text after the closing quote of a field");
                ++at;
            }
        } else {
            while (at < text.size() && text[at] != delimiter && text[at] != '\n' && text[at] != '\r')
                field += text[at++];
        }
        fields.push_back(field);
        if (at < text.size() && text[at] == delimiter) {
            ++at;
            continue;
        }
        if (at < text.size() && text[at] == '\r')
            ++at;
        if (at < text.size() && text[at] == '\n')
            ++at;
        ++line;
        return true;
    }
}

std::string Lower(std::string_view s)
{
    std::string out(Trim(s));
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 0x20);
    return out;
}

}  // namespace

void FoldCase(std::string_view text, std::string& out)
{
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u < 0x80) {
            out.push_back(static_cast<char>(u >= 'A' && u <= 'Z' ? u + 0x20 : u));
            ++i;
            continue;
        }
        std::size_t length = 1;
        const char32_t cp = CodePointAt(text, i, length);
        const char32_t folded = Fold(cp);
        if (folded == cp)
            out.append(text.substr(i, length));
        else
            AppendUTF8(out, folded);
        i += length;
    }
}

void FoldedWords(std::string_view text, std::string& folded, std::vector<std::string_view>& words)
{
    FoldCase(text, folded);
    words.clear();
    const std::string_view f = folded;
    std::size_t start = std::string_view::npos;
    for (std::size_t i = 0; i < f.size();) {
        std::size_t length = 1;
        const auto u = static_cast<unsigned char>(f[i]);
        const char32_t cp = u < 0x80 ? u : CodePointAt(f, i, length);
        if (IsWordCharacter(cp)) {
            if (start == std::string_view::npos)
                start = i;
        } else if (start != std::string_view::npos) {
            words.push_back(f.substr(start, i - start));
            start = std::string_view::npos;
        }
        i += length;
    }
    if (start != std::string_view::npos)
        words.push_back(f.substr(start));
}

bool TGlossary::Add(std::string_view term, std::string_view translations, std::size_t line)
{
    term = Trim(term);
    std::string folded;
    std::vector<std::string_view> words;
    FoldedWords(term, folded, words);
    if (words.empty())
        return false;
    std::string key;
    for (const std::string_view w : words)
        key.append(key.empty() ? "" : " ").append(w);
    const auto [at, fresh] = FByTerm.try_emplace(key, static_cast<std::uint32_t>(FTerms.size()));
    if (fresh) {
        TTerm t;
        t.term.assign(term);
        FoldCase(term, t.foldedTerm);
        t.words.assign(words.begin(), words.end());
        t.line = line;
        FTerms.push_back(std::move(t));
        FByFirstWord[FTerms.back().words.front()].push_back(at->second);
    }
    TTerm& t = FTerms[at->second];
    const auto add = [&](std::string_view rendering) {
        rendering = Trim(rendering);
        if (rendering.empty())
            rendering = t.term;
        std::string f;
        FoldCase(rendering, f);
        if (std::find(t.folded.begin(), t.folded.end(), f) != t.folded.end())
            return;
        t.translations.emplace_back(rendering);
        t.folded.push_back(std::move(f));
    };
    for (std::size_t from = 0;;) {
        const std::size_t bar = translations.find('|', from);
        add(translations.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from));
        if (bar == std::string_view::npos)
            break;
        from = bar + 1;
    }
    return true;
}

const std::vector<std::uint32_t>* TGlossary::StartingWith(std::string_view word) const
{
    const auto at = FByFirstWord.find(word);
    return at == FByFirstWord.end() || at->second.empty() ? nullptr : &at->second;
}

std::shared_ptr<const TGlossary> ParseGlossary(std::string_view text, const std::string& path)
{
    const std::size_t bad = FindInvalidUTF8(text);
    if (bad != std::string::npos)
        throw TError(path + ": byte " + std::to_string(bad) + " is not valid UTF-8; a glossary is UTF-8 text");
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    const std::string_view headerLine = text.substr(0, text.find('\n'));
    const char delimiter = headerLine.find('\t') != std::string_view::npos  ? '\t'
                           : headerLine.find(',') == std::string_view::npos &&
                                   headerLine.find(';') != std::string_view::npos
                               ? ';'
                               : ',';
    std::size_t at = 0, line = 1;
    std::vector<std::string> fields;
    if (!NextRow(text, at, delimiter, line, fields, path))
        throw TError(path, 1, "the glossary is empty; expected a header row naming the columns term and translation");
    std::size_t termColumn = fields.size(), translationColumn = fields.size();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string name = Lower(fields[i]);
        if (name == "term" && termColumn == fields.size())
            termColumn = i;
        else if (name == "translation" && translationColumn == fields.size())
            translationColumn = i;
    }
    if (termColumn == fields.size() || translationColumn == fields.size())
        throw TError(path, 1, "the header row must name the columns term and translation");
    auto glossary = std::make_shared<TGlossary>();
    for (;;) {
        const std::size_t rowLine = line;
        if (!NextRow(text, at, delimiter, line, fields, path))
            break;
        if (std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return Trim(f).empty(); }))
            continue;  // a blank row
        const std::string term = termColumn < fields.size() ? fields[termColumn] : "";
        const std::string translation = translationColumn < fields.size() ? fields[translationColumn] : "";
        if (Trim(term).empty())
            throw TError(path, rowLine, "the row has a translation but no term");
        if (!glossary->Add(term, translation, rowLine))
            throw TError(path, rowLine, "the term \"" + term + "\" holds no letter or digit");
    }
    return glossary;
}

std::shared_ptr<const TGlossary> ReadGlossary(const std::string& path)
{
    return ParseGlossary(ReadWholeFile(path), path);
}

namespace checks {

// Each term the source holds as a word, once, in order of first sight;
// a finding where the translation holds none of its translations at the
// start of a word.
void Glossary(TPairChecks& pair)
{
    const TGlossary* glossary = pair.options->glossary.get();
    if (glossary == nullptr || glossary->Terms().empty())
        return;
    FoldedWords(pair.source, pair.glossarySource, pair.glossaryWords);
    const std::vector<std::string_view>& words = pair.glossaryWords;
    pair.glossarySeen.clear();
    bool translationFolded = false;
    for (std::size_t w = 0; w < words.size(); ++w) {
        const std::vector<std::uint32_t>* candidates = glossary->StartingWith(words[w]);
        if (candidates == nullptr)
            continue;
        for (const std::uint32_t index : *candidates) {
            const TGlossary::TTerm& term = glossary->Terms()[index];
            if (w + term.words.size() > words.size() ||
                !std::equal(term.words.begin() + 1, term.words.end(), words.begin() + static_cast<std::ptrdiff_t>(w) + 1))
                continue;
            if (std::find(pair.glossarySeen.begin(), pair.glossarySeen.end(), index) != pair.glossarySeen.end())
                continue;
            pair.glossarySeen.push_back(index);
            if (!translationFolded) {
                FoldCase(pair.translation, pair.glossaryTranslation);
                translationFolded = true;
            }
            const std::string_view t = pair.glossaryTranslation;
            const bool rendered = std::any_of(term.folded.begin(), term.folded.end(), [&](const std::string& r) {
                for (std::size_t at = t.find(r); at != std::string_view::npos; at = t.find(r, at + 1))
                    if (!IsWordCharacter(Before(t, at)) || !IsWordCharacter(First(r)))
                        return true;
                return false;
            });
            if (rendered)
                continue;
            std::string& m = pair.Start("[glossary] the source has ");
            AppendShown(m, term.term);
            if (term.Kept()) {
                m += ", the translation not: the glossary keeps it as it is";
            } else {
                m += term.translations.size() == 1 ? ", the translation not the glossary's "
                                                   : ", the translation none of the glossary's ";
                for (std::size_t i = 0; i < term.translations.size(); ++i) {
                    if (i != 0)
                        m += ", ";
                    AppendShown(m, term.translations[i]);
                }
            }
            pair.Found(TCheck::Glossary);
        }
    }
}

}  // namespace checks

}  // namespace glossmith
