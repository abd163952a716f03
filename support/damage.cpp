// SPDX-License-Identifier: MIT
#include "support/damage.h"

#include <algorithm>
#include <vector>

#include "support/xmlscan.h"

namespace glossmith {

namespace {

// The character after the seven signs decides: "=======" alone counts, a row of eight does not. A
// CR is accepted because the caller cuts lines at LF, which leaves the CR of a Windows line ending
// in place.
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

std::size_t Lines(std::string_view data, std::size_t from, std::size_t to)
{
    return xml::CountLines(data.data() + from, data.data() + to);
}

}  // namespace

bool FindConflictMarker(std::string_view data, std::size_t& line, std::string& marker)
{
    std::size_t number = 1;
    for (std::size_t at = 0; at < data.size();) {
        // Without a further LF, find() gives npos and min() makes the last line end with the data;
        // at then becomes size + 1, which ends the loop.
        const std::size_t end = std::min(data.find('\n', at), data.size());
        const std::string_view text = data.substr(at, end - at);
        if (IsMarker(text)) {
            line = number;
            // Cuts at the CR or after 40 characters, whichever comes first, so a long branch name
            // cannot swell the message.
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

// Keeps a stack of the open elements, whose names are views into data.
bool FindUnclosedElement(std::string_view data, std::string& name, std::size_t& line)
{
    struct TOpen {
        std::string_view name;
        std::size_t offset;
    };
    std::vector<TOpen> open;
    std::size_t firstOpened = std::string_view::npos;
    xml::TScanner scanner(data);
    xml::TMarkup markup;
    while (scanner.Next(markup)) {
        const std::size_t at = static_cast<std::size_t>(markup.at - data.data());
        if (markup.kind == xml::TMarkup::kEndTag) {
            // Close up to the matching element; a stray end tag is another fault.
            for (std::size_t i = open.size(); i-- > 0;)
                if (open[i].name == markup.name) {
                    // Drops the match and whatever was opened inside it: with a, b and c open, an
                    // end tag for b leaves only a.
                    open.resize(i);
                    break;
                }
        } else if (markup.kind == xml::TMarkup::kStartTag && !markup.name.empty()) {
            // Remembers the first start tag even when it closes itself, so that an element left
            // open after a self-closed root is not taken for the root.
            if (firstOpened == std::string_view::npos)
                firstOpened = at;
            if (markup.cut || !markup.empty)
                open.push_back({markup.name, at});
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
        // Markers win over open elements, since a conflict can also leave tags unbalanced.
        message = ConflictMarkerMessage(marker);
        return true;
    }
    (void)offset;  // where the parser stopped says little: it may be the start of the cut text
    std::string name;
    std::size_t opened = 0;
    if (!FindUnclosedElement(data, name, opened))
        return false;
    message = UnclosedElementMessage(name, opened);
    // The line given back is the last one of the file, while the message names the line where the
    // element opens. A final LF starts no new line: three lines that each end in LF count as 1 +
    // 3, less 1.
    line = 1 + Lines(data, 0, data.size());
    if (!data.empty() && data.back() == '\n')
        --line;
    return true;
}

}  // namespace glossmith
