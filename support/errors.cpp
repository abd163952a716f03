#include "support/errors.h"

#include "support/platform.h"

namespace glossmith {

TFileError TFileError::Io(const std::string& path, const std::string& what, int err)
{
    std::string msg = path + ": " + what;
    if (err != 0) {
        msg += ": ";
        msg += platform::ErrorText(err);
    }
    return TFileError(msg);
}

TDataFileError TDataFileError::ShortHeader(const std::string& path, std::size_t size)
{
    return TDataFileError(path + ": file is " + std::to_string(size) +
                          " bytes long, shorter than the 10-byte header");
}

TDataFileError TDataFileError::NegativeCount(const std::string& path, long long count)
{
    return TDataFileError(path + ": header gives a negative entry count (" + std::to_string(count) + ")");
}

TDataFileError TDataFileError::ShortEntry(const std::string& path, long long entry, std::size_t offset)
{
    return TDataFileError(path + ": entry " + std::to_string(entry) + ": short read at offset " +
                          std::to_string(offset));
}

TDataFileError TDataFileError::MissingItem(const std::string& path, const std::string& relativeName,
                                           long long entry)
{
    return TDataFileError(path + ": entry " + std::to_string(entry) + ": the exchange file has no item " +
                          relativeName + ":" + std::to_string(entry));
}

TExchangeError TExchangeError::At(const std::string& path, std::size_t line, const std::string& what)
{
    if (line == 0)
        return TExchangeError(path + ": " + what);
    return TExchangeError(path + ":" + std::to_string(line) + ": " + what);
}

}  // namespace glossmith
