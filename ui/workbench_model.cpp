// SPDX-License-Identifier: MIT
#include "ui/workbench_model.h"

#include <QFont>
#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <iterator>

#include "batch/similarity.h"
#include "batch/units.h"
#include "data/exchange.h"
#include "formats/common.h"
#include "support/errors.h"
#include "support/fileio.h"
#include "support/lock.h"
#include "support/report.h"

namespace glossmith {

namespace {

std::uint64_t HashText(std::string_view text)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// A text on one line of the table: its line breaks and tabs as marks, cut
// after a few hundred characters.
QString OneLine(const std::string& text)
{
    constexpr std::size_t kShown = 300;
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(std::min(text.size(), kShown)));
    s.replace(QLatin1String("\r\n"), QStringLiteral("␍␊")).replace(QLatin1Char('\r'), QStringLiteral("␍"));
    s.replace(QLatin1Char('\n'), QStringLiteral("↵")).replace(QLatin1Char('\t'), QStringLiteral("→"));
    if (text.size() > kShown)
        s += QStringLiteral("…");
    return s;
}

constexpr std::size_t kJobBlock = 16384;  // items a filter job looks at under one share of the lock

}  // namespace

TWorkbenchModel::TWorkbenchModel(QObject* parent) : QAbstractTableModel(parent), FItems(std::make_unique<TMyItems>())
{
}

TWorkbenchModel::~TWorkbenchModel()
{
    StopJob();
    FStopSimilar = true;
    if (FSimilarJob.joinable())
        FSimilarJob.join();
}

void TWorkbenchModel::Open(const std::string& path)
{
    auto items = std::make_unique<TMyItems>();
    platform::TFileStamp stamp;
    platform::StampOf(path, stamp);
    TNullReporter quiet;
    TFormat format = TFormat::Exchange;
    if (!FormatFromFileName(path, format) && !FormatFromContent(path, format))
        format = TFormat::Exchange;
    if (format == TFormat::Exchange) {
        LoadItemsFromXML(*items, quiet, path);
    } else {
        ReadUnits(path, format, quiet, [&](TUnit& unit) {
            TMyItem* item = items->Add(unit.fileName, unit.id);
            item->SetItemValue(std::move(unit.value));
            if (!unit.fuzzy)
                item->SetItemTranslation(std::move(unit.translation));
        });
    }
    FPath = path;
    FReadOnly = format != TFormat::Exchange;
    TakeItems(std::move(items), stamp);
}

void TWorkbenchModel::TakeItems(std::unique_ptr<TMyItems> items, const platform::TFileStamp& stamp)
{
    StopJob();
    FStopSimilar = true;
    if (FSimilarJob.joinable())
        FSimilarJob.join();
    beginResetModel();
    FItems = std::move(items);
    FStamp = stamp;
    FBase.clear();
    FEverEdited.clear();
    FRows.clear();
    FViewSearch.reset();
    Index();
    endResetModel();
    StartSimilar();
}

void TWorkbenchModel::Index()
{
    const std::size_t count = FItems->Count();
    FFiles.clear();
    FFileOfName.clear();
    FByText.clear();
    FByText.reserve(count);
    FGlyphs = TGameGlyphs();
    FFindings = std::make_unique<std::atomic<signed char>[]>(count);
    std::size_t index = 0;
    FItems->ForEach([&](const TMyItem& item) {
        const std::uint32_t name = item.FileNameIndex();
        if (name >= FFileOfName.size())
            FFileOfName.resize(name + 1, UINT32_MAX);
        if (FFileOfName[name] == UINT32_MAX) {
            FFileOfName[name] = static_cast<std::uint32_t>(FFiles.size());
            FFiles.push_back({item.ItemFileName(), 0, 0});
        }
        TFileCount& file = FFiles[FFileOfName[name]];
        ++file.items;
        if (!item.ItemTranslation().empty())
            ++file.translated;
        FByText.emplace_back(HashText(item.ItemValue()), static_cast<std::uint32_t>(index));
        FGlyphs.Add(item.ItemValue());
        FFindings[index].store(-1, std::memory_order_relaxed);
        ++index;
    });
    std::sort(FByText.begin(), FByText.end());
}

void TWorkbenchModel::StartSimilar()
{
    FSimilarReady = false;
    FStopSimilar = false;
    FSimilar.reset();
    FSimilarItems.clear();
    FSimilarJob = std::thread([this] {
        std::vector<std::string_view> texts;
        std::vector<std::uint32_t> items;
        {
            std::shared_lock lock(FLock);
            std::unordered_set<std::string_view> seen;
            for (std::size_t i = 0; i < FItems->Count() && !FStopSimilar; ++i) {
                const TMyItem& item = *FItems->Items(i);
                if (!item.ItemTranslation().empty() && seen.insert(item.ItemValue()).second) {
                    texts.push_back(item.ItemValue());
                    items.push_back(static_cast<std::uint32_t>(i));
                }
            }
        }
        if (FStopSimilar)
            return;
        auto similar = std::make_unique<TSimilarTexts>(std::move(texts), 0.8);
        FSimilar = std::move(similar);
        FSimilarItems = std::move(items);
        FSimilarReady = true;
    });
}

int TWorkbenchModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TWorkbenchModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : colCount; }

QVariant TWorkbenchModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(FRows.size()))
        return {};
    const std::uint32_t i = FRows[static_cast<std::size_t>(index.row())];
    const TMyItem& item = *FItems->Items(i);
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case colFile: return QString::fromStdString(item.ItemFileName());
        case colID: return item.ItemIDNum();
        case colText: return OneLine(item.ItemValue());
        case colTranslation: return OneLine(item.ItemTranslation());
        case colState:
            if (item.NeedsReview())
                return tr("needs review");
            if (item.ItemTranslation().empty())
                return tr("untranslated");
            return item.ItemState() == kStateReviewed ? tr("reviewed") : tr("translated");
        case colFindings: {
            const int n = FindingCount(i);
            return n == 0 ? QVariant(QString()) : QVariant(n);
        }
        default: return {};
        }
    }
    if (role == Qt::ToolTipRole && (index.column() == colText || index.column() == colTranslation))
        return QString::fromStdString(index.column() == colText ? item.ItemValue() : item.ItemTranslation());
    if (role == Qt::FontRole && Edited(i)) {
        QFont font;
        font.setItalic(true);
        return font;
    }
    return {};
}

QVariant TWorkbenchModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    switch (section) {
    case colFile: return tr("Data file");
    case colID: return tr("ID");
    case colText: return tr("Text");
    case colTranslation: return tr("Translation");
    case colState: return tr("State");
    case colFindings: return tr("Findings");
    default: return {};
    }
}

int TWorkbenchModel::RowOf(std::uint32_t item) const
{
    // The rows are in file order: a binary search.
    const auto at = std::lower_bound(FRows.begin(), FRows.end(), item);
    return at != FRows.end() && *at == item ? static_cast<int>(at - FRows.begin()) : -1;
}

void TWorkbenchModel::SetTranslation(std::uint32_t item, const std::string& translation)
{
    SetEntry(item, translation, FItems->Items(item)->ItemState());
}

void TWorkbenchModel::SetEntry(std::uint32_t item, const std::string& translation, const std::string& state)
{
    TMyItem& it = *FItems->Items(item);
    if (it.ItemTranslation() == translation && it.ItemState() == state)
        return;
    const auto base = FBase.find(item);
    const bool wasTranslated = !it.ItemTranslation().empty();
    if (base == FBase.end())
        FBase.emplace(item, TBase{it.ItemTranslation(), it.ItemState()});
    {
        std::unique_lock lock(FLock);
        it.SetItemTranslation(translation);
        it.SetItemState(state);
    }
    if (base != FBase.end() && base->second.translation == translation && base->second.state == state)
        FBase.erase(base);  // back as it was
    FEverEdited.insert(item);
    TFileCount& file = FFiles[FFileOfName[it.FileNameIndex()]];
    if (wasTranslated != !translation.empty())
        file.translated += translation.empty() ? std::size_t(-1) : 1;
    FFindings[item].store(-1);
    const int row = RowOf(item);
    if (row >= 0)
        emit dataChanged(index(row, 0), index(row, colCount - 1));
    emit ItemChanged(item);
}

std::vector<TEdit> TWorkbenchModel::UnsavedEdits() const
{
    std::vector<std::uint32_t> items;
    items.reserve(FBase.size());
    for (const auto& [item, base] : FBase)
        items.push_back(item);
    std::sort(items.begin(), items.end());
    std::vector<TEdit> edits;
    for (const std::uint32_t i : items) {
        const TMyItem& item = *FItems->Items(i);
        const TBase& base = FBase.at(i);
        edits.push_back({item.ItemFileName(), item.ItemIDNum(), item.ItemValue(), base.translation,
                         item.ItemTranslation(), base.state, item.ItemState()});
    }
    return edits;
}

std::vector<std::string> TWorkbenchModel::Findings(std::uint32_t item, std::string_view translation) const
{
    if (translation.empty())
        return {};
    const TMyItem& it = *FItems->Items(item);
    std::vector<std::string> found = CheckTranslation(it.ItemValue(), translation);
    if (std::string glyphs = FGlyphs.Finding(translation); !glyphs.empty()) {
        // In the order of the checks: glyphs before length and numbers.
        const auto later = std::find_if(found.begin(), found.end(), [](const std::string& f) {
            return f.rfind("[length]", 0) == 0 || f.rfind("[numbers]", 0) == 0;
        });
        found.insert(later, std::move(glyphs));
    }
    return found;
}

