#include "batch/check.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "support/errors.h"
#include "support/fileio.h"
#include "support/textcodec.h"

namespace glossmith {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Length of the printf conversion starting at text[i] == '%', 0 when there is
// none. A blank flag is not accepted: "50% off" is text, not "% o".
std::size_t PrintfLength(std::string_view t, std::size_t i)
{
    std::size_t p = i + 1;
    const auto digits = [&] {
        while (p < t.size() && IsDigit(t[p]))
            ++p;
    };
    std::size_t save = p;
    digits();
    if (p > save && p < t.size() && t[p] == '$')
        ++p;  // %1$s
    else
        p = save;
    while (p < t.size() && (t[p] == '-' || t[p] == '+' || t[p] == '#' || t[p] == '0' || t[p] == '\''))
        ++p;
    if (p < t.size() && t[p] == '*')
        ++p;
    else
        digits();
    if (p < t.size() && t[p] == '.') {
        ++p;
        if (p < t.size() && t[p] == '*')
            ++p;
        else
            digits();
    }
    for (const char* length : {"hh", "ll", "h", "l", "L", "q", "j", "z", "t", "I64", "I32"}) {
        const std::string_view l(length);
        if (t.substr(p, l.size()) == l) {
            p += l.size();
            break;
        }
    }
    if (p < t.size() && std::string_view("diouxXeEfFgGaAcCsSpn@").find(t[p]) != std::string_view::npos)
        return p + 1 - i;
    return 0;
}

// Length of the brace placeholder at text[i] == '{': {0}, {name}, {0:N2}.
std::size_t BraceLength(std::string_view t, std::size_t i)
{
    std::size_t p = i + 1;
    while (p < t.size() && (IsAlpha(t[p]) || IsDigit(t[p]) || t[p] == '_'))
        ++p;
    if (p == i + 1)
        return 0;
    if (p < t.size() && (t[p] == ':' || t[p] == ',')) {
        while (p < t.size() && t[p] != '}' && t[p] != '{')
            ++p;
    }
    return p < t.size() && t[p] == '}' ? p + 1 - i : 0;
}

// The tag at text[i] == '<' as "<b>", "</b>" or "<br/>" (attributes left out),
// with its length; 0 when it is no tag.
std::size_t TagLength(std::string_view t, std::size_t i, std::string& tag)
{
    std::size_t p = i + 1;
    const bool closing = p < t.size() && t[p] == '/';
    p += closing;
    const std::size_t nameStart = p;
    if (p >= t.size() || !IsAlpha(t[p]))
        return 0;
    while (p < t.size() && (IsAlpha(t[p]) || IsDigit(t[p]) || t[p] == '_' || t[p] == '-' || t[p] == ':' ||
                            t[p] == '.'))
        ++p;
    const std::string_view name = t.substr(nameStart, p - nameStart);
    while (p < t.size() && t[p] != '>' && t[p] != '<' && t[p] != '\n')
        ++p;
    if (p >= t.size() || t[p] != '>')
        return 0;
    const bool empty = !closing && t[p - 1] == '/';
    tag = std::string(closing ? "</" : "<") + std::string(name) + (empty ? "/>" : ">");
    return p + 1 - i;
}

struct TTokens {
    std::vector<std::string> ordered;       // printf placeholders without position, in order
    std::map<std::string, int> positional;  // printf placeholders with a position (%1$s)
    std::map<std::string, int> braces, tags, controls, entities;
    std::size_t tabs = 0, crlf = 0, lf = 0, cr = 0;
};

bool IsControl(char32_t cp)
{
    return (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || (cp >= 0x7F && cp <= 0x9F);
}

// Length of the entity-like text at t[i] == '&': "&nbsp;", "&#233;", "&#xE9;".
std::size_t EntityLength(std::string_view t, std::size_t i)
{
    std::size_t p = i + 1;
    if (p < t.size() && t[p] == '#') {
        ++p;
        const bool hex = p < t.size() && (t[p] == 'x' || t[p] == 'X');
        p += hex;
        const std::size_t digits = p;
        while (p < t.size() && (IsDigit(t[p]) || (hex && std::isxdigit(static_cast<unsigned char>(t[p])))))
            ++p;
        if (p == digits)
            return 0;
    } else {
        if (p >= t.size() || !IsAlpha(t[p]))
            return 0;
        while (p < t.size() && (IsAlpha(t[p]) || IsDigit(t[p])) && p - i <= 32)
            ++p;
    }
    return p < t.size() && t[p] == ';' ? p + 1 - i : 0;
}

bool IsPositional(std::string_view placeholder)
{
    std::size_t p = 1;
    while (p < placeholder.size() && IsDigit(placeholder[p]))
        ++p;
    return p > 1 && p < placeholder.size() && placeholder[p] == '$';
}

// The bytes that start a token; a text without any has none (the fast path).
bool MayHaveTokens(std::string_view t)
{
    for (char c : t) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || c == '%' || c == '{' || c == '<' || c == '&' || c == 0x7F || u == 0xC2)
            return true;
    }
    return false;
}

