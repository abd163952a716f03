// SPDX-License-Identifier: MIT
// Errors of the core. Every message says which file and, where there is one,
// which place (entry, XML line, item) it is about.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace glossmith {

// The place within a file: "line 128", or in a file of a spreadsheet's rows
// (row is not 0) the row as a spreadsheet numbers it, with the file's line
// beside: "row 104 (line 128)". The header is row 1 and a text with line
// breaks is one row, so the two part as soon as a text holds a break.
std::string LineOrRow(std::size_t line, std::size_t row);
// The place of a message, in one form for every message and every file:
// "path:128", "path: row 104 (line 128)" (see LineOrRow), or "path" when no
// line is known (0).
std::string FilePlace(const std::string& path, std::size_t line, std::size_t row = 0);

// The root of every error of the program. The message is made here, in one
// form: "path:line: what", or "path: what" when no line is known.
class TError : public std::runtime_error {
public:
    // An error about no one file.
    explicit TError(const std::string& what);
    // An error about a file, and a line of it unless line is 0.
    TError(std::string path, std::size_t line, const std::string& what);
    // The same in a file of a spreadsheet's rows, naming the row (when row
    // is not 0) as FilePlace() does: "path: row 104 (line 128): what".
    TError(std::string path, std::size_t line, std::size_t row, const std::string& what);

    // The file the error is about; empty when it is about none.
    const std::string& Path() const noexcept { return FPath; }
    // The line of that file; 0 when none is known.
    std::size_t Line() const noexcept { return FLine; }

private:
    std::string FPath;
    std::size_t FLine = 0;
};

// A file could not be opened, read, written or renamed.
class TFileError : public TError {
public:
    using TError::TError;
    static TFileError Io(const std::string& path, const std::string& what, int err);
};

// Files were put in place, but a folder holding them could not be flushed
// to disk: the work is done and may not survive a power cut.
class TNotDurableError : public TFileError {
public:
    using TFileError::TFileError;
};

// A command that writes two files put one in place and then could not put
// the other: the message says which was replaced and which left as it was.
class TPartlyWrittenError : public TFileError {
public:
    using TFileError::TFileError;
};

// A data file's bytes do not hold what the rebuild needs.
class TDataFileError : public TError {
public:
    using TError::TError;
    static TDataFileError ShortHeader(const std::string& path, std::size_t size);
    static TDataFileError NegativeCount(const std::string& path, long long count);
    static TDataFileError ShortEntry(const std::string& path, long long entry, std::size_t offset);
    static TDataFileError MissingItem(const std::string& path, const std::string& relativeName, long long entry);
};

// An exchange file is not what the loader can read.
class TExchangeError : public TError {
public:
    using TError::TError;
    // line 0 means "no line known".
    static TExchangeError At(const std::string& path, std::size_t line, const std::string& what)
    {
        return TExchangeError(path, line, what);
    }
};

}  // namespace glossmith
