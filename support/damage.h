// SPDX-License-Identifier: MIT
// What a damaged text file shows, for messages a translator can act on: git
// conflict markers left by a merge, and where an XML file cut short ends.
// Readers call these only once they have failed, so that they cost nothing
// on good files.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace glossmith {

// The first git conflict marker ("<<<<<<<", "|||||||", "=======" or
// ">>>>>>>" at the start of a line, alone or followed by a blank) in data:
// its line (from 1) and the marker line, shortened. False when there is none.
bool FindConflictMarker(std::string_view data, std::size_t& line, std::string& marker);

// "git conflict marker '<<<<<<< HEAD' (a merge left unresolved): ..." for a
// marker found by FindConflictMarker.
std::string ConflictMarkerMessage(const std::string& marker);

// For XML that ends too early: the innermost element still open at the end
// of data, and the line where it opens. False unless the root element is
// still open at the end (the file is not cut short, or is damaged otherwise).
bool FindUnclosedElement(std::string_view data, std::string& name, std::size_t& line);

// "the file ends before the element 'Translation' (opened on line 12) is
// closed; it may have been cut short".
std::string UnclosedElementMessage(const std::string& name, std::size_t line);

// Why XML that its parser refused at offset was refused, when the reason is
// one of the above: a conflict marker anywhere, or the root element still
// open where the file ends. Gives the message and
// the line it is about; false for any other fault.
bool ExplainXMLFailure(std::string_view data, std::size_t offset, std::string& message, std::size_t& line);

}  // namespace glossmith
