// The export, import and merge commands and the frame they share. The front
// ends gather the inputs (from dialogs or arguments) and call these.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "data/datafile.h"
#include "data/filescope.h"
#include "data/items.h"
#include "support/errors.h"
#include "support/fileio.h"
#include "support/report.h"

namespace glossmith {

inline constexpr const char* kDataFileMask = "*.std";
inline constexpr const char* kExportFileName = "export.xml";
inline constexpr const char* kTranslatedFileName = "translated.xml";
// The log line between a command's per-file lines and its closing message.
inline const std::string kRule(47, '-');

// The collections a front end holds while a command runs; absent otherwise.
struct TCommandState {
    std::unique_ptr<TMyItems> myCollection;
    std::unique_ptr<TMyItems> myCollectionTran;
};

// The command frame: busy state on, fresh collections (the second only when
// asked), the work, then, whatever happens, collections released and the busy
// state off. Errors of the work are passed on.
void RunCommandFrame(TCommandState& state, TReporter& reporter, bool withTranCollection,
                     const std::function<void()>& work);

// root with a trailing path delimiter.
std::string WithTrailingDelimiter(const std::string& root);

// The data file's path below root (which ends with a delimiter), with
// backslashes between its parts on every platform: text\menu.std.
std::string RelativeName(const std::string& root, const std::string& fullPath);

// The folder walk of the export and the import: every data file below root,
// in discovery order, shown in the status label and counted on the file
// progress; both are reset when the walk ends. A name below root holding a
// backslash is an error before the first data file; a folder reached again
// through a link is walked once and warned about, and so are a FIFO, device
// or socket with a data file's name (not read) and a folder below root that
// cannot be listed. A root that cannot be listed is an error. Returns the
// number of folders that could not be listed.
using TPerDataFile = std::function<void(const std::string& path, const std::string& relativeName)>;
std::size_t WalkDataFiles(TReporter& reporter, const std::string& root, const TPerDataFile& perFile,
                          const TFileScope* scope = nullptr);

// The same walk in steps, for work that needs the list before the first data
// file (the import, to match it with the exchange file): the data files are
// listed when it is made, without a word; Begin() says what the listing met
// and fails where WalkDataFiles would, then Visit() each data file in order.
// The status and the file progress are reset when it is destroyed.
class TDataFileWalk {
public:
    // scope, when given and not All(), keeps only the data files it contains.
    TDataFileWalk(TReporter& reporter, const std::string& root, const TFileScope* scope = nullptr);
    ~TDataFileWalk();
    TDataFileWalk(const TDataFileWalk&) = delete;
    TDataFileWalk& operator=(const TDataFileWalk&) = delete;

    std::size_t Count() const { return FPaths.size(); }
    const std::string& Path(std::size_t i) const { return FPaths[i]; }
    std::string RelativeNameOf(std::size_t i) const;
    // Returns the number of folders below root that could not be listed.
    std::size_t Begin();
    void Visit(std::size_t i, const TPerDataFile& perFile);
    // Counts the data file at i as done without reading it.
    void Pass(std::size_t i);

private:
    TReporter& FReporter;
    std::string FRoot, FFolder;
    std::vector<std::string> FPaths;
    struct TNotes;
    std::unique_ptr<TNotes> FNotes;
    std::vector<std::string> FUnmatched;  // patterns of the scope that named no data file
    bool FBegun = false;
};

// Records the file the data file at path is rebuilt into (the file it points
// to, for a link); throws when another data file of the same import already
// has it.
// claimed maps what identifies a file to the data file that claimed it.
void ClaimTranFile(std::map<std::string, std::string>& claimed, const std::string& path);

struct TFolderResult {
    std::size_t files = 0;   // data files found
    std::size_t failed = 0;  // read incompletely (export) or not replaced (import)
    std::vector<std::string> failedFiles;  // their paths, in the order met
    std::size_t unlisted = 0;  // folders below root that could not be listed: their data files left out
    std::size_t leftForReview = 0;  // import: translations marked needs-review, not written
    std::size_t leftAsTheyAre = 0;  // import --partial: data files the exchange file does not name, not read
    // The data files holding bytes a rebuild does not keep, by relative
    // name, in the order met.
    std::vector<std::pair<std::string, TUnkeptBytes>> unkept;
    void NoteUnkept(const std::string& relativeName, const TUnkeptBytes& bytes)
    {
        if (bytes.Any())
            unkept.emplace_back(relativeName, bytes);
    }
};

// One warning line for each kind of bytes the rebuild does not keep, naming
// the data file (or, for several, counting them with the first maxPlaces),
// for instance "text\menu.std: 28 bytes after the string block, which the
// import does not keep".
std::vector<std::string> UnkeptLines(const TFolderResult& result, std::size_t maxPlaces = 5);

// Reads every data file below root into items.
TFolderResult ExportFolder(TMyItems& items, TReporter& reporter, const std::string& root);

// Called with each item the export reads, before it is written; it may set
// the item's translation.
using TExportItemHook = std::function<void(TMyItem&)>;

// The export's work: reads every data file below root and writes its items
// to xmlFile as soon as that data file is read, so that only one data file's
// items are held at a time (in items, emptied after each). The file is
// replaced atomically once complete: on any error it stays as it was. The
// bytes are those SaveItemsToXML writes for the same items. beforeReplace,
// when given, runs once every data file is read and before the file is put
// in place (also when it could not be created, before that error is passed
// on); what it throws leaves the file as it was.
using TBeforeReplace = std::function<void(const TFolderResult& walked)>;
// beforeRename, when given, runs once the new file is durable, just before
// the rename; what it throws leaves the file as it was.
TFolderResult ExportFolderToXML(TMyItems& items, TReporter& reporter, const std::string& root,
                                const std::string& xmlFile, const TExportItemHook& hook = {},
                                const TBeforeReplace& beforeReplace = {},
                                const std::function<void()>& beforeRename = {}, const TFileScope* scope = nullptr);

// Where the exchange file and the data files disagree. The import goes on
// as the items say; these are reported as warnings.
enum class TImportWarning {
    UntranslatedValueDiffers,  // no translation; the Value written is not the data file's text
    TranslatedValueDiffers,    // a translation made for another text than the data file's
    RewrittenByXmlTool,        // a Value whose line ends or indentation an XML tool changed (the data
                               // file's text is taken as the Value)
    BlankTranslation,          // a translation of blanks only, for a text that is not
    Duplicate,                 // an item whose FileName and ID an earlier item has
    NotInData,                 // an item of a data file not under root, or of an ID it does not have
    NeedsReview,               // a translation marked needs-review, left out (TImportOptions::useFuzzy)
    NoDataFiles,               // no data file under root, while the exchange file has items
};
inline constexpr std::size_t kImportWarningKinds = 8;

struct TImportWarnings {
    // By kind: the positions of the items concerned in the collection (and
    // so in the exchange file), in that order. NoDataFiles has none.
    std::vector<std::size_t> items[kImportWarningKinds];
    bool noDataFiles = false;
    std::size_t exchangeItems = 0;

