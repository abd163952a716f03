// SPDX-License-Identifier: MIT
#include "batch/workbench.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "support/errors.h"
#include "support/fileio.h"
#include "support/textcodec.h"

namespace glossmith {

namespace {

// The lower case of a two-byte UTF-8 letter (lead, trail), in place; its
// upper and lower case are both two bytes long in the ranges folded.
void FoldTwo(unsigned char& lead, unsigned char& trail)
{
    const char32_t cp = ((lead & 0x1Fu) << 6) | (trail & 0x3Fu);
    char32_t lower = cp;
    if ((cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) || (cp >= 0x391 && cp <= 0x3AB && cp != 0x3A2) ||
        (cp >= 0x410 && cp <= 0x42F))
        lower = cp + 0x20;
    else if (cp == 0x386)
        lower = 0x3AC;
    else if (cp >= 0x388 && cp <= 0x38A)
        lower = cp + 37;
    else if (cp == 0x38C)
        lower = 0x3CC;
    else if (cp == 0x38E || cp == 0x38F)
        lower = cp + 63;
    else if (cp >= 0x400 && cp <= 0x40F)
        lower = cp + 0x50;
    else if (cp >= 0x100 && cp <= 0x137 && cp % 2 == 0)
        lower = cp + 1;
    else if (cp >= 0x139 && cp <= 0x148 && cp % 2 == 1)
        lower = cp + 1;
    else if (cp >= 0x14A && cp <= 0x177 && cp % 2 == 0)
        lower = cp + 1;
    else if (cp == 0x179 || cp == 0x17B || cp == 0x17D)
        lower = cp + 1;
    else if (cp >= 0x460 && cp <= 0x4FF && cp % 2 == 0 && !(cp >= 0x482 && cp <= 0x489))
        lower = cp + 1;
    if (lower == cp || lower > 0x7FF)
        return;
    lead = static_cast<unsigned char>(0xC0 | (lower >> 6));
    trail = static_cast<unsigned char>(0x80 | (lower & 0x3F));
}

bool IsWordByte(unsigned char c)
{
    return c >= 0x80 || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// text into out with the ASCII capitals lowered, eight bytes at a time (the
// other bytes as they are): what an ASCII pattern is looked for in.
void LowerASCII(std::string_view text, std::string& out)
{
    out.resize(text.size());
    std::size_t i = 0;
    constexpr std::uint64_t kHigh = 0x8080808080808080ull, kLow7 = 0x7F7F7F7F7F7F7F7Full;
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t x;
        std::memcpy(&x, text.data() + i, 8);
        const std::uint64_t h = x & kLow7;
        const std::uint64_t geA = h + kOnes * (0x80 - 'A');   // high bit: h >= 'A'
        const std::uint64_t gtZ = h + kOnes * (0x7F - 'Z');   // high bit: h > 'Z'
        const std::uint64_t upper = (geA ^ gtZ) & ~x & kHigh;  // ASCII and in 'A'..'Z'
        x |= upper >> 2;                                       // + 0x20
        std::memcpy(out.data() + i, &x, 8);
    }
    for (; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        out[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
}

// The marks of the edit pane.
constexpr std::string_view kMarkLF = "\xE2\x86\xB5";                // ↵
constexpr std::string_view kMarkCR = "\xE2\x90\x8D";                // ␍
constexpr std::string_view kMarkCRLF = "\xE2\x90\x8D\xE2\x90\x8A";  // ␍␊

std::string Escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

bool Unescape(std::string_view text, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return false;
        switch (text[i]) {
        case '\\': out += '\\'; break;
        case 't': out += '\t'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        default: return false;
        }
    }
    return true;
}

std::vector<std::string_view> SplitTabs(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            return fields;
        start = tab + 1;
    }
}

constexpr std::string_view kRecoveryHeader = "glossmith workbench recovery 1";

}  // namespace

namespace {
void FoldInPlace(std::string& out)
{
    for (std::size_t i = 0; i < out.size(); ++i) {
        auto c = static_cast<unsigned char>(out[i]);
        if (c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c + 32);
        } else if ((c & 0xE0) == 0xC0 && i + 1 < out.size() && (static_cast<unsigned char>(out[i + 1]) & 0xC0) == 0x80) {
            auto trail = static_cast<unsigned char>(out[i + 1]);
            FoldTwo(c, trail);
            out[i] = static_cast<char>(c);
            out[i + 1] = static_cast<char>(trail);
            ++i;
        }
    }
}
}  // namespace

