// SPDX-License-Identifier: MIT
// The workbench's items as a table: one row per item shown (data file, ID,
// text, translation, state, findings), over the exchange file's items held
// once. The rows shown are a list of item indices that a filter job fills
// on a second thread, a block at a time, so that the window never waits
// for a pass over a whole game.
#pragma once

#include <QAbstractTableModel>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "batch/check.h"
#include "batch/workbench.h"
#include "data/items.h"
#include "support/platform.h"

namespace glossmith {

class TSimilarTexts;

class TWorkbenchModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum TColumn { colFile, colID, colText, colTranslation, colState, colFindings, colCount };
    // In the order of the window's "Show:" list.
    enum class TFilter { All, Untranslated, NeedsReview, WithFindings, Edited };

    explicit TWorkbenchModel(QObject* parent = nullptr);
    ~TWorkbenchModel() override;

    // Reads an exchange file, or a PO, XLIFF, CSV or TSV file through the
    // converters' readers (read only: saving writes exchange files). Throws
    // TError naming the file and place; the model is unchanged then.
    void Open(const std::string& path);
    const std::string& Path() const { return FPath; }
    bool ReadOnly() const { return FReadOnly; }
    const platform::TFileStamp& Stamp() const { return FStamp; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The items, by their index in the file.
    std::size_t ItemCount() const { return FItems->Count(); }
    const TMyItem& Item(std::size_t index) const { return *FItems->Items(index); }
    const TMyItems& Items() const { return *FItems; }
    // The item of a row shown, and the row of an item (-1: not shown).
    std::uint32_t ItemAt(int row) const { return FRows[static_cast<std::size_t>(row)]; }
    int RowOf(std::uint32_t item) const;
    const std::vector<std::uint32_t>& Rows() const { return FRows; }

    // Sets an item's translation (its review state as it is), or both (the
    // undo stack's commands call them).
    void SetTranslation(std::uint32_t item, const std::string& translation);
    void SetEntry(std::uint32_t item, const std::string& translation, const std::string& state);
    // Needs work: untranslated, or marked as needing review.
    bool NeedsWork(std::uint32_t item) const
    {
        return Item(item).ItemTranslation().empty() || Item(item).NeedsReview();
    }
    bool Edited(std::uint32_t item) const { return FBase.count(item) != 0; }
    bool EditedSinceOpened(std::uint32_t item) const { return FEverEdited.count(item) != 0; }
    bool Modified() const { return !FBase.empty(); }
    // The unsaved edits, in file order.
    std::vector<TEdit> UnsavedEdits() const;

    // The checks' findings for a translation of item, in check order.
    std::vector<std::string> Findings(std::uint32_t item, std::string_view translation) const;
    int FindingCount(std::uint32_t item) const;

    // The items whose text is the same as item's, item first; and the
    // translated item whose text is most like it (-1: none yet, or none).
    std::vector<std::uint32_t> SameText(std::uint32_t item) const;
    std::ptrdiff_t Suggestion(std::uint32_t item) const;
    bool SuggestionsReady() const { return FSimilarReady.load(); }

    // The data files of the items in file order, with their counts.
    struct TFileCount {
        std::string name;
        std::size_t items = 0, translated = 0;
    };
    const std::vector<TFileCount>& Files() const { return FFiles; }
    std::uint32_t FileOf(std::uint32_t item) const { return FFileOfName[FItems->Items(item)->FileNameIndex()]; }

    // Which rows are shown: the filter, the data files (by their index in
    // Files(); empty: all) and the search. Starts a filter job; the rows
    // come in as it finds them, and Filtered() tells when it is done.
    void SetView(TFilter filter, std::vector<bool> files, std::shared_ptr<const TSearchMatcher> search);
    bool Filtering() const { return FJobRunning; }

    // Writes the items to the exchange file atomically under its lock,
    // unless it was changed since it was opened (or last saved): false then,
    // nothing written. Throws TError on a fault, the file unchanged.
    bool Save();
    // True when the file on disk is not the one opened or last saved.
    bool ChangedOnDisk() const;
    // Reads the file again and merges the unsaved edits into it three ways.
    // Throws TError, the model unchanged, when it cannot be read.
    TEditMerge Reload();
    // Applies edits (from a merge or a recovery file) to the items they name
    // as unsaved edits; the number applied.
    std::size_t ApplyEdits(const std::vector<TEdit>& edits);

signals:
    // The rows of the last SetView() are all in.
    void Filtered();
    void ItemChanged(std::uint32_t item);

private:
    void Index();
    // The items of a file read (anew), in place of those shown: every row,
    // edit mark and search of the old ones goes.
    void TakeItems(std::unique_ptr<TMyItems> items, const platform::TFileStamp& stamp);
    void StopJob();
    void StartSimilar();
    void AddRows(std::uint64_t generation, std::vector<std::uint32_t> rows, bool last);
    int ComputeFindings(std::uint32_t item) const;
    bool Wanted(std::uint32_t item, TFilter filter, const std::vector<bool>& files, const TSearchMatcher* search) const;

    std::string FPath;
    bool FReadOnly = false;
    platform::TFileStamp FStamp;
    std::unique_ptr<TMyItems> FItems;
    std::vector<std::uint32_t> FRows;
    struct TBase {
        std::string translation, state;
    };
    std::unordered_map<std::uint32_t, TBase> FBase;  // unsaved: the item as opened or saved
    std::unordered_set<std::uint32_t> FEverEdited;
    std::vector<TFileCount> FFiles;
    std::vector<std::uint32_t> FFileOfName;  // the item's FileNameIndex() -> index in FFiles
    std::vector<std::pair<std::uint64_t, std::uint32_t>> FByText;  // hash of Value, item: sorted
    TGameGlyphs FGlyphs;
    mutable std::unique_ptr<std::atomic<signed char>[]> FFindings;  // -1: not counted yet

    // The items are read by the jobs and written by the window: the window
    // takes the lock alone to write, a job shares it a block at a time.
    mutable std::shared_mutex FLock;
    std::thread FJob;
    std::atomic<std::uint64_t> FGeneration{0};
    bool FJobRunning = false;
    // What the rows shown answer.
    TFilter FViewFilter = TFilter::All;
    std::vector<bool> FViewFiles;
    std::shared_ptr<const TSearchMatcher> FViewSearch;

    std::thread FSimilarJob;
    std::atomic<bool> FSimilarReady{false}, FStopSimilar{false};
    std::unique_ptr<TSimilarTexts> FSimilar;
    std::vector<std::uint32_t> FSimilarItems;  // item of each text of FSimilar
};

}  // namespace glossmith
