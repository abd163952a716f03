// SPDX-License-Identifier: MIT
#include "batch/check_pair.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <deque>

#include "data/datafile.h"
#include "support/chars.h"
#include "support/textcodec.h"

namespace glossmith {

void AppendNumber(std::string& out, std::size_t n)
{
    // A 64-bit number has at most 20 digits, so to_chars() cannot run out of room here and its
    // error code needs no look.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

void AppendCounts(std::string& out, std::size_t source, std::size_t translation)
{
    AppendNumber(out, source);
    out += " in the source, ";
    AppendNumber(out, translation);
    out += " in the translation";
}

// Puts s in quotes on one line, so that a finding with line breaks in its text still fills a
// single line of the report. The stretches between breaks and tabs are copied whole, with from
// marking where the next one begins; quotes and backslashes in s stay as they are.
void AppendShown(std::string& out, std::string_view s)
{
    out += '"';
    std::size_t from = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c != '\n' && c != '\r' && c != '\t')
            continue;
        out.append(s, from, i - from);
        out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
        from = i + 1;
    }
    // When s ends in an escaped character, from equals s.size(); append() accepts that position
    // and adds nothing.
    out.append(s, from);
    out += '"';
}

void AppendCharacter(std::string& out, char32_t cp)
{
    out += '\'';
    AppendUTF8(out, cp);
    char code[16];
    // The format begins with the quote that closes the character, so U+00E9 gives 'é' U+00E9. Even
    // eight hex digits make 12 characters, so the result fits in code and n is the true length.
    const int n = std::snprintf(code, sizeof code, "' U+%04X", static_cast<unsigned>(cp));
    out.append(code, static_cast<std::size_t>(n));
}

