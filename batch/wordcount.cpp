#include "batch/wordcount.h"

#include <algorithm>
#include <cstdint>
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

std::size_t CountRuns(const char32_t* begin, const char32_t* end)
{
    std::size_t words = 0;
    bool inRun = false, counted = false;
    for (const char32_t* p = begin; p != end; ++p) {
        if (IsBlank(*p)) {
            inRun = false;
            continue;
        }
        if (!inRun) {
            inRun = true;
            counted = false;
        }
        if (!counted && !IsPunctuation(*p)) {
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
class TTagMatcher {
public:
    explicit TTagMatcher(const std::vector<char32_t>& t)
        : FText(t), FRest(t.size() + 2, kFails), FName(t.size() + 1), FDouble(t.size() + 1, kFails),
          FSingle(t.size() + 1, kFails)
    {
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

    const std::vector<char32_t>& FText;
    std::vector<std::uint32_t> FRest, FName, FDouble, FSingle;
};

// <br\s*?/?> at i: its end, or 0.
std::size_t BreakTag(const std::vector<char32_t>& t, std::size_t i)
{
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

}  // namespace

std::size_t CountWords(std::string_view text)
{
    // Most texts hold neither markup nor periods: their runs are counted
    // as they are.
    const bool plain = text.find_first_of("<.") == std::string_view::npos;
    std::vector<char32_t> t;
    t.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u < 0x80) {
            t.push_back(u);
            ++i;
            continue;
        }
        std::size_t length = 1;
        t.push_back(CodePointAt(text, i, length));
        i += length;
    }
    if (plain)
        return CountRuns(t.data(), t.data() + t.size());
    // The three substitutions of pocount, in its order.
    std::vector<char32_t> u;
    u.reserve(t.size());
    for (std::size_t i = 0; i < t.size();) {
        if (const std::size_t end = BreakTag(t, i); end != 0) {
            u.push_back('\n');
            i = end;
        } else {
            u.push_back(t[i++]);
        }
    }
    t.clear();
    if (u.size() > kLongest) {
        t.swap(u);
    } else {
        TTagMatcher tags(u);
        for (std::size_t i = 0; i < u.size();) {
            if (const std::size_t end = tags.Match(i); end != 0)
                i = end;
            else
                t.push_back(u[i++]);
        }
    }
    u.clear();
    for (std::size_t i = 0; i < t.size();) {
        if (i + 2 < t.size() && t[i + 1] == '.' && !IsDigit(t[i]) && !IsDigit(t[i + 2])) {
            u.push_back(' ');
            i += 3;
        } else {
            u.push_back(t[i++]);
        }
    }
    return CountRuns(u.data(), u.data() + u.size());
}

}  // namespace glossmith