int TWorkbenchModel::ComputeFindings(std::uint32_t item) const
{
    const signed char known = FFindings[item].load(std::memory_order_relaxed);
    if (known >= 0)
        return known;
    const std::size_t n = Findings(item, FItems->Items(item)->ItemTranslation()).size();
    const auto stored = static_cast<signed char>(std::min<std::size_t>(n, 100));
    FFindings[item].store(stored, std::memory_order_relaxed);
    return stored;
}

int TWorkbenchModel::FindingCount(std::uint32_t item) const { return ComputeFindings(item); }

std::vector<std::uint32_t> TWorkbenchModel::SameText(std::uint32_t item) const
{
    const std::string& value = FItems->Items(item)->ItemValue();
    const std::uint64_t hash = HashText(value);
    std::vector<std::uint32_t> same{item};
    auto at = std::lower_bound(FByText.begin(), FByText.end(), std::make_pair(hash, std::uint32_t{0}));
    for (; at != FByText.end() && at->first == hash; ++at)
        if (at->second != item && FItems->Items(at->second)->ItemValue() == value)
            same.push_back(at->second);
    return same;
}

std::ptrdiff_t TWorkbenchModel::Suggestion(std::uint32_t item) const
{
    if (!FSimilarReady)
        return -1;
    const std::ptrdiff_t at = FSimilar->MostLike(FItems->Items(item)->ItemValue(), true);
    return at < 0 ? -1 : static_cast<std::ptrdiff_t>(FSimilarItems[static_cast<std::size_t>(at)]);
}

bool TWorkbenchModel::Wanted(std::uint32_t i, TFilter filter, const std::vector<bool>& files,
                             const TSearchMatcher* search) const
{
    const TMyItem& item = *FItems->Items(i);
    if (!files.empty() && !files[FFileOfName[item.FileNameIndex()]])
        return false;
    switch (filter) {
    case TFilter::All: break;
    case TFilter::Untranslated:
        if (!item.ItemTranslation().empty())
            return false;
        break;
    case TFilter::NeedsReview:
        if (!item.NeedsReview())
            return false;
        break;
    case TFilter::WithFindings:
        if (item.ItemTranslation().empty() || ComputeFindings(i) == 0)
            return false;
        break;
    case TFilter::Edited:
        if (FEverEdited.count(i) == 0)
            return false;
        break;
    }
    return search == nullptr || search->Matches(item.ItemValue(), item.ItemTranslation());
}

void TWorkbenchModel::StopJob()
{
    ++FGeneration;
    if (FJob.joinable())
        FJob.join();
    FJobRunning = false;
}

void TWorkbenchModel::SetView(TFilter filter, std::vector<bool> files, std::shared_ptr<const TSearchMatcher> search)
{
    const bool lastComplete = !FJobRunning;
    StopJob();
    if (search && search->Empty())
        search.reset();
    // The items to look at: all, or fewer where the answer is known to lie
    // among them. The edited items are few and known here. A search typed
    // on (the pattern grown, nothing else changed) finds only what the one
    // before it found, and what was edited since.
    std::shared_ptr<std::vector<std::uint32_t>> candidates;
    const TFilter asked = filter;
    if (filter == TFilter::Edited) {
        candidates = std::make_shared<std::vector<std::uint32_t>>(FEverEdited.begin(), FEverEdited.end());
        std::sort(candidates->begin(), candidates->end());
        filter = TFilter::All;
    } else if (lastComplete && search && FViewSearch && FViewFilter == filter && FViewFiles == files) {
        const TSearchQuery& now = search->Query();
        const TSearchQuery& then = FViewSearch->Query();
        if (!now.regex && !then.regex && !now.wholeWord && !then.wholeWord && now.column == then.column &&
            now.matchCase == then.matchCase && now.pattern.find(then.pattern) != std::string::npos) {
            // The rows are in file order; the edited items are few.
            std::vector<std::uint32_t> edited(FEverEdited.begin(), FEverEdited.end());
            std::sort(edited.begin(), edited.end());
            candidates = std::make_shared<std::vector<std::uint32_t>>();
            candidates->reserve(FRows.size() + edited.size());
            std::set_union(FRows.begin(), FRows.end(), edited.begin(), edited.end(), std::back_inserter(*candidates));
        }
    }
    FViewFilter = asked;
    FViewFiles = files;
    FViewSearch = search;

    beginResetModel();
    FRows.clear();
    endResetModel();
    const std::uint64_t generation = FGeneration.load();
    FJobRunning = true;
    FJob = std::thread([this, generation, filter, files = std::move(files), search, candidates] {
        const std::size_t count = candidates ? candidates->size() : FItems->Count();
        const auto itemAt = [&](std::size_t i) {
            return candidates ? (*candidates)[i] : static_cast<std::uint32_t>(i);
        };
        // A block at a time, its two halves at once (the machine has two
        // cores at least), so that a search over a whole game stays short.
        const auto scan = [&](std::size_t from, std::size_t to, std::vector<std::uint32_t>& out) {
            for (std::size_t i = from; i < to; ++i)
                if (Wanted(itemAt(i), filter, files, search.get()))
                    out.push_back(itemAt(i));
        };
        std::vector<std::uint32_t> found, second;
        auto last = std::chrono::steady_clock::now();
        bool handed = false;
        for (std::size_t start = 0; start < count; start += 2 * kJobBlock) {
            if (FGeneration.load() != generation)
                return;
            {
                std::shared_lock lock(FLock);
                const std::size_t middle = std::min(count, start + kJobBlock);
                const std::size_t end = std::min(count, start + 2 * kJobBlock);
                second.clear();
                std::thread helper;
                if (middle < end)
                    helper = std::thread([&] { scan(middle, end, second); });
                scan(start, middle, found);
                if (helper.joinable())
                    helper.join();
                found.insert(found.end(), second.begin(), second.end());
            }
            // Handed on a few times a second, and at once when the first rows
            // are found, so that the first answer comes quickly.
            const auto now = std::chrono::steady_clock::now();
            if (!found.empty() && (!handed || now - last > std::chrono::milliseconds(60))) {
                last = now;
                handed = true;
                QMetaObject::invokeMethod(
                    this, [this, generation, rows = std::move(found)]() mutable { AddRows(generation, std::move(rows), false); },
                    Qt::QueuedConnection);
                found.clear();
            }
        }
        QMetaObject::invokeMethod(
            this, [this, generation, rows = std::move(found)]() mutable { AddRows(generation, std::move(rows), true); },
            Qt::QueuedConnection);
    });
}

