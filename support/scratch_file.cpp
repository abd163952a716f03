// SPDX-License-Identifier: MIT
#include "support/scratch_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "support/errors.h"
#include "support/fileio.h"
#include "support/platform.h"

namespace glossmith {

TScratchFile::~TScratchFile()
{
    if (FFd < 0)
        return;
    platform::Close(FFd);
    platform::RemoveLeftover(FPath);
}

void TScratchFile::Create()
{
    const auto failed = [&] { return TFileError::Io(FTarget, "cannot create a temporary file beside it", errno); };
    if (FaultInjected(TFileOp::Create, FTarget))
        throw failed();
    // Created new and private; a name taken already (by chance) is passed over.
    for (int attempt = 0; FFd < 0; ++attempt) {
        FPath = TemporaryNameFor(FTarget, ".tmp");
        FFd = platform::CreatePrivate(FPath, true);
        if (FFd < 0 && (errno != EEXIST || attempt == 100))
            throw failed();
    }
    // Written and read through the one descriptor, each at its place.
    FBuffer.reserve(kBuffer);
}

TScratchFile::TPiece TScratchFile::Append(std::string_view bytes)
{
    if (FFd < 0)
        Create();
    const TPiece piece{FInFile + FBuffer.size(), static_cast<std::uint32_t>(bytes.size())};
    if (FBuffer.size() + bytes.size() > kBuffer)
        Flush();
    FBuffer.append(bytes);
    return piece;
}

void TScratchFile::Flush()
{
    std::size_t done = 0;
    while (done < FBuffer.size()) {
        const long long n = FaultInjected(TFileOp::Write, FPath)
                                ? -1
                                : platform::WriteAt(FFd, FBuffer.data() + done, FBuffer.size() - done,
                                                    static_cast<long long>(FInFile + done));
        if (n < 0)
            throw TFileError::Io(FPath, "cannot write file", errno);
        done += static_cast<std::size_t>(n);
    }
    FInFile += FBuffer.size();
    FBuffer.clear();
}

void TScratchFile::ReadFile(std::uint64_t offset, std::size_t size, char* to)
{
    std::size_t done = 0;
    while (done < size) {
        const long long n = FaultInjected(TFileOp::Read, FPath)
                                ? -1
                                : platform::ReadAt(FFd, to + done, size - done, static_cast<long long>(offset + done));
        if (n <= 0)
            throw TFileError::Io(FPath, "cannot read file", n < 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
}

void TScratchFile::ReadInto(std::uint64_t offset, std::size_t size, char* to)
{
    if (size == 0)
        return;
    if (offset >= FInFile) {
        std::memcpy(to, FBuffer.data() + (offset - FInFile), size);
        return;
    }
    if (offset + size > FInFile)
        Flush();
    const bool inWindow = offset >= FWindowAt && offset + size <= FWindowAt + FWindow.size();
    // A read that goes on from the last one fills the window from it; one
    // elsewhere reads only its own bytes.
    if (!inWindow && size < kWindow / 4 && offset >= FLastEnd && offset - FLastEnd < kWindow) {
        FWindowAt = offset;
        FWindow.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kWindow, FInFile - offset)));
        ReadFile(offset, FWindow.size(), FWindow.data());
    }
    if (offset >= FWindowAt && offset + size <= FWindowAt + FWindow.size())
        std::memcpy(to, FWindow.data() + (offset - FWindowAt), size);
    else
        ReadFile(offset, size, to);
    FLastEnd = offset + size;
}

std::string_view TScratchFile::Read(TPiece piece, std::string& into)
{
    into.resize(piece.size);
    ReadInto(piece.offset, piece.size, into.data());
    return into;
}

bool TScratchFile::Holds(TPiece piece, std::string_view text)
{
    return piece.size == text.size() && Read(piece, FCompare) == text;
}

}  // namespace glossmith
