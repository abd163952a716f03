// SPDX-License-Identifier: MIT
// Containers for what a check keeps until the end of a file: texts and
// records in blocks that never move, and the slots of hash tables. The
// blocks come whole from the system, in huge pages where it has them.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "support/errors.h"
#include "support/memory.h"

namespace glossmith {

// Texts kept for the end of a check, in blocks that never move. The blocks
// come whole from the system, in huge pages where it has them: a check of a
// whole game keeps tens of megabytes, which in small pages would cost more
// in page faults than the checks themselves.
class TTextStore {
public:
    TTextStore() = default;
    TTextStore(const TTextStore&) = delete;
    TTextStore& operator=(const TTextStore&) = delete;
    ~TTextStore()
    {
        for (const TBlock& block : FBlocks)
            FreeBlock(block.data, block.size);
    }

    // Room for size bytes in one piece; Keep() or Commit() then takes them.
    char* Room(std::size_t size)
    {
        if (FBlocks.empty() || FBlocks.back().size - FUsed < size) {
            const std::size_t blockSize = (std::max(size, kBlockSize) + kBlockSize - 1) / kBlockSize * kBlockSize;
            FBlocks.push_back({static_cast<char*>(AllocateBlock(blockSize)), blockSize, 0});
            FUsed = 0;
        }
        return FBlocks.back().data + FUsed;
    }
    std::string_view Commit(std::size_t size)
    {
        const std::string_view kept(FBlocks.back().data + FUsed, size);
        FUsed += size;
        return kept;
    }

    std::string_view Keep(std::string_view text)
    {
        std::memcpy(Room(text.size()), text.data(), text.size());
        return Commit(text.size());
    }
    // A text after its length, to be read back in order by a TReader.
    void KeepCounted(std::string_view text)
    {
        char length[10];
        std::size_t n = 0;
        for (std::size_t v = text.size(); n == 0 || v != 0; v >>= 7)
            length[n++] = static_cast<char>((v & 0x7F) | (v >= 0x80 ? 0x80 : 0));
        char* to = Room(n + text.size());
        std::memcpy(to, length, n);
        std::memcpy(to + n, text.data(), text.size());
        Commit(n + text.size());
        FBlocks.back().used = FUsed;
    }

    // The texts kept by KeepCounted(), in order.
    class TReader {
    public:
        explicit TReader(const TTextStore& store) : FStore(store) {}
        std::string_view Next()
        {
            while (FAt == FStore.FBlocks[FBlock].used) {
                ++FBlock;
                FAt = 0;
            }
            const char* data = FStore.FBlocks[FBlock].data;
            std::size_t size = 0;
            for (int shift = 0;; shift += 7) {
                const auto byte = static_cast<unsigned char>(data[FAt++]);
                size |= std::size_t{byte & 0x7Fu} << shift;
                if (byte < 0x80)
                    break;
            }
            const std::string_view text(data + FAt, size);
            FAt += size;
            return text;
        }

    private:
        const TTextStore& FStore;
        std::size_t FBlock = 0, FAt = 0;
    };

private:
    struct TBlock {
        char* data;
        std::size_t size;
        std::size_t used = 0;  // what KeepCounted() wrote
    };
    std::vector<TBlock> FBlocks;
    std::size_t FUsed = 0;  // of the last block
};

// Records kept for the end of a check, in blocks like TTextStore's: they
// never move, so growing copies nothing and touches no memory twice.
template <typename T>
class TRecords {
public:
    TRecords() = default;
    TRecords(const TRecords&) = delete;
    TRecords& operator=(const TRecords&) = delete;
    ~TRecords()
    {
        for (T* block : FBlocks)
            FreeBlock(block, kBlockSize);
    }

    void push_back(const T& record)
    {
        if (FSize == FBlocks.size() * kPerBlock)
            FBlocks.push_back(static_cast<T*>(AllocateBlock(kBlockSize)));
        FBlocks.back()[FSize++ % kPerBlock] = record;
    }
    T& operator[](std::size_t i) { return FBlocks[i / kPerBlock][i % kPerBlock]; }
    const T& operator[](std::size_t i) const { return FBlocks[i / kPerBlock][i % kPerBlock]; }
    T& back() { return (*this)[FSize - 1]; }
    std::size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }

private:
    static_assert(std::is_trivially_copyable_v<T>);
    static constexpr std::size_t kPerBlock = kBlockSize / sizeof(T);
    std::vector<T*> FBlocks;
    std::size_t FSize = 0;
};

// The slots of a hash table, zero when free, in blocks like TRecords'.
class TSlots {
public:
    TSlots() = default;
    TSlots(const TSlots&) = delete;
    TSlots& operator=(const TSlots&) = delete;
    ~TSlots() { Free(); }

