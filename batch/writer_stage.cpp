// SPDX-License-Identifier: MIT
#include "batch/writer_stage.h"

#include <utility>

namespace glossmith {

namespace {
// A batch is handed over once it holds this many bytes or items: large
// enough that the two threads seldom wait on each other, small enough to
// stay in the caches.
constexpr std::size_t kBatchBytes = std::size_t{1} << 20, kBatchItems = 4096;
}  // namespace

TWriterStage::TWriterStage(TOutputFile& out) : FWriter(out)
{
    FFilling.bytes.reserve(kBatchBytes + 4096);
    FFilling.items.reserve(kBatchItems);
    FWriting.bytes.reserve(kBatchBytes + 4096);
    FWriting.items.reserve(kBatchItems);
    FThread = std::thread([this] { Work(); });
}

TWriterStage::~TWriterStage()
{
    if (!FThread.joinable())
        return;
    {
        std::lock_guard lock(FMutex);
        FEnd = true;
        FFull = false;  // what is waiting is not written
    }
    FChanged.notify_all();
    FThread.join();
}

void TWriterStage::Add(std::string_view fileName, std::int32_t id, std::string_view value,
                       std::string_view translation, std::string_view state, std::span<const std::string> notes)
{
    TBatch& batch = FFilling;
    for (std::string_view piece : {fileName, value, translation, state})
        batch.bytes.append(piece);
    for (const std::string& note : notes) {
        if (batch.usedNotes == batch.notes.size())
            batch.notes.emplace_back();
        batch.notes[batch.usedNotes++].assign(note);
    }
    batch.items.push_back({static_cast<std::uint32_t>(fileName.size()), static_cast<std::uint32_t>(value.size()),
                           static_cast<std::uint32_t>(translation.size()), static_cast<std::uint32_t>(state.size()),
                           id, static_cast<std::uint32_t>(notes.size())});
    if (batch.bytes.size() >= kBatchBytes || batch.items.size() >= kBatchItems)
        HandOver();
}

void TWriterStage::HandOver()
{
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return !FFull || FError != nullptr; });
    if (FError != nullptr)
        std::rethrow_exception(FError);
    std::swap(FFilling, FWriting);
    FFilling.Clear();
    FFull = true;
    lock.unlock();
    FChanged.notify_all();
}

void TWriterStage::Finish()
{
    if (!FFilling.items.empty())
        HandOver();
    {
        std::lock_guard lock(FMutex);
        FEnd = true;
    }
    FChanged.notify_all();
    FThread.join();
    // The thread has ended: the writer is this thread's now.
    if (FError != nullptr)
        std::rethrow_exception(FError);
    FWriter.Finish();
}

void TWriterStage::Work()
{
    for (;;) {
        std::unique_lock lock(FMutex);
        FChanged.wait(lock, [this] { return FFull || FEnd; });
        if (!FFull)
            return;
        lock.unlock();
        std::exception_ptr error;
        try {
            WriteBatch(FWriting);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        FFull = false;
        FError = error;
        lock.unlock();
        FChanged.notify_all();
        if (error != nullptr)
            return;
    }
}

void TWriterStage::WriteBatch(const TBatch& batch)
{
    std::string_view bytes = batch.bytes;
    std::size_t note = 0;
    const auto take = [&bytes](std::uint32_t size) {
        const std::string_view piece = bytes.substr(0, size);
        bytes.remove_prefix(size);
        return piece;
    };
    for (const TItem& item : batch.items) {
        const std::string_view fileName = take(item.fileName), value = take(item.value),
                               translation = take(item.translation), state = take(item.state);
        FWriter.Add(fileName, item.id, value, translation, state,
                    std::span<const std::string>(batch.notes).subspan(note, item.notes));
        note += item.notes;
    }
}

}  // namespace glossmith
