#include "batch/check.h"

#include <cstdio>
#include <map>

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
    if (p < t.size() && std::string_view("diouxXeEfFgGaAcspn@").find(t[p]) != std::string_view::npos)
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
    std::map<std::string, int> placeholders, tags, controls;
};

bool IsControl(char32_t cp)
{
    return (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || (cp >= 0x7F && cp <= 0x9F);
}

TTokens Tokens(std::string_view t)
{
    TTokens tokens;
    for (std::size_t i = 0; i < t.size();) {
        std::size_t length = 0;
        std::string tag;
        if (t[i] == '%' && i + 1 < t.size() && t[i + 1] == '%') {
            length = 2;
        } else if (t[i] == '{' && i + 1 < t.size() && t[i + 1] == '{') {
            length = 2;
        } else if (t[i] == '%' && (length = PrintfLength(t, i)) != 0) {
            ++tokens.placeholders[std::string(t.substr(i, length))];
        } else if (t[i] == '{' && (length = BraceLength(t, i)) != 0) {
            ++tokens.placeholders[std::string(t.substr(i, length))];
        } else if (t[i] == '<' && (length = TagLength(t, i, tag)) != 0) {
            ++tokens.tags[tag];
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

void CompareCounts(const std::map<std::string, int>& source, const std::map<std::string, int>& translation,
                   const char* what, std::vector<std::string>& out)
{
    std::map<std::string, std::pair<int, int>> both;
    for (const auto& [token, n] : source)
        both[token].first = n;
    for (const auto& [token, n] : translation)
        both[token].second = n;
    for (const auto& [token, counts] : both)
        if (counts.first != counts.second)
            out.push_back(std::string(what) + " " + token + ": " + std::to_string(counts.first) + " in the source, " +
                          std::to_string(counts.second) + " in the translation");
}

std::size_t LineBreaks(std::string_view t)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\n')
            ++count;
        else if (t[i] == '\r' && (i + 1 == t.size() || t[i + 1] != '\n'))
            ++count;
    }
    return count;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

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

}  // namespace

std::vector<std::string> CheckTranslation(std::string_view source, std::string_view translation)
{
    std::vector<std::string> out;
    const TTokens s = Tokens(source), t = Tokens(translation);
    CompareCounts(s.placeholders, t.placeholders, "placeholder", out);
    CompareCounts(s.tags, t.tags, "tag", out);
    const std::size_t sBreaks = LineBreaks(source), tBreaks = LineBreaks(translation);
    if (sBreaks != tBreaks)
        out.push_back("line breaks: " + std::to_string(sBreaks) + " in the source, " + std::to_string(tBreaks) +
                      " in the translation");
    // A text of blanks only is all leading whitespace; comparing its trailing
    // run too would say the same twice.
    const bool blankSource = Leading(source).size() == source.size();
    const bool blankTranslation = Leading(translation).size() == translation.size();
    if (Leading(source) != Leading(translation))
        out.push_back("leading whitespace differs: " + Shown(Leading(source)) + " in the source, " +
                      Shown(Leading(translation)) + " in the translation");
    if (!blankSource && !blankTranslation && Trailing(source) != Trailing(translation))
        out.push_back("trailing whitespace differs: " + Shown(Trailing(source)) + " in the source, " +
                      Shown(Trailing(translation)) + " in the translation");
    CompareCounts(s.controls, t.controls, "control character", out);
    return out;
}

TCheckSummary CheckUnits(const std::vector<TUnit>& units, const std::string& path,
                         const std::function<void(const std::string& line)>& report)
{
    TCheckSummary summary;
    for (const TUnit& unit : units) {
        if (unit.translation.empty() || unit.fuzzy)
            continue;
        ++summary.translated;
        const std::vector<std::string> findings = CheckTranslation(unit.value, unit.translation);
        if (findings.empty())
            continue;
        ++summary.itemsWithFindings;
        summary.findings += findings.size();
        const std::string where = unit.line == 0 ? path : path + ":" + std::to_string(unit.line);
        const std::string prefix = where + ": item " + ItemIdentity(unit.fileName, unit.id) + ": ";
        for (const std::string& message : findings)
            report(prefix + message);
    }
    return summary;
}

std::string CheckSummaryLine(const TCheckSummary& summary, const std::string& path)
{
    if (summary.findings == 0)
        return path + ": no problems in " + Plural(summary.translated, "translated item");
    return path + ": " + Plural(summary.findings, "problem") + " in " + std::to_string(summary.itemsWithFindings) +
           " of " + Plural(summary.translated, "translated item");
}

}  // namespace glossmith
