// SPDX-License-Identifier: MIT
// The checks of a whole file (the File rows of kCheckTable): what only all
// its units together show. They see each unit as it is added and give their
// findings at the end, through the TFileContext of the file checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "batch/check.h"

namespace glossmith {

// What a check of the whole file sees of the file and gives its findings to.
class TFileContext {
public:
    // The unit being added, its place among the units (from 0), and its file
    // name as a number (the same for the same name).
    virtual const TUnit& Unit() const = 0;
    virtual std::size_t UnitIndex() const = 0;
    virtual std::uint32_t Name() const = 0;
    // The unit has a translation that is checked (not fuzzy).
    virtual bool Translated() const = 0;
    // A finding of the unit being added, in full ("[duplicates] ...").
    virtual void Found(TCheck check, const std::string& message) = 0;
    // A finding of the unit being added that only the end of the file
    // decides: at the end, in its place among the unit's findings (after
    // those found before the call), the Late() of the check that noted it
    // is asked for it by token.
    virtual void Later(TCheck check, TFileCheck& self, std::size_t token) = 0;

    // The place of a unit, to keep and later name with AppendLine(): its
    // line, with its file where several are checked as one (a folder).
    // Places grow in the order the units come.
    virtual std::size_t PlaceOf(const TUnit& unit) const = 0;
    // "line 12" of a place; "po/b.po:12" where it is in another file than
    // the place from.
    virtual void AppendLine(std::string& out, std::size_t place, std::size_t from) const = 0;

    // At the end: "FileName:ID" of a name and ID seen.
    virtual void AppendIdentity(std::string& out, std::uint32_t name, std::int32_t id) const = 0;
    // Throws the TError of a file read again that no longer has a unit it
    // had (as many units, but not the same).
    [[noreturn]] virtual void Changed() const = 0;
    // Counts a finding of several units: each of them has one.
    virtual void MarkFound(std::size_t unit) = 0;
    // Hands on a finding of the whole file, named by the place (PlaceOf) of
    // its first unit, and counts it; message writes its length bytes.
    virtual void Report(TCheck check, std::uint32_t name, std::int32_t id, std::size_t line, std::size_t length,
                        const std::function<void(char* to)>& message) = 0;

protected:
    ~TFileContext() = default;
};

class TFileCheck {
public:
    virtual ~TFileCheck() = default;
    // Each unit, in file order, before the checks of its pair.
    virtual void Before(TFileContext&) {}
    // Each unit, after the checks of its pair.
    virtual void After(TFileContext&) {}
    // The finding noted by Later() with token: false when there is none
    // after all, else its message. summary takes what the check counts
    // beyond the finding itself.
    virtual bool Late(TFileContext& c, std::size_t token, std::string& message, TCheckSummary& summary)
    {
        (void)c, (void)token, (void)message, (void)summary;
        return false;
    }
    // At the end, before any finding is handed on: true when the check needs
    // every unit of the file again, which Again() then sees in file order
    // with its place among the units (from 0) and its file name's number.
    // The file is read again once for all the checks that ask.
    virtual bool WantsAgain(TFileContext&) { return false; }
    virtual void Again(TFileContext&, const TUnit&, std::size_t index, std::uint32_t name)
    {
        (void)index, (void)name;
    }
    // After the units read again (or none), before any finding is handed on.
    virtual void Gather(TFileContext&) {}
    // The findings of the whole file, after those of the units.
    virtual void Finish(TFileContext&) {}
};

}  // namespace glossmith
