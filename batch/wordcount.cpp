// SPDX-License-Identifier: MIT
#include "batch/wordcount.h"

#include <algorithm>
#include <array>
#include <type_traits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/textcodec.h"

namespace glossmith {

namespace {

// What Python's str.split() splits at.
bool IsBlank(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// pocount's punctuation (Translate Toolkit's lang.common.Common.punctuation).
bool IsPunctuation(char32_t c)
{
    if (c < 0x80) {
        static constexpr std::string_view kAscii = ".,;:!?-@#$%^*_()[]{}/\\'`\"<>";
        return kAscii.find(static_cast<char>(c)) != std::string_view::npos;
    }
    if (c < 0xA1 || c > 0xFF1F || (c > 0xF7 && c < 0x60C) || (c > 0x1364 && c < 0x2018) ||
        (c > 0x20AC && c < 0x3001) || (c > 0x3011 && c < 0xFF01))
        return false;
    static constexpr char32_t kOthers[] = {
        U'‘', U'’', U'‛', U'“', U'”', U'„', U'‟', U'′', U'″', U'‴', U'‵', U'‶', U'‷', U'‹', U'›', U'«', U'»',
        U'¿', U'¡', U'،', U'؟', U'؛', U'÷', U'。', U'、', U'，', U'；', U'！', U'？', U'「', U'」', U'『', U'』',
        U'【', U'】', U'।', U'॥', U'॰', U'።', U'፤', U'፣', U'…', U'±', U'°', U'¹', U'²', U'³', U'·', U'©', U'®',
        U'×', U'£', U'¥', U'€'};
    return std::find(std::begin(kOthers), std::end(kOthers), c) != std::end(kOthers);
}

bool IsDigit(char32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 0x660 && c <= 0x669) || (c >= 0x6F0 && c <= 0x6F9) ||
           (c >= 0x966 && c <= 0x96F) || (c >= 0xFF10 && c <= 0xFF19);
}

// Python's \w, near enough: ASCII letters, digits and '_', and beyond ASCII
// whatever is no blank or punctuation.
bool IsWord(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    return !IsBlank(c) && !IsPunctuation(c) && !(c >= 0x2000 && c <= 0x206F) && c != 0xFEFF;
}

// Blank, punctuation and digit, of ASCII at a glance.
enum : unsigned char { kBlank = 1, kPunctuation = 2, kDigit = 4 };
const auto kAscii = [] {
    std::array<unsigned char, 128> classes{};
    for (char32_t c = 0; c < 128; ++c)
        classes[c] = static_cast<unsigned char>((IsBlank(c) ? kBlank : 0) | (IsPunctuation(c) ? kPunctuation : 0) |
                                                (IsDigit(c) ? kDigit : 0));
    return classes;
}();

unsigned char Classes(char32_t c)
{
    if (c < 0x80)
        return kAscii[c];
    return static_cast<unsigned char>((IsBlank(c) ? kBlank : 0) | (IsPunctuation(c) ? kPunctuation : 0) |
                                      (IsDigit(c) ? kDigit : 0));
}

// A character of a text as code points (std::vector<char32_t>) or ASCII
// bytes (std::string_view, std::string).
template <typename T>
char32_t At(const T& t, std::size_t i)
{
    if constexpr (std::is_same_v<typename T::value_type, char>)
        return static_cast<unsigned char>(t[i]);
    else
        return t[i];
}

// A text read through At().
template <typename T>
struct TText {
    const T& text;
    char32_t operator[](std::size_t i) const { return At(text, i); }
    std::size_t size() const { return text.size(); }
};

// The runs between blanks that hold anything but punctuation, once each
// period between two characters that are no digits has been taken out with
// them as a blank (pocount's "\\D\\.\\D" -> " ", left to right).
template <typename T>
std::size_t CountRunsWithoutPeriods(const T& t)
{
    std::size_t words = 0;
    bool inRun = false, counted = false;
    const std::size_t n = t.size();
    for (std::size_t i = 0; i < n;) {
        unsigned char k = Classes(At(t, i));
        if (i + 2 < n && At(t, i + 1) == '.' && !(k & kDigit) && !(Classes(At(t, i + 2)) & kDigit)) {
            k = kBlank;
            i += 3;
        } else {
            ++i;
        }
        if (k & kBlank) {
            inRun = false;
            continue;
        }
        if (!inRun) {
            inRun = true;
            counted = false;
        }
        if (!counted && !(k & kPunctuation)) {
            ++words;
            counted = true;
        }
    }
    return words;
}

// The markup tags of pocount's xmltagre, matched as Python's backtracking
// matcher does: "<name", then any number of (a blank, optionally followed by
// name="value" or name='value', a value the shortest that lets the rest
// match and holding no LF), then "/>" or ">"; or "</name>". Where the rest
// of an opening tag ends depends only on where it starts, so it is worked
// out once for every place, from the end of the text back.
template <typename T>
class TTagMatcher {
public:
    explicit TTagMatcher(const T& text)
        : FText{text}, FRest(text.size() + 2, kFails), FName(text.size() + 1), FDouble(text.size() + 1, kFails),
          FSingle(text.size() + 1, kFails)
    {
        const TText<T> t{text};
        const std::size_t n = t.size();
        FName[n] = static_cast<std::uint32_t>(n);
        for (std::size_t q = n; q-- > 0;) {
            FName[q] = IsNameCharacter(t[q]) ? FName[q + 1] : static_cast<std::uint32_t>(q);
            // The first closing quote from q on, this line, after which the tag can end.
            FDouble[q] = t[q] == '\n' ? kFails : t[q] == '"' && FRest[q + 1] != kFails ? q : FDouble[q + 1];
            FSingle[q] = t[q] == '\n' ? kFails : t[q] == '\'' && FRest[q + 1] != kFails ? q : FSingle[q + 1];
            FRest[q] = Rest(q);
        }
    }

