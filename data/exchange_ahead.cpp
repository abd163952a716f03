// SPDX-License-Identifier: MIT
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "data/exchange_internal.h"

namespace glossmith::exchange_detail {

namespace {

// What the reading shows, as it stood at some point of the reading.
struct TShown {
    std::string status;
    long long max = -1;
    long long position = 0;
    unsigned positionSets = 0;  // how often the position was set
};

// Items handed from the reading thread to the caller: their texts one after
// the other in one string, and where each is. Blocks go back and forth
// between the two threads and are reused, so that neither frees the
// other's memory while they run.
struct TBlock {
    struct TEntry {
        std::size_t fileName, value, translation, state, end;  // offsets into texts
        std::int32_t id;
        std::size_t line;
        std::size_t notes, noteCount;  // into notes
    };
    std::string texts;
    std::vector<TEntry> entries;
    std::vector<std::string> notes;  // of all entries, in order
    TShown before;  // what the reading showed before the first of them

    void Clear()
    {
        texts.clear();
        entries.clear();
        notes.clear();
    }
};

// A block is passed on at this many items or bytes of text.
constexpr std::size_t kBlockItems = 2048;
constexpr std::size_t kBlockBytes = 1 << 20;
// Blocks read ahead at most, not counting the one the caller works on.
constexpr std::size_t kBlocksAhead = 3;

// The reading's reporter: it keeps what the reading shows, for the caller's
// thread to show with the items it belongs to, and asks the reading to stop
// once the caller no longer wants the items. Used by the reading thread
// only.
class TProgressMirror : public TNullReporter {
public:
    explicit TProgressMirror(const std::atomic<bool>& stop) : FStop(stop) {}
    const TShown& Now() const { return FNow; }
    // Whether the caller's reporter shows progress (asked on its thread).
    bool shows = false;

protected:
    bool DoShowsProgress() const override { return shows; }
    bool DoStopAsked() const override { return FStop.load(std::memory_order_relaxed); }
    void DoSetStatus(const std::string& text) override { FNow.status = text; }
    void DoSetMax(TProgress bar, long long max) override
    {
        if (bar == TProgress::Item)
            FNow.max = max;
    }
    void DoSetPosition(TProgress bar, long long position) override
    {
        if (bar == TProgress::Item) {
            FNow.position = position;
            ++FNow.positionSets;
        }
    }

private:
    const std::atomic<bool>& FStop;
    TShown FNow;
};

}  // namespace

struct TItemsAhead::TState {
    TReporter* progress = nullptr;
    std::atomic<bool> stop{false};  // the caller has ended
    TProgressMirror mirror{stop};   // the reading thread's
    TShown after;            // what the reading showed at its end
    TShown shown;            // what the caller's thread has shown
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<TBlock> full;   // read, in order
    std::vector<TBlock> empty; // for the reader to fill
    bool done = false;         // the reader has ended
    std::exception_ptr error;
    TBlock current;            // the caller's
    std::size_t at = 0;        // the caller's next entry in current
    std::thread thread;

