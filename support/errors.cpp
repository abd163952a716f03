// SPDX-License-Identifier: MIT
#include "support/errors.h"

#include <cstring>
#include <utility>

#include "support/platform.h"

namespace glossmith {

std::string LineOrRow(std::size_t line, std::size_t row)
{
    if (row == 0)
        return "line " + std::to_string(line);
    return "row " + std::to_string(row) + " (line " + std::to_string(line) + ")";
}

std::string FilePlace(const std::string& path, std::size_t line, std::size_t row)
{
    if (row != 0)
        return path + ": " + LineOrRow(line, row);
    if (line == 0)
        return path;
    return path + ":" + std::to_string(line);
}

TError::TError(const std::string& what) : std::runtime_error(what) {}

TError::TError(std::string path, std::size_t line, const std::string& what)
    : std::runtime_error(FilePlace(path, line) + ": " + what), FPath(std::move(path)), FLine(line)
{
}

TError::TError(std::string path, std::size_t line, std::size_t row, const std::string& what)
    : std::runtime_error(FilePlace(path, line, row) + ": " + what), FPath(std::move(path)), FLine(line)
{
}

// An err of 0 means there is no system error to report, and the message ends after what.
TFileError TFileError::Io(const std::string& path, const std::string& what, int err)
{
    if (err == 0)
        return TFileError(path, 0, what);
    return TFileError(path, 0, what + ": " + platform::ErrorText(err));
}

TDataFileError TDataFileError::ShortHeader(const std::string& path, std::size_t size)
{
    // The 10 is plain text, so it must be changed by hand if the header size changes.
    return TDataFileError(path, 0, "file is " + std::to_string(size) + " bytes long, shorter than the 10-byte header");
}

TDataFileError TDataFileError::NegativeCount(const std::string& path, long long count)
{
    return TDataFileError(path, 0, "header gives a negative entry count (" + std::to_string(count) + ")");
}

TDataFileError TDataFileError::ShortEntry(const std::string& path, long long entry, std::size_t offset)
{
    return TDataFileError(path, 0, "entry " + std::to_string(entry) + ": short read at offset " +
                                       std::to_string(offset));
}

TDataFileError TDataFileError::MissingItem(const std::string& path, const std::string& relativeName,
                                           long long entry)
{
    // The entry number doubles as the item's ID, so the message shows the pair to look for.
    return TDataFileError(path, 0, "entry " + std::to_string(entry) + ": the exchange file has no item " +
                                       relativeName + ":" + std::to_string(entry));
}

}  // namespace glossmith