    // The end of the tag at i, or 0 where none starts.
    std::size_t Match(std::size_t i) const
    {
        if (FText[i] != '<')
            return 0;
        const std::size_t q = i + 1;
        if (q < FText.size() && FText[q] == '/') {
            std::size_t e = q + 1;
            while (e < FText.size() && (IsWord(FText[e]) || FText[e] == '.'))
                ++e;
            return e > q + 1 && e < FText.size() && FText[e] == '>' ? e + 1 : 0;
        }
        const std::size_t name = FName[q];
        return name == q || FRest[name] == kFails ? 0 : FRest[name];
    }

private:
    static constexpr std::uint32_t kFails = 0xFFFFFFFFu;

    static bool IsNameCharacter(char32_t c) { return IsWord(c) || c == '.' || c == ':'; }

    // Greedy: one more attribute group first, then the end.
    std::uint32_t Rest(std::size_t q) const
    {
        const std::size_t n = FText.size();
        if (IsBlank(FText[q])) {
            const std::size_t a = q + 1, name = FName[a];
            if (name > a && name + 1 < n && FText[name] == '=') {
                const char32_t quote = FText[name + 1];
                if (quote == '"' || quote == '\'') {
                    const std::uint32_t k = quote == '"' ? FDouble[name + 2] : FSingle[name + 2];
                    if (k != kFails)
                        return FRest[k + 1];
                }
            }
            if (FRest[a] != kFails)
                return FRest[a];
        }
        if (q + 1 < n && FText[q] == '/' && FText[q + 1] == '>')
            return static_cast<std::uint32_t>(q + 2);
        if (FText[q] == '>')
            return static_cast<std::uint32_t>(q + 1);
        return kFails;
    }

    TText<T> FText;
    std::vector<std::uint32_t> FRest, FName, FDouble, FSingle;
};

// The same match, tried straight by backtracking as Python does, within a
// number of steps: a tag as games write them ("<b>", "</b>", "<font
// color=\"red\">") takes a few; beyond them (a line of blanks and quotes
// after a '<') the table of TTagMatcher answers instead.
template <typename T>
class TQuickTags {
public:
    explicit TQuickTags(const T& t) : FText{t} {}

    // The end of the tag at i, or 0 where none starts; false when the steps
    // ran out.
    bool Match(std::size_t i, std::size_t& end)
    {
        end = 0;
        if (FText[i] != '<')
            return true;
        const std::size_t q = i + 1;
        if (q < FText.size() && FText[q] == '/') {
            std::size_t e = q + 1;
            while (e < FText.size() && (IsWord(FText[e]) || FText[e] == '.'))
                ++e;
            end = e > q + 1 && e < FText.size() && FText[e] == '>' ? e + 1 : 0;
            return true;
        }
        const std::size_t name = Name(q);
        if (name == q)
            return true;
        FSteps = 0;
        const std::size_t rest = Rest(name);
        if (FSteps > kSteps)
            return false;
        end = rest == kFails ? 0 : rest;
        return true;
    }

private:
    static constexpr std::size_t kFails = static_cast<std::size_t>(-1), kSteps = 64;