void TWorkbenchModel::AddRows(std::uint64_t generation, std::vector<std::uint32_t> rows, bool last)
{
    if (generation != FGeneration.load())
        return;
    if (!rows.empty()) {
        const int first = static_cast<int>(FRows.size());
        beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
        FRows.insert(FRows.end(), rows.begin(), rows.end());
        endInsertRows();
    }
    if (last) {
        if (FJob.joinable())
            FJob.join();
        FJobRunning = false;
        emit Filtered();
    }
}

bool TWorkbenchModel::ChangedOnDisk() const
{
    platform::TFileStamp now;
    return !platform::StampOf(FPath, now) || !(now == FStamp);
}

bool TWorkbenchModel::Save()
{
    if (FReadOnly)
        throw TError(FPath, 0, "the workbench saves exchange files only; convert this file into one to translate it here");
    if (ChangedOnDisk())
        return false;
    const TLock lock = TLock::File(FPath);
    if (ChangedOnDisk())  // changed while the lock was taken
        return false;
    TNullReporter quiet;
    {
        std::shared_lock read(FLock);
        SaveItemsToXML(*FItems, quiet, FPath);
    }
    platform::StampOf(FPath, FStamp);
    FBase.clear();
    if (!FRows.empty())
        emit dataChanged(index(0, 0), index(static_cast<int>(FRows.size()) - 1, colCount - 1));
    return true;
}

TEditMerge TWorkbenchModel::Reload()
{
    const std::vector<TEdit> edits = UnsavedEdits();
    auto items = std::make_unique<TMyItems>();
    platform::TFileStamp stamp;
    platform::StampOf(FPath, stamp);
    TNullReporter quiet;
    LoadItemsFromXML(*items, quiet, FPath);
    const TEditMerge merge = MergeEdits(edits, [&](std::string_view file, std::int32_t id) -> std::optional<TTheirItem> {
        const TMyItem* item = items->GetByID(file, id);
        if (item == nullptr)
            return std::nullopt;
        return TTheirItem{item->ItemValue(), item->ItemTranslation(), item->ItemState()};
    });
    TakeItems(std::move(items), stamp);
    std::vector<TEdit> again = merge.kept;
    for (const auto& conflict : merge.conflicts)
        if (!conflict.gone)
            again.push_back(conflict.mine);
    ApplyEdits(again);
    return merge;
}

std::size_t TWorkbenchModel::ApplyEdits(const std::vector<TEdit>& edits)
{
    std::size_t applied = 0;
    for (const TEdit& edit : edits) {
        const TMyItem* item = FItems->GetByID(edit.fileName, edit.id);
        if (item == nullptr)
            continue;
        SetEntry(static_cast<std::uint32_t>(item->Index()), edit.translation, edit.state);
        ++applied;
    }
    return applied;
}

}  // namespace glossmith