TTokens Tokens(std::string_view t)
{
    TTokens tokens;
    if (!MayHaveTokens(t))
        return tokens;
    for (std::size_t i = 0; i < t.size();) {
        std::size_t length = 0;
        std::string tag;
        const char c = t[i];
        if (c == '%' && i + 1 < t.size() && t[i + 1] == '%') {
            length = 2;
        } else if (c == '{' && i + 1 < t.size() && t[i + 1] == '{') {
            length = 2;
        } else if (c == '%' && (length = PrintfLength(t, i)) != 0) {
            const std::string placeholder(t.substr(i, length));
            if (IsPositional(placeholder))
                ++tokens.positional[placeholder];
            else
                tokens.ordered.push_back(placeholder);
        } else if (c == '{' && (length = BraceLength(t, i)) != 0) {
            ++tokens.braces[std::string(t.substr(i, length))];
        } else if (c == '<' && (length = TagLength(t, i, tag)) != 0) {
            ++tokens.tags[tag];
        } else if (c == '&' && (length = EntityLength(t, i)) != 0) {
            ++tokens.entities[std::string(t.substr(i, length))];
        } else if (c == '\t') {
            ++tokens.tabs;
            length = 1;
        } else if (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') {
            ++tokens.crlf;
            length = 2;
        } else if (c == '\n') {
            ++tokens.lf;
            length = 1;
        } else if (c == '\r') {
            ++tokens.cr;
            length = 1;
        } else {
            const char32_t cp = CodePointAt(t, i, length);
            if (IsControl(cp)) {
                char name[16];
                std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(cp));
                ++tokens.controls[name];
            }
        }
        i += length;
    }
    return tokens;
}

std::string Counts(std::size_t source, std::size_t translation)
{
    return std::to_string(source) + " in the source, " + std::to_string(translation) + " in the translation";
}

void CompareCounts(const std::map<std::string, int>& source, const std::map<std::string, int>& translation,
                   const std::string& what, std::vector<std::string>& out)
{
    std::map<std::string, std::pair<int, int>> both;
    for (const auto& [token, n] : source)
        both[token].first = n;
    for (const auto& [token, n] : translation)
        both[token].second = n;
    for (const auto& [token, counts] : both)
        if (counts.first != counts.second)
            out.push_back(what + token + ": " +
                          Counts(static_cast<std::size_t>(counts.first), static_cast<std::size_t>(counts.second)));
}

std::map<std::string, int> Multiset(const std::vector<std::string>& tokens)
{
    std::map<std::string, int> counts;
    for (const std::string& t : tokens)
        ++counts[t];
    return counts;
}

std::string Joined(const std::vector<std::string>& tokens)
{
    std::string out;
    for (const std::string& t : tokens)
        out += (out.empty() ? "" : " ") + t;
    return out;
}

