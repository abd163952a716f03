// SPDX-License-Identifier: MIT
// An exchange file written on a thread of its own: the items are handed over
// in batches, and the writer escapes and writes one batch while the caller
// fills the next. The bytes are those the writer writes for the same items
// on the caller's thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "data/exchange.h"

namespace glossmith {

class TWriterStage {
public:
    explicit TWriterStage(TOutputFile& out);
    // Ends the thread; the items not yet written are dropped (a failure
    // elsewhere ends the writing).
    ~TWriterStage();
    TWriterStage(const TWriterStage&) = delete;
    TWriterStage& operator=(const TWriterStage&) = delete;

    // As TExchangeWriter::Add. Throws what the writing threw, a batch or
    // two after the item it failed on.
    void Add(std::string_view fileName, std::int32_t id, std::string_view value, std::string_view translation,
             std::string_view state, std::span<const std::string> notes);
    // Writes the rest and closes the document; throws what the writing threw.
    void Finish();

private:
    struct TItem {
        std::uint32_t fileName, value, translation, state;  // lengths, in that order in bytes
        std::int32_t id;
        std::uint32_t notes;  // how many of the batch's notes are the item's
    };
    struct TBatch {
        std::string bytes;
        std::vector<TItem> items;
        std::vector<std::string> notes;
        std::size_t usedNotes = 0;  // notes is reused: its first usedNotes are this batch's
        void Clear()
        {
            bytes.clear();
            items.clear();
            usedNotes = 0;
        }
    };
    void HandOver();
    void Work();
    void WriteBatch(const TBatch& batch);

    TExchangeWriter FWriter;  // used by the thread only, until it ended
    TBatch FFilling, FWriting;
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FFull = false;  // FWriting holds a batch to write
    bool FEnd = false;  // no batch will come
    std::exception_ptr FError;
    std::thread FThread;
};

}  // namespace glossmith
