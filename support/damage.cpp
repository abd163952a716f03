#include "support/damage.h"

#include <algorithm>
#include <vector>

namespace glossmith {

namespace {

bool IsMarker(std::string_view line)
{
    for (const std::string_view marker : {"<<<<<<<", "|||||||", "=======", ">>>>>>>"}) {
        if (line.substr(0, marker.size()) != marker)
            continue;
        const std::string_view rest = line.substr(marker.size());
        if (rest.empty() || rest.front() == ' ' || rest.front() == '\r' || rest.front() == '\t')
            return true;
    }
    return false;
}

bool IsNameChar(char c)
{
    return c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '/' && c != '>' && c != '<' && c != '=';
}

std::size_t Lines(std::string_view data, std::size_t from, std::size_t to)
{
    return static_cast<std::size_t>(std::count(data.begin() + static_cast<std::ptrdiff_t>(from),
                                               data.begin() + static_cast<std::ptrdiff_t>(to), '\n'));
}

}  // namespace

bool FindConflictMarker(std::string_view data, std::size_t& line, std::string& marker)
{
    std::size_t number = 1;
    for (std::size_t at = 0; at < data.size();) {
        const std::size_t end = std::min(data.find('\n', at), data.size());
        const std::string_view text = data.substr(at, end - at);
        if (IsMarker(text)) {
            line = number;
            marker = std::string(text.substr(0, std::min<std::size_t>(text.find('\r'), 40)));
            return true;
        }
        at = end + 1;
        ++number;
    }
    return false;
}

std::string ConflictMarkerMessage(const std::string& marker)
{
    return "git conflict marker '" + marker +
           "' (a merge left unresolved): keep one side of each conflict, delete the marker lines "
           "(<<<<<<<, =======, >>>>>>>) and try again";
}

bool FindUnclosedElement(std::string_view data, std::string& name, std::size_t& line)
{
    struct TOpen {
        std::string_view name;
        std::size_t offset;
    };
    std::vector<TOpen> open;
    std::size_t firstOpened = std::string_view::npos;
    const auto skipTo = [&](std::size_t from, std::string_view end) {
        const std::size_t at = data.find(end, from);
        return at == std::string_view::npos ? data.size() : at + end.size();
    };
    for (std::size_t at = data.find('<'); at < data.size(); at = data.find('<', at)) {
        const std::string_view rest = data.substr(at);
        if (rest.substr(0, 4) == "<!--") {
            at = skipTo(at + 4, "-->");
        } else if (rest.substr(0, 9) == "<![CDATA[") {
            at = skipTo(at + 9, "]]>");
        } else if (rest.substr(0, 2) == "<?") {
            at = skipTo(at + 2, "?>");
        } else if (rest.substr(0, 2) == "<!") {
            at = skipTo(at + 2, ">");
        } else if (rest.substr(0, 2) == "</") {
            std::size_t end = at + 2;
            while (end < data.size() && IsNameChar(data[end]))
                ++end;
            const std::string_view closing = data.substr(at + 2, end - at - 2);
            // Close up to the matching element; a stray end tag is another fault.
            for (std::size_t i = open.size(); i-- > 0;)
                if (open[i].name == closing) {
                    open.resize(i);
                    break;
                }
            at = skipTo(end, ">");
        } else {
            std::size_t end = at + 1;
            while (end < data.size() && IsNameChar(data[end]))
                ++end;
            const std::string_view opened = data.substr(at + 1, end - at - 1);
            // The end of the tag, past quoted attribute values.
            char quote = 0;
            for (; end < data.size(); ++end) {
                const char c = data[end];
                if (quote != 0) {
                    quote = c == quote ? 0 : quote;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (firstOpened == std::string_view::npos && !opened.empty())
                firstOpened = at;
            if (end >= data.size()) {  // cut inside the tag itself
                if (!opened.empty())
                    open.push_back({opened, at});
                break;
            }
            if (!opened.empty() && data[end - 1] != '/')
                open.push_back({opened, at});
            at = end + 1;
        }
    }
    // Cut short, the root element is still open at the end; any other
    // element left open is a fault of its own (an unclosed <b> in a text).
    if (open.empty() || open.front().offset != firstOpened)
        return false;
    name = std::string(open.back().name);
    line = 1 + Lines(data, 0, open.back().offset);
    return true;
}

std::string UnclosedElementMessage(const std::string& name, std::size_t line)
{
    return "the file ends before the element '" + name + "' (opened on line " + std::to_string(line) +
           ") is closed; it may have been cut short";
}

bool ExplainXMLFailure(std::string_view data, std::size_t offset, std::string& message, std::size_t& line)
{
    std::string marker;
    if (FindConflictMarker(data, line, marker)) {
        message = ConflictMarkerMessage(marker);
        return true;
    }
    (void)offset;  // where the parser stopped says little: it may be the start of the cut text
    std::string name;
    std::size_t opened = 0;
    if (!FindUnclosedElement(data, name, opened))
        return false;
    message = UnclosedElementMessage(name, opened);
    line = 1 + Lines(data, 0, data.size());
    if (!data.empty() && data.back() == '\n')
        --line;
    return true;
}

}  // namespace glossmith
