#include "batch/stats.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

namespace glossmith {

namespace {

std::string Percent(const TCounts& c)
{
    const std::size_t m = c.PerMille();
    return std::to_string(m / 10) + "." + std::to_string(m % 10);
}

std::string Describe(const TCounts& c)
{
    std::string text = std::to_string(c.items) + (c.items == 1 ? " item, " : " items, ") +
                       std::to_string(c.translated) + " translated, ";
    if (c.fuzzy != 0)
        text += std::to_string(c.fuzzy) + " fuzzy, ";
    text += std::to_string(c.untranslated) + " untranslated";
    if (c.empty != 0)
        text += ", " + std::to_string(c.empty) + " empty";
    return text + " (" + Percent(c) + "%)";
}

void AppendJSONString(std::string& out, const std::string& text)
{
    out.push_back('"');
    for (char c : text) {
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

void AppendJSONCounts(std::string& out, const TCounts& c)
{
    out.append("\"items\": ").append(std::to_string(c.items));
    out.append(", \"translated\": ").append(std::to_string(c.translated));
    out.append(", \"fuzzy\": ").append(std::to_string(c.fuzzy));
    out.append(", \"untranslated\": ").append(std::to_string(c.untranslated));
    out.append(", \"empty\": ").append(std::to_string(c.empty));
    out.append(", \"percent\": ").append(Percent(c));
}

}  // namespace

void TCounts::Add(const TUnit& unit)
{
    ++items;
    if (unit.fuzzy)
        ++fuzzy;
    else if (!unit.translation.empty())
        ++translated;
    else if (!unit.value.empty())
        ++untranslated;
    else
        ++empty;
}

std::size_t TCounts::PerMille() const
{
    const std::size_t work = translated + fuzzy + untranslated;
    return work == 0 ? 1000 : translated * 1000 / work;
}

TStats CountUnits(const std::vector<TUnit>& units)
{
    TStats stats;
    std::unordered_map<std::string, std::size_t> index;
    for (const TUnit& unit : units) {
        stats.total.Add(unit);
        const auto [at, added] = index.try_emplace(unit.fileName, stats.files.size());
        if (added)
            stats.files.emplace_back(unit.fileName, TCounts{});
        stats.files[at->second].second.Add(unit);
    }
    return stats;
}

std::string FormatStats(const TStats& stats, bool byFile)
{
    std::string out;
    if (byFile)
        for (const auto& [name, counts] : stats.files)
            out += name + ": " + Describe(counts) + "\n";
    out += "Total: " + std::to_string(stats.files.size()) + (stats.files.size() == 1 ? " data file, " : " data files, ") +
           Describe(stats.total) + "\n";
    return out;
}

std::string FormatGrowth(const std::vector<TUnit>& units, std::size_t top)
{
    const auto characters = [](const std::string& t) {
        std::size_t n = 0;
        for (char c : t)
            n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return n;
    };
    std::vector<std::pair<double, std::size_t>> growth;  // ratio, unit
    for (std::size_t i = 0; i < units.size(); ++i) {
        const TUnit& u = units[i];
        if (u.translation.empty() || u.fuzzy || u.value.empty())
            continue;
        growth.emplace_back(static_cast<double>(characters(u.translation)) / static_cast<double>(characters(u.value)),
                            i);
    }
    if (growth.empty())
        return "";
    const auto ratio = [](double r) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", r);
        return std::string(text);
    };
    // The quantiles by selection, the largest by a partial sort: linear.
    const auto at = [&](double share) {
        const std::size_t k = std::min(growth.size() - 1, static_cast<std::size_t>(share * static_cast<double>(growth.size())));
        std::nth_element(growth.begin(), growth.begin() + static_cast<std::ptrdiff_t>(k), growth.end());
        return growth[k].first;
    };
    std::string out = "Growth of " + std::to_string(growth.size()) +
                      " translations over their sources, in characters: median " + ratio(at(0.5)) + ", 90% " +
                      ratio(at(0.9)) + ", 99% " + ratio(at(0.99)) + ", largest ";
    const std::size_t n = std::min(top, growth.size());
    std::partial_sort(growth.begin(), growth.begin() + static_cast<std::ptrdiff_t>(n), growth.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first || (a.first == b.first && a.second < b.second); });
    out += ratio(growth[0].first) + "\n";
    for (std::size_t i = 0; i < n; ++i) {
        const TUnit& u = units[growth[i].second];
        out += "  " + ratio(growth[i].first) + " " + ItemIdentity(u.fileName, u.id) + ": " +
               std::to_string(characters(u.translation)) + " characters for " + std::to_string(characters(u.value)) +
               "\n";
    }
    return out;
}

std::string FormatStatsJSON(const TStats& stats, bool byFile)
{
    std::string out = "{\"total\": {\"files\": " + std::to_string(stats.files.size()) + ", ";
    AppendJSONCounts(out, stats.total);
    out += "}";
    if (byFile) {
        out += ", \"files\": [";
        bool first = true;
        for (const auto& [name, counts] : stats.files) {
            out += first ? "\n  {\"file\": " : ",\n  {\"file\": ";
            first = false;
            AppendJSONString(out, name);
            out += ", ";
            AppendJSONCounts(out, counts);
            out += "}";
        }
        out += stats.files.empty() ? "]" : "\n]";
    }
    out += "}\n";
    return out;
}

}  // namespace glossmith