void ComparePrintf(const TTokens& s, const TTokens& t, std::vector<std::string>& out)
{
    const std::size_t before = out.size();
    CompareCounts(Multiset(s.ordered), Multiset(t.ordered), "[printf] placeholder ", out);
    if (out.size() == before && s.ordered != t.ordered)
        out.push_back("[printf] placeholders without a position in another order: " + Joined(s.ordered) +
                      " in the source, " + Joined(t.ordered) +
                      " in the translation (they are filled in order; write %1$s, %2$d to reorder)");
    // With a position, each may be used any number of times.
    std::map<std::string, int> sSet, tSet;
    for (const auto& [token, n] : s.positional)
        sSet[token] = 1;
    for (const auto& [token, n] : t.positional)
        tSet[token] = 1;
    for (const auto& [token, n] : sSet)
        if (tSet.count(token) == 0)
            out.push_back("[printf] placeholder " + token + " of the source is not in the translation");
    for (const auto& [token, n] : tSet)
        if (sSet.count(token) == 0)
            out.push_back("[printf] placeholder " + token + " is not in the source");
}

std::string Breaks(const TTokens& t)
{
    std::string out;
    const auto add = [&](std::size_t n, const char* kind) {
        if (n != 0)
            out += (out.empty() ? "" : ", ") + std::to_string(n) + " " + kind;
    };
    add(t.crlf, "CR LF");
    add(t.lf, "LF");
    add(t.cr, "CR");
    return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool EndsWithBreak(std::string_view t) { return !t.empty() && (t.back() == '\n' || t.back() == '\r'); }
bool StartsWithBreak(std::string_view t) { return !t.empty() && (t.front() == '\n' || t.front() == '\r'); }

std::string Shown(std::string_view s)
{
    std::string out = "\"";
    for (char c : s) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

std::string_view Leading(std::string_view t)
{
    std::size_t n = 0;
    while (n < t.size() && IsBlank(t[n]))
        ++n;
    return t.substr(0, n);
}

std::string_view Trailing(std::string_view t)
{
    std::size_t n = 0;
    while (n < t.size() && IsBlank(t[t.size() - 1 - n]))
        ++n;
    return t.substr(t.size() - n);
}

std::string Plural(std::size_t n, const char* word)
{
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// Characters, not bytes: what a text box holds.
std::size_t Characters(std::string_view t)
{
    std::size_t n = 0;
    for (char c : t)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

std::string Character(char32_t cp)
{
    std::string out = "'";
    AppendUTF8(out, cp);
    char code[16];
    std::snprintf(code, sizeof code, "' U+%04X", static_cast<unsigned>(cp));
    return out + code;
}

std::string Ratio(double r)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", r);
    return text;
}

// Code points of text that charset lacks, in order of first use, each once.
void MissingIn(std::string_view text, const std::vector<bool>& charset, std::vector<char32_t>& out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u < 0x80) {  // ASCII: most of any text
            if (u >= 0x20 && u != 0x7F && !charset[u] && std::find(out.begin(), out.end(), u) == out.end())
                out.push_back(u);
            ++i;
            continue;
        }
        std::size_t length = 1;
        const char32_t cp = CodePointAt(text, i, length);
        if (!IsControl(cp) && (cp >= charset.size() || !charset[cp]) &&
            std::find(out.begin(), out.end(), cp) == out.end())
            out.push_back(cp);
        i += length;
    }
}

void AddCharacters(std::string_view text, std::vector<bool>& charset)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u < 0x80) {
            charset[u] = true;
            ++i;
            continue;
        }
        std::size_t length = 1;
        const char32_t cp = CodePointAt(text, i, length);
        if (cp < charset.size())
            charset[cp] = true;
        i += length;
    }
}

constexpr const char* kCheckNames[kCheckCount] = {
    "printf", "brace", "tags",       "newlines", "tabs",  "whitespace",  "control",
    "entities", "blank", "duplicates", "glyphs", "length", "consistency",
};

}  // namespace

const char* CheckName(TCheck check)
{
    return kCheckNames[static_cast<std::size_t>(check)];
}

bool CheckFromName(std::string_view name, TCheck& check)
{
    for (std::size_t i = 0; i < kCheckCount; ++i)
        if (name == kCheckNames[i]) {
            check = static_cast<TCheck>(i);
            return true;
        }
    return false;
}

std::string CheckNames()
{
    std::string out;
    for (const char* name : kCheckNames)
        out += (out.empty() ? "" : ", ") + std::string(name);
    return out;
}

