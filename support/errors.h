// Errors of the core. Every message says which file and, where there is one,
// which place (entry, XML line, item) it is about.
#pragma once

#include <stdexcept>
#include <string>

namespace glossmith {

class TError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file could not be opened, read, written or renamed.
class TFileError : public TError {
public:
    using TError::TError;
    static TFileError Io(const std::string& path, const std::string& what, int err);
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
    static TExchangeError At(const std::string& path, std::size_t line, const std::string& what);
};

}  // namespace glossmith
