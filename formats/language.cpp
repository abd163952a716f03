// SPDX-License-Identifier: MIT
#include "formats/language.h"

#include "support/fileio.h"

namespace glossmith {

namespace {

// ISO 639-1, each code followed by a blank.
constexpr std::string_view kCodes =
    "aa ab ae af ak am an ar as av ay az ba be bg bh bi bm bn bo br bs ca ce ch co cr cs cu cv cy da de dv dz ee el "
    "en eo es et eu fa ff fi fj fo fr fy ga gd gl gn gu gv ha he hi ho hr ht hu hy hz ia id ie ig ii ik io is it iu "
    "ja jv ka kg ki kj kk kl km kn ko kr ks ku kv kw ky la lb lg li ln lo lt lu lv mg mh mi mk ml mn mr ms mt my na "
    "nb nd ne ng nl nn no nr nv ny oc oj om or os pa pi pl ps pt qu rm rn ro ru rw sa sc sd se sg si sk sl sm sn so "
    "sq sr ss st su sv sw ta te tg th ti tk tl tn to tr ts tt tw ty ug uk ur uz ve vi vo wa wo xh yi yo za zh zu ";

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsLanguageTag(std::string_view tag)
{
    if (tag.size() < 2 || !IsLower(tag[0]) || !IsLower(tag[1]))
        return false;
    bool known = false;
    // Codes stand three bytes apart, so a step of 3 compares whole codes and never a pair across a
    // blank.
    for (std::size_t i = 0; i + 2 < kCodes.size() && !known; i += 3)
        known = kCodes[i] == tag[0] && kCodes[i + 1] == tag[1];
    if (!known)
        return false;
    std::string_view rest = tag.substr(2);
    const auto letter = [](char c) { return IsLower(c) || IsUpper(c); };
    if (!rest.empty() && (rest[0] == '_' || rest[0] == '-')) {
        // n counts the separator and the region: 3 for "_BR", 4 for "-419". In "pt_BRA" the "A" is
        // left over and fails the last test.
        std::size_t n = 1;
        if (rest.size() >= 3 && letter(rest[1]) && letter(rest[2]))
            n = 3;
        else if (rest.size() >= 4 && IsDigit(rest[1]) && IsDigit(rest[2]) && IsDigit(rest[3]))
            n = 4;
        else
            return false;
        rest.remove_prefix(n);
    }
    if (!rest.empty() && rest[0] == '@') {
        if (rest.size() == 1)
            return false;
        for (const char c : rest.substr(1))
            if (!IsLower(c) && !IsDigit(c))
                return false;
        return true;
    }
    return rest.empty();
}

std::string LanguageFromFileName(const std::string& path)
{
    // Only the last extension goes: "app.fr.po" has the stem "app.fr", which is no tag.
    const std::string stem = FromPath(ToPath(path).stem());
    return IsLanguageTag(stem) ? stem : "";
}

}  // namespace glossmith