std::vector<bool> ReadCharset(const std::string& path)
{
    const std::string text = ReadWholeFile(path);
    const std::size_t bad = FindInvalidUTF8(text);
    if (bad != std::string::npos)
        throw TError(path + ": byte " + std::to_string(bad) + " is not valid UTF-8; a character set file is UTF-8 text");
    std::vector<bool> charset(0x110000, false);
    std::string_view view = text;
    if (view.substr(0, 3) == "\xEF\xBB\xBF")
        view.remove_prefix(3);
    AddCharacters(view, charset);
    return charset;
}

std::vector<std::string> CheckTranslation(std::string_view source, std::string_view translation,
                                          const TCheckOptions& options)
{
    std::vector<std::string> out;
    const TTokens s = Tokens(source), t = Tokens(translation);
    if (options.On(TCheck::Printf))
        ComparePrintf(s, t, out);
    if (options.On(TCheck::Brace))
        CompareCounts(s.braces, t.braces, "[brace] placeholder ", out);
    if (options.On(TCheck::Tags))
        CompareCounts(s.tags, t.tags, "[tags] tag ", out);
    if (options.On(TCheck::Newlines)) {
        const std::size_t sBreaks = s.crlf + s.lf + s.cr, tBreaks = t.crlf + t.lf + t.cr;
        if (sBreaks != tBreaks)
            out.push_back("[newlines] line breaks: " + Counts(sBreaks, tBreaks));
        else if (s.crlf != t.crlf || s.lf != t.lf || s.cr != t.cr)
            out.push_back("[newlines] line breaks of another kind: " + Breaks(s) + " in the source, " + Breaks(t) +
                          " in the translation");
        else if (EndsWithBreak(source) != EndsWithBreak(translation))
            out.push_back(std::string("[newlines] the ") + (EndsWithBreak(source) ? "source" : "translation") +
                          " ends with a line break, the " + (EndsWithBreak(source) ? "translation" : "source") +
                          " does not");
        else if (StartsWithBreak(source) != StartsWithBreak(translation))
            out.push_back(std::string("[newlines] the ") + (StartsWithBreak(source) ? "source" : "translation") +
                          " starts with a line break, the " + (StartsWithBreak(source) ? "translation" : "source") +
                          " does not");
    }
    if (options.On(TCheck::Tabs) && s.tabs != t.tabs)
        out.push_back("[tabs] tabs: " + Counts(s.tabs, t.tabs));
    // A text of blanks only is all leading whitespace; comparing its trailing
    // run too would say the same twice.
    const bool blankSource = Leading(source).size() == source.size();
    const bool blankTranslation = Leading(translation).size() == translation.size();
    const bool blankFinding = options.On(TCheck::Blank) && blankTranslation && !blankSource && !translation.empty();
    if (options.On(TCheck::Whitespace) && !blankFinding) {
        if (Leading(source) != Leading(translation))
            out.push_back("[whitespace] leading whitespace differs: " + Shown(Leading(source)) + " in the source, " +
                          Shown(Leading(translation)) + " in the translation");
        if (!blankSource && !blankTranslation && Trailing(source) != Trailing(translation))
            out.push_back("[whitespace] trailing whitespace differs: " + Shown(Trailing(source)) +
                          " in the source, " + Shown(Trailing(translation)) + " in the translation");
    }
    if (options.On(TCheck::Control))
        CompareCounts(s.controls, t.controls, "[control] control character ", out);
    if (options.On(TCheck::Entities))
        for (const auto& [entity, n] : t.entities) {
            const auto in = s.entities.find(entity);
            if (in == s.entities.end() || in->second < n)
                out.push_back("[entities] " + entity +
                              " looks like an HTML entity: the game shows it as it is, not as a character");
        }
    if (blankFinding)
        out.push_back("[blank] the translation is only blanks (" + Shown(translation) + ") where the source is not");
    if (options.On(TCheck::Length) && options.maxGrowth > 0) {
        const std::size_t sLength = Characters(source), tLength = Characters(translation);
        if (sLength > 0 && static_cast<double>(tLength) > options.maxGrowth * static_cast<double>(sLength))
            out.push_back("[length] " + Plural(tLength, "character") + " where the source has " +
                          std::to_string(sLength) + ": " +
                          Ratio(static_cast<double>(tLength) / static_cast<double>(sLength)) +
                          " times, more than --max-growth " + Ratio(options.maxGrowth));
    }
    return out;
}