    std::size_t Count(TImportWarning kind) const;
    bool Any() const;
    // Any warning of the exchange file and the data files disagreeing: all
    // but the translations left out for review, which --strict lets pass.
    bool AnyDisagreement() const;
};

// One line per kind of warning: its count, then the first maxPlaces places
// (line in xmlFile and FileName:ID).
std::vector<std::string> WarningLines(const TImportWarnings& warnings, const TMyItems& items,
                                      const std::string& xmlFile, std::size_t maxPlaces = 5);
// The same where the items are no longer held: placeOf gives the FileName
// and ID of the item at a position the warnings name.
struct TItemPlace {
    std::string_view fileName;
    std::int32_t id = 0;
};
using TPlaceOf = std::function<TItemPlace(std::size_t index)>;
std::vector<std::string> WarningLines(const TImportWarnings& warnings, const TPlaceOf& placeOf,
                                      const std::string& xmlFile, std::size_t maxPlaces = 5);

// Where the import's walk hands each data file's new content: a sink that
// writes it to the ".tran" file and later puts that in place, or one that
// only measures it (the dry run).
class TImportSink {
public:
    virtual ~TImportSink() = default;
    // The new content of the data file at path, from its old bytes source;
    // stamp is the data file's when it was read. reporter is the walk's: what
    // the sink says or waits for goes through it.
    virtual void Take(TReporter& reporter, const std::string& path, const std::string& relativeName,
                      const TFileStamp& stamp, std::string_view source, std::string content) = 0;
    // The walk failed: undo what Take() did.
    virtual void Abandon() noexcept {}
};

// The import's walk: reads and rebuilds every data file below root from
// items, hands each to sink, and notes the warnings (none are looked for
// when warnings is null). Errors end the walk (after sink.Abandon()).
// partial: only the data files that items name are read and rebuilt; the
// others are counted in leftAsTheyAre.
TFolderResult ImportWalk(TMyItems& items, TReporter& reporter, const std::string& root, TImportSink& sink,
                         TImportWarnings* warnings, bool partial = false);

// Rebuilds every data file below root from items. All new versions are
// written first; if any cannot be built, none is put in place and the error
// is passed on. Then, if every data file is still the one that was read
// (else none is replaced: an error names the one that changed), each is
// replaced in one atomic step. A folder that cannot be flushed afterwards is
// a TNotDurableError. The caller holds ROOT's lock (the commands take it).
// warnings, when given, receive what the walk found; without them nothing is
// looked for (the rebuild is the same either way).
TFolderResult ImportFolder(TMyItems& items, TReporter& reporter, const std::string& root,
                           TImportWarnings* warnings = nullptr);

// Ends the import (or its dry run) before any data file is read when a
// translation is longer than a data file's entry can hold: the error names
// the first such item, its line in xmlFile and its length.
void RefuseTooLongTranslations(const TMyItems& items, const std::string& xmlFile);
// Its error for the item at index (FileName and ID as given), whose
// translation is tooLong (see TooLongForEntry).
[[noreturn]] void ThrowTooLongTranslation(const std::string& xmlFile, std::size_t index, std::string_view fileName,
                                          std::int32_t id, const std::string& tooLong);

struct TImportOptions {
    // Any warning of a disagreement, and bytes of a data file it does not
    // keep, are an error that changes nothing.
    bool strict = false;
    // Write translations marked needs-review too (msgfmt's --use-fuzzy);
    // without, their entries keep their text and one warning names them.
    bool useFuzzy = false;
    // Rebuild only the data files the exchange file names; the others are
    // not read and stay exactly as they are (a part of the game tried alone).
    bool partial = false;
};

// The log line of an import (or its dry run) with --partial that left data
// files as they are, for instance "12 data files below ROOT that the exchange
// file does not name were left as they are (--partial)"; empty when none was.
std::string LeftAsTheyAreLine(std::size_t left, const std::string& root);

// Gives every target item the translation of the first source item with the
// same text, where there is one, or the translation of the source item of its
// identity and text where that one differs from the first. A source item
// without a translation leaves the target item's as it is, unless
// clearUntranslated.
void MergeTranslations(TMyItems& target, const TMyItems& source, TReporter& reporter,
                       bool clearUntranslated = false);

// What an export does with an existing exchange file that holds translations.
enum class TExistingTranslations {
    Refuse,   // end with TExistingTranslationsError before anything is read or written
    Carry,    // each new item takes its earlier translation (see TCarryOver)
    Replace,  // replace the file, keeping the earlier one beside it under a dated name
};
struct TExportOptions {
    TExportOptions() = default;
    TExportOptions(TExistingTranslations existing) : existing(existing) {}  // NOLINT: {Carry} reads as meant
    TExistingTranslations existing = TExistingTranslations::Refuse;
    // The data files to export (all when it holds no pattern); their
    // identities stay relative to ROOT.
    TFileScope files;
    // A data file holding bytes the import would not keep is an error, and
    // nothing is written.
    bool strict = false;
};

// The number of items with a translation in the exchange file at xmlFile
// (0 when there is no such file). Errors of a damaged file are passed on.
// Events are let through on events while it reads. A large file is read in
// two halves at once unless inHalves is false (where another thread keeps
// the second core busy).
std::size_t CountTranslations(const std::string& xmlFile, TReporter* events = nullptr, bool inHalves = true);

// An export asked to refuse found translations in the exchange file, or
// could not read the file to count or carry them (Reason() says why).
class TExistingTranslationsError : public TError {
public:
    TExistingTranslationsError(const std::string& xmlFile, std::size_t count);
    TExistingTranslationsError(const std::string& xmlFile, const TError& unreadable);
    std::size_t Count() const { return FCount; }
    const std::string& Reason() const { return FReason; }

private:
    std::size_t FCount = 0;
    std::string FReason;  // empty when the file was read
};

// The commands' work after their dialogs. The export ends with an error,
// writing nothing, when it finds no data file under root; an existing
// exchange file with translations is dealt with as options say, one without
// them is replaced.
TFolderResult ExportCommand(TCommandState& state, TReporter& reporter, const std::string& root,
                            const std::string& xmlFile = kExportFileName, const TExportOptions& options = {});
// The import reports each kind of warning with reporter.Warn() (one line,
// see WarningLines) before any data file is replaced; strict makes them an
// error instead, and no data file is changed.
TFolderResult ImportCommand(TCommandState& state, TReporter& reporter, const std::string& root,
                            const std::string& xmlFile = kExportFileName, const TImportOptions& options = {});
struct TMergeOptions {
    // A PO file to write with a fuzzy entry for each item left untranslated
    // whose text is like a translated one of the older file (msgmerge's
    // likeness, at least 0.8); none when empty.
    std::string suggestions;
    // An item of the older file without a translation clears the
    // translation of a fresh item of its text, rather than leaving it as it
    // is (reported either way).
    bool clearUntranslated = false;
    // How the messages name that choice where the user sees it; empty:
    // offered nowhere.
    std::string clearWords = "--clear-untranslated";
    // Also log every item left untranslated because its text changed, one
    // line each, after the warning that counts them (the window's log).
    bool listChanged = false;
};
// The merge streams firstFile to outputFile, each item given the translation
// of the first item of secondFile with the same text (or, where an XML tool
// rewrote the line ends or indentation of one of them, the same text but for
// those: warned about); an item that had a translation of its own in
// secondFile, other than the first of its text, takes that one. An older
// item without a translation never clears a fresh item's translation
// (unless options.clearUntranslated). Logs how many items got a
// translation; warns of the fresh items whose translation was replaced by a
// different one, of those whose blank in secondFile left theirs, of those
// left untranslated whose text differs from the one their identity had
// translated in secondFile, and of the translations of secondFile whose
// text no item has.
void MergeCommand(TCommandState& state, TReporter& reporter, const std::string& firstFile,
                  const std::string& secondFile, const std::string& outputFile, const TMergeOptions& options = {});

}  // namespace glossmith