    // size slots, all free; size is a power of two.
    void Reset(std::size_t size)
    {
        Free();
        FBytes = (std::max(size * sizeof(std::uint64_t), kBlockSize) + kBlockSize - 1) / kBlockSize * kBlockSize;
        FSlots = static_cast<std::uint64_t*>(AllocateBlock(FBytes));
        FSize = size;
    }
    std::size_t size() const { return FSize; }
    std::uint64_t& operator[](std::size_t i) { return FSlots[i]; }

private:
    void Free()
    {
        if (FSlots != nullptr)
            FreeBlock(FSlots, FBytes);
        FSlots = nullptr;
    }
    std::uint64_t* FSlots = nullptr;
    std::size_t FSize = 0, FBytes = 0;
};

// Bytes written one after the other and read back in order, once or more,
// or by where they start: the findings of a check until its end. They go to
// an unnamed temporary file, chunk bytes (a megabyte) at a time, so that a
// check of a file with millions of findings holds one chunk of them; where
// the system gives no temporary file they stay in memory.
class TSpool {
public:
    explicit TSpool(std::size_t chunk = std::size_t{1} << 20) : FChunk(chunk), FFile(std::tmpfile()) {}
    ~TSpool()
    {
        if (FFile != nullptr)
            std::fclose(FFile);
    }
    TSpool(const TSpool&) = delete;
    TSpool& operator=(const TSpool&) = delete;

    void Append(std::string_view bytes)
    {
        FSize += bytes.size();
        if (FFile != nullptr && bytes.size() >= FChunk) {
            // Much at once: past the buffer, which keeps its size.
            Flush();
            if (std::fwrite(bytes.data(), 1, bytes.size(), FFile) != bytes.size())
                Fail();
            return;
        }
        FBuffer.append(bytes);
        if (FFile != nullptr && FBuffer.size() >= FChunk)
            Flush();
    }
    // The bytes appended.
    std::uint64_t Size() const { return FSize; }

    // From here on the bytes are read back, from the first (again).
    void Rewind()
    {
        FAt = 0;
        if (FFile == nullptr)
            return;
        if (!FReading)
            Flush();
        FReading = true;
        FBuffer.clear();
        if (std::fflush(FFile) != 0 || std::fseek(FFile, 0, SEEK_SET) != 0)
            Fail();
    }

    // The next n bytes into to; false at the end.
    bool Read(char* to, std::size_t n)
    {
        if (FFile != nullptr && n - std::min(n, FBuffer.size() - FAt) >= kChunk) {
            // Much at once: straight from the file, past the buffer.
            const std::size_t buffered = FBuffer.size() - FAt;
            std::memcpy(to, FBuffer.data() + FAt, buffered);
            FBuffer.clear();
            FAt = 0;
            const std::size_t got = std::fread(to + buffered, 1, n - buffered, FFile);
            if (got != n - buffered && std::ferror(FFile))
                Fail();
            return got == n - buffered;
        }
        while (FBuffer.size() - FAt < n) {
            if (FFile == nullptr)
                return false;
            FBuffer.erase(0, FAt);
            FAt = 0;
            const std::size_t have = FBuffer.size();
            FBuffer.resize(have + kChunk);
            const std::size_t got = std::fread(FBuffer.data() + have, 1, kChunk, FFile);
            FBuffer.resize(have + got);
            if (got == 0) {
                if (std::ferror(FFile))
                    Fail();
                return false;
            }
        }
        std::memcpy(to, FBuffer.data() + FAt, n);
        FAt += n;
        return true;
    }

    // The next bytes, up to n of them, into to: fewer only at the end.
    std::size_t ReadUpTo(char* to, std::size_t n)
    {
        std::size_t got = std::min(n, FBuffer.size() - FAt);
        std::memcpy(to, FBuffer.data() + FAt, got);
        FAt += got;
        if (got < n && FFile != nullptr) {
            got += std::fread(to + got, 1, n - got, FFile);
            if (std::ferror(FFile))
                Fail();
        }
        return got;
    }

    // After Rewind(), in place of Read(): the n bytes from at.
    void ReadAt(std::uint64_t at, char* to, std::size_t n)
    {
        if (FFile == nullptr) {
            std::memcpy(to, FBuffer.data() + at, n);
            return;
        }
        FBuffer.clear();
        FAt = 0;
#ifdef _WIN32
        const bool placed = _fseeki64(FFile, static_cast<long long>(at), SEEK_SET) == 0;
#else
        const bool placed = fseeko(FFile, static_cast<off_t>(at), SEEK_SET) == 0;
#endif
        if (!placed || std::fread(to, 1, n, FFile) != n)
            Fail();
    }

private:
    static constexpr std::size_t kChunk = std::size_t{1} << 20;  // read at a time

    void Flush()
    {
        if (!FBuffer.empty() && std::fwrite(FBuffer.data(), 1, FBuffer.size(), FFile) != FBuffer.size())
            Fail();
        FBuffer.clear();
    }

    [[noreturn]] static void Fail()
    {
        throw TError(std::string("a temporary file of the check could not be written or read: ") +
                     std::strerror(errno));
    }

    const std::size_t FChunk;  // written at a time
    std::FILE* FFile;
    std::uint64_t FSize = 0;
    std::string FBuffer;  // what waits to be written, or what was read and not taken
    std::size_t FAt = 0;  // in FBuffer, reading
    bool FReading = false;
};

}  // namespace glossmith