    std::size_t Name(std::size_t q) const
    {
        while (q < FText.size() && (IsWord(FText[q]) || FText[q] == '.' || FText[q] == ':'))
            ++q;
        return q;
    }

    std::size_t Rest(std::size_t q)
    {
        if (++FSteps > kSteps)
            return kFails;
        const std::size_t n = FText.size();
        if (q < n && IsBlank(FText[q])) {
            const std::size_t a = q + 1, name = Name(a);
            if (name > a && name + 1 < n && FText[name] == '=' && (FText[name + 1] == '"' || FText[name + 1] == '\'')) {
                const char32_t quote = FText[name + 1];
                for (std::size_t k = name + 2; k < n && FText[k] != '\n'; ++k)
                    if (FText[k] == quote)
                        if (const std::size_t r = Rest(k + 1); r != kFails || FSteps > kSteps)
                            return r;
            }
            if (const std::size_t r = Rest(a); r != kFails || FSteps > kSteps)
                return r;
        }
        if (q + 1 < n && FText[q] == '/' && FText[q + 1] == '>')
            return q + 2;
        if (q < n && FText[q] == '>')
            return q + 1;
        return kFails;
    }

    TText<T> FText;
    std::size_t FSteps = 0;
};

// <br\s*?/?> at i: its end, or 0.
template <typename T>
std::size_t BreakTag(const T& text, std::size_t i)
{
    const TText<T> t{text};
    if (i + 3 > t.size() || t[i] != '<' || t[i + 1] != 'b' || t[i + 2] != 'r')
        return 0;
    std::size_t q = i + 3;
    while (q < t.size() && IsBlank(t[q]))
        ++q;
    if (q < t.size() && t[q] == '/')
        ++q;
    return q < t.size() && t[q] == '>' ? q + 1 : 0;
}

// No text of a data file comes near: beyond it, the tags are left in
// rather than keeping four numbers per character to find them.
constexpr std::size_t kLongest = std::size_t{1} << 24;

bool IsAscii(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

}  // namespace

namespace {

// The text without its markup tags, into t.
template <typename TIn, typename TOut>
void TakeOutTags(const TIn& in, TOut& t)
{
    t.clear();
    if (in.size() > kLongest) {
        t.assign(in.begin(), in.end());
        return;
    }
    TQuickTags<TIn> quick(in);
    std::unique_ptr<TTagMatcher<TIn>> table;  // made where the quick way ran out
    for (std::size_t i = 0; i < in.size();) {
        std::size_t end = 0;
        if (!quick.Match(i, end)) {
            if (!table)
                table = std::make_unique<TTagMatcher<TIn>>(in);
            end = table->Match(i);
        }
        if (end != 0)
            i = end;
        else
            t.push_back(in[i++]);
    }
}

// pocount's three substitutions on text, in its order, then the count: <br>
// to a line break (into u, where the text has "<br"), the other tags out
// (into t), the periods between characters that are no digits out with them.
template <typename TIn, typename TOut>
std::size_t CountMarkedUp(std::string_view text, const TIn& whole, TOut& u, TOut& t)
{
    if (text.find("<br") == std::string_view::npos) {
        TakeOutTags(whole, t);
        return CountRunsWithoutPeriods(t);
    }
    u.clear();
    for (std::size_t i = 0; i < whole.size();) {
        if (const std::size_t end = BreakTag(whole, i); end != 0) {
            u.push_back('\n');
            i = end;
        } else {
            u.push_back(whole[i++]);
        }
    }
    TakeOutTags(u, t);
    return CountRunsWithoutPeriods(t);
}

}  // namespace

std::size_t CountWords(std::string_view text)
{
    // Most texts are ASCII: their bytes are taken as they are; the others
    // as code points.
    const bool ascii = IsAscii(text);
    const bool markup = text.find('<') != std::string_view::npos;
    if (ascii) {
        if (!markup)
            return CountRunsWithoutPeriods(text);
        thread_local std::string u, t;
        return CountMarkedUp(text, text, u, t);
    }
    thread_local std::vector<char32_t> whole, u, t;
    whole.clear();
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            whole.push_back(c);
            ++i;
            continue;
        }
        std::size_t length = 1;
        whole.push_back(CodePointAt(text, i, length));
        i += length;
    }
    if (!markup)
        return CountRunsWithoutPeriods(whole);
    return CountMarkedUp(text, whole, u, t);
}

}  // namespace glossmith
