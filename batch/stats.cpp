// SPDX-License-Identifier: MIT
#include "batch/stats.h"

#include "batch/wordcount.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "data/items.h"

namespace glossmith {

namespace {

std::string Percent(const TCounts& c)
{
    // Integer arithmetic keeps the rounding down: 10 of 12 gives 833 and so "83.3", and 2999 of
    // 3000 gives "99.9", not "100.0".
    const std::size_t m = c.PerMille();
    return std::to_string(m / 10) + "." + std::to_string(m % 10);
}

std::string Describe(const TCounts& c)
{
    std::string text = std::to_string(c.items) + (c.items == 1 ? " item, " : " items, ") +
                       std::to_string(c.translated) + " translated, ";
    if (c.reviewed != 0)
        text.insert(text.size() - 2, " (" + std::to_string(c.reviewed) + " reviewed)");
    if (c.fuzzy != 0)
        text += std::to_string(c.fuzzy) + " fuzzy, ";
    text += std::to_string(c.untranslated) + " untranslated";
    if (c.empty != 0)
        text += ", " + std::to_string(c.empty) + " empty";
    text += " (" + Percent(c) + "%); " + std::to_string(c.words.source) +
            (c.words.source == 1 ? " source word, " : " source words, ") + std::to_string(c.words.translated) +
            " translated";
    if (c.words.fuzzy != 0)
        text += ", " + std::to_string(c.words.fuzzy) + " fuzzy";
    return text;
}

void AppendJSONString(std::string& out, const std::string& text)
{
    out.push_back('"');
    for (char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters; as unsigned they are copied unchanged.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (u < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", u);
            out.append(esc);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

// Characters, not bytes.
std::size_t Characters(const std::string& t)
{
    std::size_t n = 0;
    for (char c : t)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

void AppendJSONCounts(std::string& out, const TCounts& c)
{
    out.append("\"items\": ").append(std::to_string(c.items));
    out.append(", \"translated\": ").append(std::to_string(c.translated));
    out.append(", \"fuzzy\": ").append(std::to_string(c.fuzzy));
    out.append(", \"reviewed\": ").append(std::to_string(c.reviewed));
    out.append(", \"untranslated\": ").append(std::to_string(c.untranslated));
    out.append(", \"empty\": ").append(std::to_string(c.empty));
    out.append(", \"percent\": ").append(Percent(c));
    out.append(", \"words\": {\"source\": ").append(std::to_string(c.words.source));
    out.append(", \"translated\": ").append(std::to_string(c.words.translated));
    out.append(", \"fuzzy\": ").append(std::to_string(c.words.fuzzy));
    out.append(", \"untranslated\": ").append(std::to_string(c.words.untranslated)).append("}");
}

void AppendJSONList(std::string& out, const char* key, const char* nameKey,
                    const std::vector<std::pair<std::string, TCounts>>& list)
{
    out.append(", \"").append(key).append("\": [");
    bool first = true;
    for (const auto& [name, counts] : list) {
        out.append(first ? "\n  {\"" : ",\n  {\"").append(nameKey).append("\": ");
        first = false;
        AppendJSONString(out, name);
        out += ", ";
        AppendJSONCounts(out, counts);
        out += "}";
    }
    out += list.empty() ? "]" : "\n]";
}

void AddCounts(TCounts& to, const TCounts& c)
{
    to.items += c.items;
    to.translated += c.translated;
    to.fuzzy += c.fuzzy;
    to.untranslated += c.untranslated;
    to.empty += c.empty;
    to.words.source += c.words.source;
    to.words.translated += c.words.translated;
    to.words.fuzzy += c.words.fuzzy;
    to.words.untranslated += c.words.untranslated;
}

}  // namespace

void TCounts::Add(const TUnit& unit, std::size_t sourceWords)
{
    ++items;
    words.source += sourceWords;
    if (unit.fuzzy) {
        ++fuzzy;
        words.fuzzy += sourceWords;
    } else if (!unit.translation.empty()) {
        ++translated;
        reviewed += unit.state == kStateReviewed;
        words.translated += sourceWords;
    } else if (!unit.value.empty()) {
        ++untranslated;
        words.untranslated += sourceWords;
    } else {
        ++empty;
    }
}

void TCounts::Add(const TUnit& unit) { Add(unit, CountWords(unit.value)); }

std::string FolderOf(std::string_view fileName)
{
    const std::size_t slash = fileName.find_last_of('\\');
    return slash == std::string_view::npos ? std::string(".") : std::string(fileName.substr(0, slash));
}

std::vector<std::pair<std::string, TCounts>> TStats::Folders() const
{
    std::vector<std::pair<std::string, TCounts>> folders;
    std::unordered_map<std::string, std::size_t> at;
    for (const auto& [name, counts] : files) {
        const auto [it, fresh] = at.try_emplace(FolderOf(name), folders.size());
        if (fresh)
            folders.emplace_back(it->first, TCounts{});
        AddCounts(folders[it->second].second, counts);
    }
    return folders;
}

std::size_t TCounts::PerMille() const
{
    // Fuzzy units count as work still to do; empty ones are left out, so they do not lower the
    // share.
    const std::size_t work = translated + fuzzy + untranslated;
    return work == 0 ? 1000 : translated * 1000 / work;
}

void TStatsCounter::Add(const TUnit& unit)
{
    const std::size_t words = CountWords(unit.value);
    FStats.total.Add(unit, words);
    // Names are numbered in order of first sight, as the files are listed.
    const std::uint32_t file = FNames.Intern(unit.fileName);
    if (file == FStats.files.size())
        FStats.files.emplace_back(unit.fileName, TCounts{});
    FStats.files[file].second.Add(unit, words);
}

std::string FormatStats(const TStats& stats, bool byFile, bool byFolder)
{
    std::string out;
    if (byFile)
        for (const auto& [name, counts] : stats.files)
            out += name + ": " + Describe(counts) + "\n";
    if (byFolder)
        for (const auto& [name, counts] : stats.Folders())
            out += "Folder " + name + ": " + Describe(counts) + "\n";
    out += "Total: " + std::to_string(stats.files.size()) + (stats.files.size() == 1 ? " data file, " : " data files, ") +
           Describe(stats.total) + "\n";
    return out;
}

void TGrowth::Add(const TUnit& u)
{
    // Advances for skipped units too, so the index is the unit's place in the whole input.
    const std::size_t index = FIndex++;
    // Leaving out empty sources also keeps the ratio from dividing by their zero length.
    if (u.translation.empty() || u.fuzzy || u.value.empty())
        return;
    const std::size_t characters = Characters(u.translation), sourceCharacters = Characters(u.value);
    const double ratio = static_cast<double>(characters) / static_cast<double>(sourceCharacters);
    FRatios.push_back(ratio);
    // Largest first; of equal ones the earlier, so a later unit needs more.
    if (FLargest.size() == FTop && (FTop == 0 || ratio <= FLargest.back().ratio))
        return;
    if (FLargest.size() == FTop)
        FLargest.pop_back();
    // Inserting before the first strictly smaller ratio puts an equal one after those already
    // there: 2.0 into 3.0, 2.0, 1.5 goes third.
    auto at = std::find_if(FLargest.begin(), FLargest.end(), [&](const TLargest& l) { return ratio > l.ratio; });
    FLargest.insert(at, TLargest{ratio, index, ItemIdentity(u.fileName, u.id), characters, sourceCharacters});
}

std::string TGrowth::Format()
{
    if (FRatios.empty())
        return "";
    const auto ratio = [](double r) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", r);
        return std::string(text);
    };
    // The quantiles by selection: linear.
    const auto at = [&](double share) {
        // With 10 ratios the median is index 5, the sixth smallest, and 99% is index 9, the
        // largest. The selection reorders FRatios but loses nothing, so the quantiles can be taken
        // in any sequence.
        const std::size_t k = std::min(FRatios.size() - 1, static_cast<std::size_t>(share * static_cast<double>(FRatios.size())));
        std::nth_element(FRatios.begin(), FRatios.begin() + static_cast<std::ptrdiff_t>(k), FRatios.end());
        return FRatios[k];
    };
    std::string out = "Growth of " + std::to_string(FRatios.size()) +
                      " translations over their sources, in characters: median " + ratio(at(0.5)) + ", 90% " +
                      ratio(at(0.9)) + ", 99% " + ratio(at(0.99)) + ", largest ";
    out += ratio(*std::max_element(FRatios.begin(), FRatios.end())) + "\n";
    for (const TLargest& l : FLargest)
        out += "  " + ratio(l.ratio) + " " + l.identity + ": " + std::to_string(l.characters) + " characters for " +
               std::to_string(l.sourceCharacters) + "\n";
    return out;
}

std::string FormatStatsJSON(const TStats& stats, bool byFile, bool byFolder)
{
    std::string out = "{\"total\": {\"files\": " + std::to_string(stats.files.size()) + ", ";
    AppendJSONCounts(out, stats.total);
    out += "}";
    if (byFolder)
        AppendJSONList(out, "folders", "folder", stats.Folders());
    if (byFile)
        AppendJSONList(out, "files", "file", stats.files);
    out += "}\n";
    return out;
}

}  // namespace glossmith
