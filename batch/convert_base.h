// SPDX-License-Identifier: MIT
// Converting a translation file back into an exchange file that has the
// items already (the base): entries meet their items by identity, and by
// text where a game update moved a text to another item.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "batch/convert.h"
#include "support/report.h"

namespace glossmith {

// Converts the entries of in into a copy of the base exchange file
// result.base, as out, replaced atomically (on any error it stays as it
// was). Each base item takes the translation of the entry of its identity
// when that entry has the item's text, three ways where the entry holds the
// record of what the base had when the file was written (TUnit::base): an
// entry left as it was keeps the base's current translation, one changed
// only in the file is taken, one changed on both sides is a conflict (the
// base's stays unless options.preferFile; all are named, and written to
// options.conflicts). Without the record the entry's translation is taken
// and each one that replaced a different one is named. On either way a
// blank entry never clears a translation (unless options.clearUntranslated)
// and a base item without a translation takes the entry's. An entry whose
// text differs (after a game update the identity may name another string)
// gives its translation to the first item with its text that no entry of
// that text names, in file order, among the items of the data files the
// file names, as the merge matches; so does an entry of an identity the
// base does not have. An item there with another translation keeps it (a
// conflict). Each such move is a warning; a translated entry whose text is
// nowhere free is not taken and named with both texts (options.takeChanged:
// taken at its own item, still named). Entries of no item that did not move
// end the conversion with an error naming them, or with skipMissing are left
// out and named. A second entry for an item is an error. Entries marked as
// not final are taken as needing review (when their text is the item's) and
// named, the first five and their count. Each item's review state and notes
// follow its entry (TakeEntryReview).
//
// Neither file is held: the entries are read on a second thread and meet the
// base items as the base is read. Moves need to know every entry that did
// not stay at its item before the output is written, so when there are any,
// both files are read a second time, with only those entries held (their
// texts and translations) between the two readings.
// beforeRename runs just before the output is put in place.
void ConvertIntoBase(const std::string& in, const std::vector<std::string>& inputs, const std::string& out,
                     const TConvertOptions& options,
                     TReporter& reporter, TConvertResult& result, const std::function<void()>& beforeRename);

}  // namespace glossmith
