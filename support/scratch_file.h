// SPDX-License-Identifier: MIT
// A command's scratch file: what it sets aside while it works, out of its
// memory, and reads back where it needs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace glossmith {

// A private temporary file beside target (named as the file layer names
// them, so that a killed run's is removed as a leftover), written in order
// and read back at any place. It is created at the first Append and removed
// by the destructor, whichever way the command ends. Errors are TFileErrors
// naming the file: "cannot create a temporary file beside it" naming target,
// "cannot write file" and "cannot read file" naming the scratch file.
class TScratchFile {
public:
    explicit TScratchFile(std::string target) : FTarget(std::move(target)) {}
    ~TScratchFile();
    TScratchFile(const TScratchFile&) = delete;
    TScratchFile& operator=(const TScratchFile&) = delete;

    // A piece of the file: where it starts and how long it is.
    struct TPiece {
        std::uint64_t offset = 0;
        std::uint32_t size = 0;
    };
    // Appends bytes (below 4 GiB) and says where they are.
    TPiece Append(std::string_view bytes);
    // The bytes of piece, copied into into, which the result views.
    std::string_view Read(TPiece piece, std::string& into);
    // Whether the bytes of piece are text, without the caller's copy.
    bool Holds(TPiece piece, std::string_view text);

private:
    void Create();
    void Flush();
    // Reads size bytes at offset into to, from the window where it has them.
    void ReadInto(std::uint64_t offset, std::size_t size, char* to);
    void ReadFile(std::uint64_t offset, std::size_t size, char* to);

    static constexpr std::size_t kBuffer = std::size_t{1} << 20, kWindow = std::size_t{1} << 18;
    std::string FTarget, FPath;
    int FFd = -1;
    std::uint64_t FInFile = 0;  // bytes written to the file; FBuffer's follow them
    std::string FBuffer;
    // The bytes of the file from FWindowAt on, read ahead for reads that go
    // along the file, as the merge's mostly do; FLastEnd is where the last
    // read ended.
    std::string FWindow;
    std::uint64_t FWindowAt = 0, FLastEnd = 0;
    std::string FCompare;
};

}  // namespace glossmith