TCheckSummary CheckUnits(const std::vector<TUnit>& units, const std::string& path, const TCheckOptions& options,
                         const std::function<void(const std::string& line)>& report)
{
    TCheckSummary summary;
    const auto where = [&](const TUnit& unit) {
        return (unit.line == 0 ? path : path + ":" + std::to_string(unit.line)) + ": item " +
               ItemIdentity(unit.fileName, unit.id) + ": ";
    };
    const auto checked = [](const TUnit& unit) { return !unit.translation.empty() && !unit.fuzzy; };

    // The glyphs the game's fonts hold: those its own texts use, and
    // printable ASCII, which the fonts of an English game surely have; or a
    // character set given.
    const bool glyphs = options.On(TCheck::Glyphs);
    std::vector<bool> ownCharset;
    if (glyphs && options.charset.empty()) {
        ownCharset.assign(0x110000, false);
        for (char32_t c = 0x20; c < 0x7F; ++c)
            ownCharset[c] = true;
        for (const TUnit& unit : units)
            AddCharacters(unit.value, ownCharset);
    }
    const std::vector<bool>& charset = options.charset.empty() ? ownCharset : options.charset;
    summary.charset = !options.charset.empty();

    // Identities to the first unit's index + 1: per file name an array by
    // number (numbers run 0, 1, 2, ... in a data file), a hash map for
    // numbers far outside it.
    std::unordered_map<std::string_view, std::uint32_t> names;
    std::vector<std::vector<std::size_t>> byNumber;
    std::unordered_map<std::uint64_t, std::size_t> sparse;
    const bool duplicates = options.On(TCheck::Duplicates);
    std::uint32_t name = 0;
    const std::string* lastName = nullptr;

    std::vector<char32_t> missing;
    std::vector<bool> found(units.size(), false);  // units with a finding
    for (std::size_t index = 0; index < units.size(); ++index) {
        const TUnit& unit = units[index];
        std::vector<std::string> findings;
        if (duplicates) {
            if (lastName == nullptr || *lastName != unit.fileName) {
                name = names.try_emplace(unit.fileName, static_cast<std::uint32_t>(names.size())).first->second;
                if (name == byNumber.size())
                    byNumber.emplace_back();
            }
            lastName = &unit.fileName;
            std::vector<std::size_t>& numbers = byNumber[name];
            std::size_t* first = nullptr;
            if (unit.id >= 0 && static_cast<std::size_t>(unit.id) <= 2 * numbers.size() + 1024) {
                if (static_cast<std::size_t>(unit.id) >= numbers.size())
                    numbers.resize(static_cast<std::size_t>(unit.id) + 1 + numbers.size() / 2, 0);
                first = &numbers[static_cast<std::size_t>(unit.id)];
            } else {
                first = &sparse[(std::uint64_t{name} << 32) | static_cast<std::uint32_t>(unit.id)];
            }
            if (*first == 0)
                *first = index + 1;
            else
                findings.push_back("[duplicates] the item appears again (first on line " +
                                   std::to_string(units[*first - 1].line) + "); the import uses the first");
        }
        if (checked(unit)) {
            ++summary.translated;
            std::vector<std::string> more = CheckTranslation(unit.value, unit.translation, options);
            findings.insert(findings.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
            if (glyphs) {
                MissingIn(unit.translation, charset, missing);
                if (!missing.empty()) {
                    std::string list;
                    for (char32_t cp : missing) {
                        list += (list.empty() ? "" : ", ") + Character(cp);
                        ++summary.missing[cp];
                    }
                    findings.push_back(std::string("[glyphs] ") +
                                       (summary.charset ? "characters not in the character set '" + options.charsetName +
                                                              "': "
                                                        : "characters no text of the game uses (its fonts may lack "
                                                          "them): ") +
                                       list);
                }
            }
        }
        if (findings.empty())
            continue;
        found[index] = true;
        ++summary.itemsWithFindings;
        summary.findings += findings.size();
        const std::string prefix = where(unit);
        for (const std::string& message : findings) {
            TCheck check;
            if (CheckFromName(std::string_view(message).substr(1, message.find(']') - 1), check))
                ++summary.byCheck[static_cast<std::size_t>(check)];
            report(prefix + message);
        }
    }

    if (options.On(TCheck::Consistency)) {
        // Each source text to the first unit translating it; a group is in
        // conflict once a unit translates it another way.
        struct TGroup {
            std::size_t first;
            bool conflict = false;
        };
        std::unordered_map<std::string_view, std::size_t> groupOf;
        std::vector<TGroup> groups;
        std::vector<std::size_t> unitGroup(units.size(), SIZE_MAX);
        for (std::size_t index = 0; index < units.size(); ++index) {
            const TUnit& unit = units[index];
            if (!checked(unit))
                continue;
            const auto [at, added] = groupOf.try_emplace(unit.value, groups.size());
            if (added)
                groups.push_back({index});
            else if (units[groups[at->second].first].translation != unit.translation)
                groups[at->second].conflict = true;
            unitGroup[index] = at->second;
        }
        // All places of a group, by translation in order of first use.
        std::vector<std::vector<std::size_t>> places(groups.size());
        for (std::size_t index = 0; index < units.size(); ++index)
            if (unitGroup[index] != SIZE_MAX && groups[unitGroup[index]].conflict)
                places[unitGroup[index]].push_back(index);
        for (std::size_t g = 0; g < groups.size(); ++g) {
            if (!groups[g].conflict)
                continue;
            std::vector<std::pair<std::string_view, std::vector<std::size_t>>> ways;
            for (std::size_t index : places[g]) {
                auto way = std::find_if(ways.begin(), ways.end(),
                                        [&](const auto& w) { return w.first == units[index].translation; });
                if (way == ways.end()) {
                    ways.emplace_back(units[index].translation, std::vector<std::size_t>{});
                    way = ways.end() - 1;
                }
                way->second.push_back(index);
            }
            const TUnit& first = units[groups[g].first];
            std::string message = "[consistency] " + Shown(first.value) + " is translated " +
                                  std::to_string(ways.size()) + " ways:";
            for (std::size_t w = 0; w < ways.size(); ++w) {
                message += (w == 0 ? " " : "; ") + Shown(ways[w].first);
                std::string at;
                for (std::size_t index : ways[w].second) {
                    const TUnit& u = units[index];
                    at += at.empty() ? " at " : ", ";
                    at += ItemIdentity(u.fileName, u.id);
                    if (u.line != 0)
                        at += " (line " + std::to_string(u.line) + ")";
                }
                message += at;
            }
            ++summary.findings;
            for (std::size_t index : places[g])
                if (!found[index]) {
                    found[index] = true;
                    ++summary.itemsWithFindings;
                }
            ++summary.byCheck[static_cast<std::size_t>(TCheck::Consistency)];
            report(where(first) + message);
        }
    }
    return summary;
}

std::string CheckSummaryLine(const TCheckSummary& summary, const std::string& path)
{
    if (summary.findings == 0)
        return path + ": no problems in " + Plural(summary.translated, "translated item");
    std::string byCheck;
    for (std::size_t i = 0; i < kCheckCount; ++i)
        if (summary.byCheck[i] != 0)
            byCheck += (byCheck.empty() ? "" : ", ") + std::string(kCheckNames[i]) + " " +
                       std::to_string(summary.byCheck[i]);
    return path + ": " + Plural(summary.findings, "problem") + " in " + std::to_string(summary.itemsWithFindings) +
           " of " + Plural(summary.translated, "translated item") + " (" + byCheck + ")";
}

std::string MissingGlyphsLine(const TCheckSummary& summary)
{
    if (summary.missing.empty())
        return "";
    std::string out = summary.charset ? "Characters not in the character set: "
                                      : "Characters no text of the game uses (its fonts may lack them): ";
    bool first = true;
    for (const auto& [cp, items] : summary.missing) {
        out += (first ? "" : ", ") + Character(cp) + " in " + Plural(items, "item");
        first = false;
    }
    return out;
}

}  // namespace glossmith
