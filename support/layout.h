// SPDX-License-Identifier: MIT
// The one rule for what XML tools change in a text without meaning to: its
// line ends and the indentation a formatter puts around it.
#pragma once

#include <string>
#include <string_view>

namespace glossmith {

// What an XML tool may change:
// - line ends: an XML reader gives CR LF and a lone CR as LF, so a tool that
//   writes a CR as a raw byte (Python's ElementTree and minidom do) loses it;
// - a formatter's indentation: blanks holding a line break inside the text
//   (a pretty-printer puts each piece of a text on an indented line of its
//   own), and the blanks at either end where one of the two texts has a
//   line break there (the text put on lines of its own).
// Blanks without a line break stay as they are: a re-wrapped line (a space
// become a line break), a lost or added space is a change of the text.

// True when a and b are not the same but differ only as above: one is the
// other as an XML tool rewrote it.
bool DiffersOnlyInLayout(std::string_view a, std::string_view b);

// A key that texts differing only as above share (blanks at the ends
// dropped, blanks holding a line break inside as one LF): for finding such
// texts in a table, each then confirmed with DiffersOnlyInLayout.
std::string LayoutKey(std::string_view text);
// True when LayoutKey(text) is text itself, found without building the key:
// the text has no blanks at its ends and no blanks holding a line break
// inside but single LFs. Most texts are so.
bool InLayoutForm(std::string_view text);

}  // namespace glossmith