std::string FoldCase(std::string_view text)
{
    std::string out(text);
    FoldInPlace(out);
    return out;
}

TSearchMatcher::TSearchMatcher(TSearchQuery query) : FQuery(std::move(query))
{
    FFolded = FQuery.matchCase ? FQuery.pattern : FoldCase(FQuery.pattern);
    FASCII = !FQuery.matchCase && !FQuery.regex && !FFolded.empty() &&
             std::all_of(FFolded.begin(), FFolded.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (FQuery.regex && !FQuery.pattern.empty()) {
        auto flags = std::regex::ECMAScript | std::regex::optimize;
        if (!FQuery.matchCase)
            flags |= std::regex::icase;
        try {
            FRegex = std::make_shared<const std::regex>(FQuery.pattern, flags);
        } catch (const std::regex_error& e) {
            throw TError(std::string("the regular expression is not valid: ") + e.what());
        }
    }
}

bool TSearchMatcher::WordAt(std::string_view text, std::size_t at, std::size_t length) const
{
    if (!FQuery.wholeWord)
        return true;
    if (at > 0 && IsWordByte(static_cast<unsigned char>(text[at - 1])))
        return false;
    const std::size_t end = at + length;
    return end >= text.size() || !IsWordByte(static_cast<unsigned char>(text[end]));
}

bool TSearchMatcher::FindFrom(std::string_view text, std::string_view folded, std::size_t from, std::size_t& at,
                              std::size_t& length) const
{
    if (FRegex) {
        std::match_results<std::string_view::const_iterator> m;
        auto begin = text.begin() + static_cast<std::ptrdiff_t>(from);
        while (begin <= text.end()) {
            const auto flags = begin == text.begin() ? std::regex_constants::match_default
                                                     : std::regex_constants::match_prev_avail;
            if (!std::regex_search(begin, text.end(), m, *FRegex, flags))
                return false;
            at = static_cast<std::size_t>(m[0].first - text.begin());
            length = static_cast<std::size_t>(m.length(0));
            if (length != 0 && WordAt(text, at, length))
                return true;
            if (m[0].first == text.end())
                return false;
            begin = m[0].first + 1;
        }
        return false;
    }
    for (std::size_t pos = from;;) {
        const std::size_t hit = folded.find(FFolded, pos);
        if (hit == std::string_view::npos)
            return false;
        if (WordAt(text, hit, FFolded.size())) {
            at = hit;
            length = FFolded.size();
            return true;
        }
        pos = hit + 1;
    }
}

bool TSearchMatcher::Matches(std::string_view value, std::string_view translation) const
{
    if (Empty())
        return true;
    const auto in = [this](std::string_view text) {
        if (FASCII) {
            // Folding never makes ASCII of other bytes: lowering the ASCII
            // capitals is enough, and far quicker than folding.
            thread_local std::string lowered;
            LowerASCII(text, lowered);
            const std::string_view in(lowered);
            for (std::size_t at = in.find(FFolded); at != std::string_view::npos; at = in.find(FFolded, at + 1))
                if (WordAt(text, at, FFolded.size()))
                    return true;
            return false;
        }
        if (text.size() < (FRegex ? 1 : FFolded.size()))
            return false;
        std::size_t at = 0, length = 0;
        if (FRegex || FQuery.matchCase)
            return FindFrom(text, text, 0, at, length);
        thread_local std::string folded;  // kept from text to text: no allocation for most
        folded.assign(text);
        FoldInPlace(folded);
        return FindFrom(text, folded, 0, at, length);
    };
    using C = TSearchQuery::TColumn;
    return (FQuery.column != C::Translation && in(value)) || (FQuery.column != C::Text && in(translation));
}

std::vector<std::pair<std::size_t, std::size_t>> TSearchMatcher::Find(std::string_view text) const
{
    std::vector<std::pair<std::size_t, std::size_t>> found;
    if (Empty())
        return found;
    const std::string folded = FRegex || FQuery.matchCase ? std::string() : FoldCase(text);
    const std::string_view in = FRegex || FQuery.matchCase ? text : std::string_view(folded);
    std::size_t from = 0, at = 0, length = 0;
    while (from <= text.size() && FindFrom(text, in, from, at, length)) {
        found.emplace_back(at, length);
        from = at + length;
    }
    return found;
}

std::string TSearchMatcher::Replace(std::string_view text, std::string_view replacement, std::size_t& count) const
{
    const auto found = Find(text);
    count = found.size();
    std::string out;
    std::size_t last = 0;
    for (const auto& [at, length] : found) {
        out.append(text.substr(last, at - last));
        if (FRegex) {
            std::match_results<std::string_view::const_iterator> m;
            const auto begin = text.begin() + static_cast<std::ptrdiff_t>(at);
            const auto end = begin + static_cast<std::ptrdiff_t>(length);
            std::regex_match(begin, end, m, *FRegex);
            out += m.format(std::string(replacement));
        } else {
            out.append(replacement);
        }
        last = at + length;
    }
    out.append(text.substr(last));
    return out;
}

std::vector<TReplacement> PlanReplace(const TMyItems& items, const std::vector<std::uint32_t>& indices,
                                      const TSearchMatcher& matcher, std::string_view replacement)
{
    std::vector<TReplacement> plan;
    for (const std::uint32_t index : indices) {
        const std::string& before = items.Items(index)->ItemTranslation();
        std::size_t count = 0;
        std::string after = matcher.Replace(before, replacement, count);
        if (count != 0 && after != before)
            plan.push_back({index, before, std::move(after), count});
    }
    return plan;
}

TBreak BreakOf(std::string_view text)
{
    const std::size_t at = text.find_first_of("\r\n");
    if (at == std::string_view::npos || text[at] == '\n')
        return TBreak::LF;
    return at + 1 < text.size() && text[at + 1] == '\n' ? TBreak::CRLF : TBreak::CR;
}

const char* BreakText(TBreak kind)
{
    switch (kind) {
    case TBreak::CRLF: return "\r\n";
    case TBreak::CR: return "\r";
    case TBreak::LF: break;
    }
    return "\n";
}

std::string ShowMarks(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out.append(kMarkCRLF).append("\n");
            ++i;
        } else if (c == '\r') {
            out.append(kMarkCR).append("\n");
        } else if (c == '\n') {
            out.append(kMarkLF).append("\n");
        } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
            AppendUTF8(out, c == 0x7F ? char32_t{0x2421} : char32_t{0x2400} + c);
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string FromShown(std::string_view shown, TBreak typed)
{
    std::string out;
    out.reserve(shown.size());
    const auto markedBreak = [&](std::size_t i, std::string_view mark) {
        return shown.substr(i, mark.size()) == mark && i + mark.size() < shown.size() && shown[i + mark.size()] == '\n';
    };
    for (std::size_t i = 0; i < shown.size();) {
        if (markedBreak(i, kMarkCRLF)) {
            out += "\r\n";
            i += kMarkCRLF.size() + 1;
        } else if (markedBreak(i, kMarkCR)) {
            out += '\r';
            i += kMarkCR.size() + 1;
        } else if (markedBreak(i, kMarkLF)) {
            out += '\n';
            i += kMarkLF.size() + 1;
        } else if (shown[i] == '\n' || shown[i] == '\r') {
            out += BreakText(typed);
            i += shown[i] == '\r' && i + 1 < shown.size() && shown[i + 1] == '\n' ? 2 : 1;
        } else {
            std::size_t length = 1;
            const char32_t cp = CodePointAt(shown, i, length);
            if ((cp >= 0x2400 && cp < 0x2420 && cp != 0x2409) || cp == 0x2421)
                out += static_cast<char>(cp == 0x2421 ? 0x7F : cp - 0x2400);
            else
                out.append(shown.substr(i, length));
            i += length;
        }
    }
    return out;
}

TEditMerge MergeEdits(const std::vector<TEdit>& edits, const TTheirs& theirs)
{
    TEditMerge merge;
    for (const TEdit& edit : edits) {
        const auto now = theirs(edit.fileName, edit.id);
        if (!now) {
            merge.conflicts.push_back({edit, true, {}, {}, {}});
            continue;
        }
        const TTheirItem& their = *now;
        if (their.translation == edit.translation && their.state == edit.state && their.value == edit.baseValue) {
            ++merge.same;
        } else if (their.translation == edit.baseTranslation && their.state == edit.baseState &&
                   their.value == edit.baseValue) {
            merge.kept.push_back(edit);
        } else {
            merge.conflicts.push_back({edit, false, std::string(their.value), std::string(their.translation),
                                       std::string(their.state)});
        }
    }
    return merge;
}

std::string RecoveryFileName(const std::string& file)
{
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (const char c : file) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char name[64];
    std::snprintf(name, sizeof name, "workbench-%016llx.recovery", static_cast<unsigned long long>(hash));
    return name;
}

void WriteRecovery(const std::string& path, const TRecovery& recovery)
{
    std::string out;
    out.append(kRecoveryHeader).append("\n");
    out.append("file\t").append(Escape(recovery.file)).append("\t").append(std::to_string(recovery.fileSize));
    out.append("\t").append(std::to_string(recovery.fileTime)).append("\n");
    for (const TEdit& e : recovery.edits) {
        out.append("edit\t").append(Escape(e.fileName)).append("\t").append(std::to_string(e.id));
        out.append("\t").append(Escape(e.baseValue)).append("\t").append(Escape(e.baseTranslation));
        out.append("\t").append(Escape(e.translation)).append("\t").append(Escape(e.baseState));
        out.append("\t").append(Escape(e.state)).append("\n");
    }
    out.append("end\n");
    WriteFileAtomically(path, [&](TOutputFile& file) { file.Write(out); });
}

std::optional<TRecovery> ReadRecovery(const std::string& path)
{
    if (!FileExists(path))
        return std::nullopt;
    const std::string text = ReadWholeFile(path);
    TRecovery recovery;
    std::size_t lineNo = 0, start = 0;
    bool header = false, file = false, end = false;
    const auto bad = [&](const char* what) { return TError(path, lineNo, what); };
    while (start < text.size()) {
        const std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos)
            throw bad("the recovery file ends in the middle of a line");
        const std::string_view line(text.data() + start, nl - start);
        start = nl + 1;
        ++lineNo;
        if (end)
            throw bad("text after the end of the recovery file");
        if (!header) {
            if (line != kRecoveryHeader)
                throw bad("not a recovery file of the workbench");
            header = true;
            continue;
        }
        const auto fields = SplitTabs(line);
        if (fields[0] == "end" && fields.size() == 1) {
            end = true;
        } else if (fields[0] == "file" && fields.size() == 4 && !file) {
            std::int64_t time = 0;
            unsigned long long size = 0;
            if (!Unescape(fields[1], recovery.file) || std::sscanf(std::string(fields[2]).c_str(), "%llu", &size) != 1 ||
                std::sscanf(std::string(fields[3]).c_str(), "%lld", reinterpret_cast<long long*>(&time)) != 1)
                throw bad("the line of the exchange file cannot be read");
            recovery.fileSize = size;
            recovery.fileTime = time;
            file = true;
        } else if (fields[0] == "edit" && fields.size() == 8 && file) {
            TEdit e;
            long long id = 0;
            if (!Unescape(fields[1], e.fileName) || std::sscanf(std::string(fields[2]).c_str(), "%lld", &id) != 1 ||
                !Unescape(fields[3], e.baseValue) || !Unescape(fields[4], e.baseTranslation) ||
                !Unescape(fields[5], e.translation) || !Unescape(fields[6], e.baseState) ||
                !Unescape(fields[7], e.state))
                throw bad("an edit that cannot be read");
            e.id = static_cast<std::int32_t>(id);
            recovery.edits.push_back(std::move(e));
        } else {
            throw bad("a line the recovery file does not have");
        }
    }
    if (!end)
        throw bad("the recovery file is not complete");
    return recovery;
}

}  // namespace glossmith