    void Read(const std::string& fileName, bool lines, long long itemCount)
    {
        TBlock block;
        std::exception_ptr readError;
        const auto passOn = [&] {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return full.size() < kBlocksAhead || stop; });
            if (stop) {
                // Nobody takes them; the reading ends after this item.
                block.Clear();
                return;
            }
            full.push_back(std::move(block));
            block = TBlock();
            if (!empty.empty()) {
                block = std::move(empty.back());
                empty.pop_back();
            }
            changed.notify_all();
        };
        try {
            TProgressMirror none(stop);
            const bool mirrored = progress != nullptr || itemCount == kCountAlways;
            ReadItems(mirrored ? static_cast<TReporter&>(mirror) : none, fileName, [&](const TItemView& item) {
                if (block.entries.empty())
                    block.before = mirror.Now();
                TBlock::TEntry entry;
                entry.fileName = block.texts.size();
                block.texts.append(item.fileName);
                entry.value = block.texts.size();
                block.texts.append(item.value);
                entry.translation = block.texts.size();
                block.texts.append(item.translation);
                entry.state = block.texts.size();
                block.texts.append(item.state);
                entry.end = block.texts.size();
                entry.notes = block.notes.size();
                entry.noteCount = item.notes.size();
                block.notes.insert(block.notes.end(), item.notes.begin(), item.notes.end());
                entry.id = item.id;
                entry.line = item.line;
                block.entries.push_back(entry);
                if (block.entries.size() >= kBlockItems || block.texts.size() >= kBlockBytes)
                    passOn();
            }, lines, itemCount == kCountAlways ? kCountItems : itemCount);
        } catch (...) {
            // After the items read before it.
            readError = std::current_exception();
        }
        if (!block.entries.empty())
            passOn();
        std::lock_guard lock(mutex);
        error = readError;
        after = mirror.Now();
        done = true;
        changed.notify_all();
    }

    // Shows on the caller's reporter what changed from what it shows.
    void Show(const TShown& now)
    {
        if (now.status != shown.status)
            progress->SetStatus(now.status);
        if (now.max != shown.max)
            progress->SetMax(TProgress::Item, now.max);
        if (now.positionSets != shown.positionSets)
            progress->SetPosition(TProgress::Item, now.position);
        shown = now;
    }
};

TItemsAhead::TItemsAhead(const std::string& fileName, bool lines, long long itemCount, TReporter* progress)
    : FState(std::make_unique<TState>())
{
    FState->progress = progress;
    // Counting always: the reading counts as it does for a progress bar.
    FState->mirror.shows = itemCount == kCountAlways || (progress != nullptr && progress->ShowsProgress());
    FState->thread = std::thread([s = FState.get(), fileName, lines, itemCount] { s->Read(fileName, lines, itemCount); });
}

TItemsAhead::~TItemsAhead()
{
    {
        std::lock_guard lock(FState->mutex);
        FState->stop = true;
    }
    FState->changed.notify_all();
    FState->thread.join();
}

const TItemView* TItemsAhead::Next()
{
    TState& s = *FState;
    if (s.at == s.current.entries.size()) {
        std::unique_lock lock(s.mutex);
        s.current.Clear();
        s.empty.push_back(std::move(s.current));
        s.current = TBlock();
        s.at = 0;
        s.changed.notify_all();
        // The window paints while the reading catches up.
        while (!s.changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return !s.full.empty() || s.done; }))
            if (s.progress != nullptr) {
                lock.unlock();
                s.progress->ProcessEvents();
                if (s.progress->StopAsked()) {
                    FStopped = true;
                    return nullptr;
                }
                lock.lock();
            }
        if (s.full.empty()) {
            if (FCounted == 0)
                FCounted = std::max(s.after.max, 0LL);
            if (s.progress != nullptr)
                s.Show(s.after);
            if (s.error)
                std::rethrow_exception(s.error);
            return nullptr;
        }
        s.current = std::move(s.full.front());
        s.full.pop_front();
        if (FCounted == 0)
            FCounted = std::max(s.current.before.max, 0LL);
        s.changed.notify_all();
        lock.unlock();
        if (s.progress != nullptr)
            s.Show(s.current.before);
    }
    if (s.progress != nullptr) {
        // The step the reading made for this item, and its events.
        s.progress->Step(TProgress::Item);
        s.progress->ProcessEvents();
        if (s.progress->StopAsked()) {
            FStopped = true;
            return nullptr;
        }
    }
    const TBlock::TEntry& e = s.current.entries[s.at++];
    const char* texts = s.current.texts.data();
    FItem.fileName = std::string_view(texts + e.fileName, e.value - e.fileName);
    FItem.value = std::string_view(texts + e.value, e.translation - e.value);
    FItem.translation = std::string_view(texts + e.translation, e.state - e.translation);
    FItem.state = std::string_view(texts + e.state, e.end - e.state);
    FItem.notes = std::span<const std::string>(s.current.notes.data() + e.notes, e.noteCount);
    FItem.id = e.id;
    FItem.line = e.line;
    return &FItem;
}

}  // namespace glossmith::exchange_detail