std::string Plural(std::size_t n, const char* word)
{
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

namespace {

void AppendBreaks(std::string& out, const TTokens& t)
{
    // Kinds that do not occur are left out, and the comma goes before each part but the first: two
    // CR LF and one CR give "2 CR LF, 1 CR".
    bool first = true;
    const auto add = [&](std::size_t n, const char* kind) {
        if (n == 0)
            return;
        if (!first)
            out += ", ";
        first = false;
        AppendNumber(out, n);
        out.append(" ").append(kind);
    };
    add(t.crlf, "CR LF");
    add(t.lf, "LF");
    add(t.cr, "CR");
}

// front() and back() need a text that is not empty; an empty one neither starts nor ends with a
// break.
bool EndsWithBreak(std::string_view t) { return !t.empty() && (t.back() == '\n' || t.back() == '\r'); }
bool StartsWithBreak(std::string_view t) { return !t.empty() && (t.front() == '\n' || t.front() == '\r'); }

// Characters, not bytes: what a text box holds.
std::size_t Characters(std::string_view t)
{
    std::size_t n = 0;
    // In UTF-8 the bytes after a character's first have the form 10xxxxxx; leaving them out counts
    // each character once. The two bytes C3 A9 of "é" add 1.
    for (char c : t)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

void AppendRatio(std::string& out, double r)
{
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%.2f", r);
    out.append(text, static_cast<std::size_t>(n));
}

// "the source ends with a line break, the translation does not", or the
// other way round; edge is "ends" or "starts".
void BreakAtOneEnd(TPairChecks& pair, bool inSource, const char* edge)
{
    pair.Start("[newlines] the ")
        .append(inSource ? "source " : "translation ")
        .append(edge)
        .append(" with a line break, the ")
        .append(inSource ? "translation" : "source")
        .append(" does not");
    pair.Found(TCheck::Newlines);
}

void AppendJoined(std::string& out, const std::vector<std::string_view>& tokens)
{
    for (std::size_t i = 0; i < tokens.size(); ++i)
        out.append(i == 0 ? "" : " ").append(tokens[i]);
}


// The text with the bytes of its placeholders and entities set to '_':
// the digits of "%1$s", "{0}" and "&#233;" are no numbers. The text itself
// where it has none; else a view of out.
std::string_view WithoutCode(std::string_view t, std::string& out)
{
    const auto next = [](std::string_view text, std::size_t i) {
        while (i < text.size() && text[i] != '%' && text[i] != '{' && text[i] != '&')
            ++i;
        return i;
    };
    std::size_t i = next(t, 0);
    if (i == t.size())
        return t;
    out.assign(t);
    for (; i < out.size(); i = next(out, i)) {
        const std::size_t length = CodeLength(out, i);
        std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(i), length, '_');
        i += std::max<std::size_t>(length, 1);
    }
    return out;
}

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool IsAsciiAlnum(char c) { return IsAsciiDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

// The numbers of a text. As Translate Toolkit's pofilter finds them: runs of
// digits, with the periods between digits ("1.5.2") and a degree sign after
// them ("20°") taken into the number; or, not joined, the runs of digits
// alone. Either way with the sign before it ("+33", "-12") where the sign
// follows no letter or digit ("1-5" is a range). Each is a view of t, but
// one with a degree sign after periods ("20.°" is "20°"), which is built in
// odd.
void FindNumbers(std::string_view t, bool joined, std::vector<std::string_view>& out, std::deque<std::string>& odd)
{
    out.clear();
    bool inNumber = false;
    std::size_t start = 0, end = 0;  // of the number in t
    std::size_t carry = 0;           // periods read after it, taken if a digit follows
    std::string* built = nullptr;    // the number, where it is not one piece of t
    const auto finish = [&] {
        if (built != nullptr)
            out.emplace_back(*built);
        else if (end > start)
            out.push_back(t.substr(start, end - start));
        built = nullptr;
    };
    for (std::size_t i = 0; i < t.size();) {
        const bool degree = joined && t[i] == '\xC2' && i + 1 < t.size() && t[i + 1] == '\xB0';
        const std::size_t length = degree ? 2 : 1;
        const char c = t[i];
        const bool digit = IsAsciiDigit(c);
        if (digit && !inNumber) {
            start = end = i;
            if (i > 0 && (t[i - 1] == '+' || t[i - 1] == '-') && (i == 1 || !IsAsciiAlnum(t[i - 2])))
                start = i - 1;
        }
        if (digit) {
            inNumber = true;
        } else if (inNumber && ((c != '.' && !degree) || !joined)) {
            inNumber = false;
            finish();
        }
        if (inNumber) {
            if (degree) {
                if (built == nullptr && carry == 0) {
                    end = i + 2;
                } else {
                    if (built == nullptr)
                        built = &odd.emplace_back(t.substr(start, end - start));
                    built->append(t.substr(i, 2));
                }
            } else if (c == '.') {
                ++carry;
            } else {
                if (built == nullptr) {
                    end = i + 1;
                } else {
                    built->append(carry, '.');
                    built->push_back(c);
                }
                carry = 0;
            }
        } else {
            carry = 0;
        }
        i += length;
    }
    if (inNumber)
        finish();
}

// How often text holds what, counting from where the last one ended.
std::size_t Occurrences(std::string_view text, std::string_view what)
{
    // what must not be empty: find() would return the same place again and the loop would not end.
    // FindNumbers() stores no empty number, which keeps this. Matches inside longer numbers count
    // too, so "1" occurs three times in "11 1"; both texts of a pair are counted in the same way.
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

}  // namespace

// Sets up all that the checks read before the first of them runs, then calls them in the order of
// kCheckTable. Rows without a pair function, such as those of the whole file, are passed over.
void TPairChecks::Check(std::string_view sourceText, std::string_view translationText,
                        const TCheckOptions& checkOptions, TFindings& out)
{
    source = sourceText;
    translation = translationText;
    options = &checkOptions;
    FOut = &out;
    sourceTokens.Read(source);
    translationTokens.Read(translation);
    // A text of blanks only is all leading whitespace; comparing its
    // trailing run too would say the same twice.
    blankSource = IsBlankText(source);
    blankTranslation = IsBlankText(translation);
    // Decided here because two checks depend on it: Blank() reports it and Whitespace() then keeps
    // quiet. With the Blank check off it is false, so that Whitespace() still reports such a
    // translation. An empty translation does not count as blank.
    blankFinding = checkOptions.On(TCheck::Blank) && blankTranslation && !blankSource && !translation.empty();
    for (std::size_t i = 0; i < kCheckCount; ++i)
        if (kCheckTable[i].pair != nullptr && checkOptions.enabled[i])
            kCheckTable[i].pair(*this);
}

// Replaces what s and t held. Sorting puts equal tokens side by side, which the counting,
// std::unique and the binary searches of the checks rely on, but loses their order in the text.
void TPairChecks::Sorted(TKind kind)
{
    sourceTokens.Get(kind, s);
    translationTokens.Get(kind, t);
    std::sort(s.begin(), s.end());
    std::sort(t.begin(), t.end());
}

// Walks both sorted lists at once, as in a merge, and returns the number of findings. With %d %d
// %s in s and %d %s in t, the first round counts 2 against 1 and gives a finding, the second
// counts 1 against 1 and gives none.
std::size_t TPairChecks::CompareSorted(const char* what, TCheck check)
{
    std::size_t found = 0;
    std::size_t i = 0, j = 0;
    while (i < s.size() || j < t.size()) {
        // Takes the smaller of the two front tokens, or the front of the list that is not used up.
        // It is at the front of at least one list, so each round moves on and the loop ends.
        const std::string_view token = j == t.size() || (i < s.size() && s[i] < t[j]) ? s[i] : t[j];
        std::size_t a = 0, b = 0;
        for (; i < s.size() && s[i] == token; ++i)
            ++a;
        for (; j < t.size() && t[j] == token; ++j)
            ++b;
        if (a != b) {
            Start(what).append(token).append(": ");
            AppendCounts(message, a, b);
            Found(check);
            ++found;
        }
    }
    return found;
}

namespace checks {

// Placeholders without a position are compared by count first and by order only when the counts
// agree, since a missing one would shift the order and be reported twice. Those with a position
// are compared as sets.
void Printf(TPairChecks& pair)
{
    pair.Sorted(kOrdered);
    if (pair.CompareSorted("[printf] placeholder ", TCheck::Printf) == 0) {
        // Fetched again without sorting, as the order in the text is now the point: "%s %d"
        // against "%d %s" has equal counts but differs here.
        pair.sourceTokens.Get(kOrdered, pair.s);
        pair.translationTokens.Get(kOrdered, pair.t);
        if (pair.s != pair.t) {
            std::string& m = pair.Start("[printf] placeholders without a position in another order: ");
            AppendJoined(m, pair.s);
            m += " in the source, ";
            AppendJoined(m, pair.t);
            m += " in the translation (they are filled in order; write %1$s, %2$d to reorder)";
            pair.Found(TCheck::Printf);
        }
    }
    // With a position, each may be used any number of times.
    pair.Sorted(kPositional);
    std::vector<std::string_view>& s = pair.s;
    std::vector<std::string_view>& t = pair.t;
    // std::unique drops neighbours only, so it needs the sorted lists. After it, "%1$s" used twice
    // in the source and once in the translation gives no finding, and one absent from the other
    // side is reported once.
    s.erase(std::unique(s.begin(), s.end()), s.end());
    t.erase(std::unique(t.begin(), t.end()), t.end());
    for (const std::string_view token : s)
        if (!std::binary_search(t.begin(), t.end(), token)) {
            pair.Start("[printf] placeholder ").append(token).append(" of the source is not in the translation");
            pair.Found(TCheck::Printf);
        }
    for (const std::string_view token : t)
        if (!std::binary_search(s.begin(), s.end(), token)) {
            pair.Start("[printf] placeholder ").append(token).append(" is not in the source");
            pair.Found(TCheck::Printf);
        }
}

void Brace(TPairChecks& pair) { pair.CompareCounts(kBrace, "[brace] placeholder ", TCheck::Brace); }

void Tags(TPairChecks& pair) { pair.CompareCounts(kTag, "[tags] tag ", TCheck::Tags); }

// Gives at most one finding, from the coarsest difference to the finest: the number of breaks,
// their kinds, then the end and the start of the text. "One\n" against "\nOne" agrees in number
// and kind and is reported for its end; the start, which differs for the same reason, is not
// reported as well.
void Newlines(TPairChecks& pair)
{
    const TTokens& s = pair.sourceTokens;
    const TTokens& t = pair.translationTokens;
    const std::size_t sBreaks = s.Breaks(), tBreaks = t.Breaks();
    if (sBreaks != tBreaks) {
        AppendCounts(pair.Start("[newlines] line breaks: "), sBreaks, tBreaks);
        pair.Found(TCheck::Newlines);
    } else if (s.crlf != t.crlf || s.lf != t.lf || s.cr != t.cr) {
        std::string& m = pair.Start("[newlines] line breaks of another kind: ");
        AppendBreaks(m, s);
        m += " in the source, ";
        AppendBreaks(m, t);
        m += " in the translation";
        pair.Found(TCheck::Newlines);
    } else if (EndsWithBreak(pair.source) != EndsWithBreak(pair.translation)) {
        BreakAtOneEnd(pair, EndsWithBreak(pair.source), "ends");
    } else if (StartsWithBreak(pair.source) != StartsWithBreak(pair.translation)) {
        BreakAtOneEnd(pair, StartsWithBreak(pair.source), "starts");
    }
}

void Tabs(TPairChecks& pair)
{
    const std::size_t s = pair.sourceTokens.tabs, t = pair.translationTokens.tabs;
    if (s != t) {
        AppendCounts(pair.Start("[tabs] tabs: "), s, t);
        pair.Found(TCheck::Tabs);
    }
}

void Whitespace(TPairChecks& pair)
{
    if (pair.blankFinding)
        return;
    const auto differs = [&](const char* what, std::string_view a, std::string_view b) {
        std::string& m = pair.Start("[whitespace] ");
        m.append(what).append(" whitespace differs: ");
        AppendShown(m, a);
        m += " in the source, ";
        AppendShown(m, b);
        m += " in the translation";
        pair.Found(TCheck::Whitespace);
    };
    const std::string_view source = pair.source, translation = pair.translation;
    // The runs themselves are compared, not their lengths. A pair may give two findings, one for
    // each end.
    if (LeadingBlanks(source) != LeadingBlanks(translation))
        differs("leading", LeadingBlanks(source), LeadingBlanks(translation));
    if (!pair.blankSource && !pair.blankTranslation && TrailingBlanks(source) != TrailingBlanks(translation))
        differs("trailing", TrailingBlanks(source), TrailingBlanks(translation));
}

void Control(TPairChecks& pair)
{
    pair.CompareCounts(kControl, "[control] control character ", TCheck::Control);
}

// Each entity the translation has more often than the source, once.
void Entities(TPairChecks& pair)
{
    pair.Sorted(kEntity);
    const std::vector<std::string_view>& s = pair.s;
    const std::vector<std::string_view>& t = pair.t;
    for (std::size_t j = 0; j < t.size();) {
        const std::string_view entity = t[j];
        std::size_t n = 0;
        for (; j < t.size() && t[j] == entity; ++j)
            ++n;
        // The range holds the source's copies of the entity, and is empty when it has none. One
        // "&amp;" on each side gives nothing; two in the translation against one in the source
        // give a single finding. Entities that the translation lacks are not reported.
        const auto [from, to] = std::equal_range(s.begin(), s.end(), entity);
        if (static_cast<std::size_t>(to - from) < n) {
            pair.Start("[entities] ")
                .append(entity)
                .append(" looks like an HTML entity: the game shows it as it is, not as a character");
            pair.Found(TCheck::Entities);
        }
    }
}

void Blank(TPairChecks& pair)
{
    if (!pair.blankFinding)
        return;
    std::string& m = pair.Start("[blank] the translation is only blanks (");
    AppendShown(m, pair.translation);
    m += ") where the source is not";
    pair.Found(TCheck::Blank);
}

void Length(TPairChecks& pair)
{
    // More than a data file's entry can hold, whatever --max-growth says.
    if (const std::string tooLong = TooLongForEntry(pair.translation); !tooLong.empty()) {
        pair.Start("[length] the translation is ").append(tooLong).append(" (the import refuses it)");
        pair.Found(TCheck::Length);
        // A text too long for an entry gets this finding alone; its growth is not measured as
        // well.
        return;
    }
    const double maxGrowth = pair.options->maxGrowth;
    // Zero or less turns the growth limit off; the limit of the entry above still holds.
    if (maxGrowth <= 0)
        return;
    const std::size_t sLength = Characters(pair.source), tLength = Characters(pair.translation);
    // An empty source has no ratio, and the test for it also keeps the division below from
    // dividing by zero. The limit itself is allowed: at 1.5, a source of 10 characters takes a
    // translation of 15, while 16 is reported as 1.60 times.
    if (sLength > 0 && static_cast<double>(tLength) > maxGrowth * static_cast<double>(sLength)) {
        std::string& m = pair.Start("[length] ");
        AppendNumber(m, tLength);
        m.append(tLength == 1 ? " character" : " characters").append(" where the source has ");
        AppendNumber(m, sLength);
        m += ": ";
        AppendRatio(m, static_cast<double>(tLength) / static_cast<double>(sLength));
        m += " times, more than --max-growth ";
        AppendRatio(m, maxGrowth);
        pair.Found(TCheck::Length);
    }
}

// Each number of the source, once, that the translation holds another
// number of times, as pofilter counts them; then each run of digits of the
// translation that the source holds another number of times. Spreadsheets
// turn "1/2" into "01/02/2026", "1.50" into "1.5", "+33" into "33", "(12)"
// into "-12" and "1:30" into "01:30:00 AM" when a cell is not kept as text;
// the second pass finds the last two, which pofilter misses.
void Numbers(TPairChecks& pair)
{
    const auto hasDigit = [](std::string_view t) { return std::find_if(t.begin(), t.end(), IsAsciiDigit) != t.end(); };
    if (!hasDigit(pair.source) && !hasDigit(pair.translation))
        return;
    const std::string_view source = WithoutCode(pair.source, pair.numberSource);
    const std::string_view translation = WithoutCode(pair.translation, pair.numberTranslation);
    pair.numbersSeen.clear();
    pair.numbersBuilt.clear();
    for (const bool ofSource : {true, false}) {
        FindNumbers(ofSource ? source : translation, ofSource, pair.numbers, pair.numbersBuilt);
        for (const std::string_view number : pair.numbers) {
            if (std::find(pair.numbersSeen.begin(), pair.numbersSeen.end(), number) != pair.numbersSeen.end())
                continue;
            pair.numbersSeen.push_back(number);
            const std::size_t a = Occurrences(source, number);
            const std::size_t b = Occurrences(translation, number);
            if (a != b) {
                std::string& m = pair.Start("[numbers] number ");
                m.append(number).append(": ");
                AppendCounts(m, a, b);
                m += " (a spreadsheet may have converted the cell)";
                pair.Found(TCheck::Numbers);
            }
        }
    }
}

}  // namespace checks

}  // namespace glossmith
