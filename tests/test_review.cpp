// SPDX-License-Identifier: MIT
// Review states, notes and the record of the exchange file's translation:
// through the exchange file's writer and both its readers, and through every
// format's writer and reader.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "batch/export.h"
#include "batch/review.h"
#include "data/exchange.h"
#include "data/exchange_internal.h"
#include "formats/csv.h"
#include "formats/po.h"
#include "formats/registry.h"
#include "formats/xliff.h"
#include "process_helpers.h"
#include "test_helpers.h"

using namespace glossmith;
using namespace glossmith::test;

namespace {

struct TReviewed {
    std::string translation, state;
    std::vector<std::string> notes;
};

// Items of a.std with these translations, states and notes, texts "Text N".
void AddReviewed(TMyItems& items, const std::vector<TReviewed>& rows)
{
    for (const TReviewed& r : rows) {
        TMyItem* item = items.Add("a.std", static_cast<std::int32_t>(items.Count()));
        item->SetItemValue("Text " + std::to_string(item->Index()));
        item->SetItemTranslation(r.translation);
        item->SetItemState(r.state);
        item->SetItemNotes(r.notes);
    }
}

std::vector<TReviewed> ReviewOf(const TMyItems& items)
{
    std::vector<TReviewed> rows;
    items.ForEach([&](const TMyItem& item) {
        rows.push_back({item.ItemTranslation(), item.ItemState(), item.ItemNotes()});
    });
    return rows;
}

// Review data of every kind: none, each state, notes with line breaks,
// markup and an empty line's worth of blanks inside, an untranslated item
// with a note.
const std::vector<TReviewed> kReviewed = {
    {"Salut", "", {}},
    {"Bonjour", "needs-review", {"Too formal?"}},
    {"Au revoir", "translated", {}},
    {"Merci", "reviewed", {"Checked by Anna", "Line 1\nLine 2 <b>&amp;</b> \"q\" ends in blanks \t "}},
    {"", "", {"Leave untranslated: a name"}},
};

}  // namespace

TEST(ReviewExchange, BothReadersAndTheReaderAheadGiveStatesAndNotesBack)
{
    TTempDir dir;
    TMyItems items;
    AddReviewed(items, kReviewed);
    TRecordingReporter reporter;
    SaveItemsToXML(items, reporter, dir / "r.xml");

    TMyItems plain, document;
    LoadItemsFromXML(plain, reporter, dir / "r.xml");
    TExchangeReader(reporter, dir / "r.xml", {.document = true}).Load(document);
    const auto expected = ReviewOf(items);
    for (const TMyItems* loaded : {&plain, &document}) {
        const auto got = ReviewOf(*loaded);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].translation, expected[i].translation) << i;
            EXPECT_EQ(got[i].state, expected[i].state) << i;
            EXPECT_EQ(got[i].notes, expected[i].notes) << i;
        }
    }
    // The plain reader reads the writer's form with review data itself.
    std::string whyNot;
    std::size_t handed = 0;
    EXPECT_TRUE(exchange_detail::ReadPlainItems(reporter, dir / "r.xml", [&](const TItemView&) { ++handed; }, whyNot))
        << whyNot;
    EXPECT_EQ(handed, kReviewed.size());

    TNullReporter none;
    TExchangeReader ahead(none, dir / "r.xml", {.lines = false, .itemCount = kUncounted});
    std::size_t i = 0;
    while (const TItemView* view = ahead.Next()) {
        ASSERT_LT(i, expected.size());
        EXPECT_EQ(view->state, expected[i].state) << i;
        EXPECT_EQ(std::vector<std::string>(view->notes.begin(), view->notes.end()), expected[i].notes) << i;
        ++i;
    }
    EXPECT_EQ(i, expected.size());
}

TEST(ReviewExchange, StateAndNotesFollowTheTranslationOnlyWhereThereIsSomethingToSay)
{
    TTempDir dir;
    TMyItems items;
    AddReviewed(items, {{"Salut", "", {}}, {"Merci", "reviewed", {"ok"}}});
    TRecordingReporter reporter;
    SaveItemsToXML(items, reporter, dir / "r.xml");
    // The first item is what the file has always held; the second adds
    // its two elements after Translation.
    EXPECT_EQ(ReadFile(dir.Path() / "r.xml"),
              "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n<items>\r\n"
              "  <item>\r\n    <FileName>a.std</FileName>\r\n    <ID>0</ID>\r\n    <Value>Text 0</Value>\r\n"
              "    <Translation>Salut</Translation>\r\n  </item>\r\n"
              "  <item>\r\n    <FileName>a.std</FileName>\r\n    <ID>1</ID>\r\n    <Value>Text 1</Value>\r\n"
              "    <Translation>Merci</Translation>\r\n    <State>reviewed</State>\r\n    <Note>ok</Note>\r\n"
              "  </item>\r\n</items>\r\n");
}

TEST(ReviewExchange, HandWrittenLayoutsAndUnknownStates)
{
    TTempDir dir;
    // Notes before the translation, an empty note, State in another case:
    // the plain reader hands over where it must, and both agree.
    WriteFile(dir / "hand.xml", std::string(kExchangeHead) +
                                    "<item><Note>first</Note><FileName>a.std</FileName><ID>0</ID><Value>v</Value>"
                                    "<Note/><State>needs-review</State><Translation>t</Translation></item>\n"
                                    "</items>\n");
    TRecordingReporter reporter;
    TMyItems plain, document;
    LoadItemsFromXML(plain, reporter, dir / "hand.xml");
    TExchangeReader(reporter, dir / "hand.xml", {.document = true}).Load(document);
    for (const TMyItems* loaded : {&plain, &document}) {
        ASSERT_EQ(loaded->Count(), 1u);
        EXPECT_EQ(loaded->Items(0)->ItemState(), "needs-review");
        EXPECT_EQ(loaded->Items(0)->ItemNotes(), (std::vector<std::string>{"first", ""}));
    }

    WriteFile(dir / "bad.xml", std::string(kExchangeHead) +
                                   "<item><FileName>a.std</FileName><ID>0</ID><Value>v</Value>"
                                   "<Translation>t</Translation>\n<State>Fuzzy</State></item>\n</items>\n");
    for (const bool plainFirst : {true, false}) {
        TMyItems loaded;
        try {
            if (plainFirst)
                LoadItemsFromXML(loaded, reporter, dir / "bad.xml");
            else
                TExchangeReader(reporter, dir / "bad.xml", {.document = true}).Load(loaded);
            ADD_FAILURE() << "an unknown state was taken";
        } catch (const TExchangeError& e) {
            EXPECT_EQ(std::string(e.what()), dir / "bad.xml" +
                                                 ":4: item 0 (a.std:0): State 'Fuzzy' is not needs-review, "
                                                 "translated or reviewed");
        }
    }
}

namespace {

// What a format's reader gives back of review data.
struct TReadBack {
    std::string translation, state;
    std::vector<std::string> notes;
    std::string base;
};

using test::FindTool;

std::vector<TReadBack> WriteAndRead(TFormat format, const TMyItems& items, const std::string& path)
{
    std::string out;
    TWriteOptions options;
    options.targetLanguage = "fr";
    options.date = "2027-01-04 17:00+0000";
    const auto writer = FormatRow(format).writer(out, options);
    items.ForEach([&](const TMyItem& item) {
        writer->Item(item.ItemFileName(), item.ItemIDNum(), item.ItemValue(), item.ItemTranslation(),
                     TReview{item.ItemState(), item.ItemNotes(), std::nullopt});
    });
    writer->End();
    WriteFile(path, out);
    std::vector<TReadBack> back;
    TRecordingReporter reporter;
    FormatRow(format).read(path, reporter, [&](TUnit& unit) {
        EXPECT_EQ(unit.fuzzy, unit.state == kStateNeedsReview);
        back.push_back({unit.translation, unit.state, unit.notes, unit.base});
    });
    return back;
}

class ReviewFormats : public ::testing::TestWithParam<TFormat> {};

}  // namespace

// Every format carries the record of each entry's translation, the notes and
// the state a translator needs: fuzzy / not final. A reviewed translation is
// "reviewed" where the format can say so (XLIFF, CSV, TSV); PO cannot, and
// says nothing beyond "not fuzzy".
TEST_P(ReviewFormats, WriterAndReaderCarryStateNotesAndRecord)
{
    const TFormat format = GetParam();
    TTempDir dir;
    TMyItems items;
    AddReviewed(items, kReviewed);
    const auto back = WriteAndRead(format, items, dir / ("r." + std::string(FormatRow(format).name)));
    ASSERT_EQ(back.size(), kReviewed.size());
    const bool saysAll = format != TFormat::Po;
    for (std::size_t i = 0; i < back.size(); ++i) {
        const TReviewed& r = kReviewed[i];
        EXPECT_EQ(back[i].translation, r.translation) << i;
        EXPECT_EQ(back[i].notes, r.notes) << i;
        EXPECT_EQ(back[i].base, TranslationRecord(r.translation)) << i;
        std::string state = r.state;
        if (format == TFormat::Xliff && state.empty() && !r.translation.empty())
            state = kStateTranslated;  // XLIFF has no target without a state
        if (!saysAll && state != kStateNeedsReview)
            state.clear();
        EXPECT_EQ(back[i].state, state) << i;
    }
}

// A note holds what a text may: a control character travels in XLIFF as
// in a target, through both readers.
TEST(ReviewFormatsXLIFF, ANoteKeepsItsControlCharacters)
{
    TTempDir dir;
    TMyItems items;
    AddReviewed(items, {{"Salut", "", {"ESC \x1b[0m and \x01"}}});
    const auto back = WriteAndRead(TFormat::Xliff, items, dir / "r.xlf");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].notes, items.Items(0)->ItemNotes());
    std::string xliff;
    WriteXLIFF(xliff, items, TWriteOptions{});
    std::vector<std::string> notes;
    xliff_detail::ReadXLIFFDocument(xliff, "r.xlf", [&](TUnit& unit) { notes = unit.notes; });
    EXPECT_EQ(notes, items.Items(0)->ItemNotes());
}

INSTANTIATE_TEST_SUITE_P(Each, ReviewFormats,
                         ::testing::Values(TFormat::Po, TFormat::Xliff, TFormat::Csv, TFormat::Tsv),
                         [](const auto& info) { return std::string(FormatRow(info.param).name); });

TEST(ReviewRecord, DigestsDifferForEveryChangeAndAnEmptyTranslationHasOne)
{
    const std::vector<std::string> texts = {"", " ", "a", "b", "ab", "ba", "Salut", "Salut ", "salut",
                                            std::string(1, '\0'), std::string(2, '\0')};
    std::vector<std::string> records;
    for (const std::string& t : texts) {
        records.push_back(TranslationRecord(t));
        EXPECT_TRUE(IsTranslationRecord(records.back())) << records.back();
        EXPECT_EQ(RecordInComment(std::string(kRecordLabel) + records.back() + " "), records.back());
    }
    std::sort(records.begin(), records.end());
    EXPECT_EQ(std::adjacent_find(records.begin(), records.end()), records.end());
    EXPECT_EQ(TranslationRecord("Salut"), TranslationRecord(std::string("Salut")));
    EXPECT_FALSE(IsTranslationRecord("0123456789abcdef")) << "a spreadsheet could take it for a number";
    EXPECT_EQ(RecordInComment("glossmith-base: nothing"), "");
    // Any digit that is not a lower-case hexadecimal one, wherever it
    // stands, and any other length, is no record.
    EXPECT_TRUE(IsTranslationRecord("g0123456789abcde"));
    for (std::size_t at = 1; at < 16; ++at) {
        for (const char c : {'/', ':', '`', 'g', 'A', 'F', '\0', '\xB0'}) {
            std::string text = "g0123456789abcde";
            text[at] = c;
            EXPECT_FALSE(IsTranslationRecord(text)) << at << " " << static_cast<int>(c);
        }
    }
    EXPECT_FALSE(IsTranslationRecord("g0123456789abcd"));
    EXPECT_FALSE(IsTranslationRecord("g0123456789abcdef"));
}

// The records are in translators' files already: every length, around the
// eight bytes taken at once too, gives the digits it always gave.
TEST(ReviewRecord, DigitsStayAsWritten)
{
    const std::pair<std::string, std::string> known[] = {
        {"", "g52a15e9a9b5e89b"},
        {"a", "g097ca68b9cc797b"},
        {"Salut", "g996ade08f3d8fd2"},
        {"1234567", "ge8d87e3abfe34a6"},
        {"12345678", "g4f611da5e65e004"},
        {"123456789", "g71a87319a10aedc"},
        {"Traduction de 15", "gf6dc85aa36a332c"},
        {"Traduction de 16c", "g2b92604761fb685"},
        {"Une traduction, 17", "gc18cf0be0bc26fc"},
        {"\xC3\x87" "a fait \xC2\xAB 20 \xC2\xBB!", "g54e6a042bf5348f"},
        {"\xE5\x8B\x87\xE8\x80\x85\xE3\x81\xAE\xE5\x89\xA3 and a text of more than thirty-two bytes in all",
         "g5b696a3d9033d4d"},
    };
    for (const auto& [text, record] : known) {
        EXPECT_EQ(TranslationRecord(text), record) << text;
        std::string out;
        TRecordWriter writer;
        writer.Append(out, text);
        writer.Append(out, text);
        EXPECT_EQ(out, record + record) << text;
    }
}

namespace {

// A game of two data files, exported, with an exchange file whose items of
// a.std are final but one, and of b.std all marked needs-review; reversed,
// the items are out of the export's order and the import loads the whole
// file instead of reading along.
struct TReviewGame {
    TTempDir dir;
    const std::vector<std::string> aTexts = {"New Game", "Quit"};
    const std::vector<std::string> bTexts = {"Load", "Save", "Options", "Exit", "Back", "Help"};

    explicit TReviewGame(bool reversed)
    {
        WriteFile(dir.Path() / "root" / "a.std", WellFormedDataFile(aTexts));
        WriteFile(dir.Path() / "root" / "b.std", WellFormedDataFile(bTexts));
        EXPECT_EQ(test::Run(CliPath(), {"export", "root"}, dir.Path()).exitCode, 0);
        TMyItems items, written;
        TNullReporter quiet;
        LoadItemsFromXML(items, quiet, dir / "export.xml");
        for (std::size_t n = 0; n < items.Count(); ++n) {
            const TMyItem& from = *items.Items(reversed ? items.Count() - 1 - n : n);
            TMyItem* item = written.Add(from.ItemFileName(), from.ItemIDNum());
            item->SetItemValue(from.ItemValue());
            item->SetItemTranslation("FR " + from.ItemValue());
            if (from.ItemFileName() == "b.std" || from.ItemIDNum() == 1)
                item->SetItemState("needs-review");
            if (from.ItemIDNum() == 0)
                item->SetItemNotes({"a note never reaches the game"});
        }
        SaveItemsToXML(written, quiet, dir / "export.xml");
    }

    std::string Expected(const std::vector<std::string>& texts, bool a, bool useFuzzy) const
    {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < texts.size(); ++i)
            out.push_back(useFuzzy || (a && i == 0) ? "FR " + texts[i] : texts[i]);
        return WellFormedDataFile(out);
    }
};

class ReviewImport : public ::testing::TestWithParam<bool> {};

}  // namespace

// The game gets only final translations: the import and its dry run leave
// out what needs review (one warning, counted, the first five named; the
// dry run lists each), --strict lets them pass, --use-fuzzy writes them.
TEST_P(ReviewImport, LeavesOutWhatNeedsReviewUnlessUseFuzzy)
{
    TReviewGame game(GetParam());
    const std::string warning =
        "warning: translations marked needs-review, left out of the game (their entries keep the text of the "
        "Value; --use-fuzzy writes them): 7, at ";

    TRunResult dry = test::Run(CliPath(), {"import", "root", "--dry-run", "--strict"}, game.dir.Path());
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_NE(dry.err.find(warning), std::string::npos) << dry.err;
    EXPECT_NE(dry.err.find(", and 2 more\n"), std::string::npos) << dry.err;
    EXPECT_NE(dry.out.find("b.std:5: marked needs-review, left out (--use-fuzzy writes it)"), std::string::npos)
        << dry.out;
    EXPECT_NE(dry.out.find("Dry run: 1 of 2 data files would change, 1 entry with a new text"), std::string::npos)
        << dry.out;

    TRunResult r = test::Run(CliPath(), {"import", "root"}, game.dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("the whole exchange file is loaded at once") != std::string::npos, GetParam()) << r.out;
    EXPECT_EQ(ReadFile(game.dir.Path() / "root" / "a.std"), game.Expected(game.aTexts, true, false));
    EXPECT_EQ(ReadFile(game.dir.Path() / "root" / "b.std"), game.Expected(game.bTexts, false, false));

    dry = test::Run(CliPath(), {"import", "root", "--dry-run", "--use-fuzzy"}, game.dir.Path());
    EXPECT_NE(dry.out.find("Dry run: 2 of 2 data files would change, 7 entries with a new text"), std::string::npos)
        << dry.out;
    r = test::Run(CliPath(), {"import", "root", "--use-fuzzy"}, game.dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("needs-review"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(game.dir.Path() / "root" / "a.std"), game.Expected(game.aTexts, true, true));
    EXPECT_EQ(ReadFile(game.dir.Path() / "root" / "b.std"), game.Expected(game.bTexts, false, true));
}

INSTANTIATE_TEST_SUITE_P(Order, ReviewImport, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WholeFile" : "ReadAlong"; });

// check passes over what is marked for review, as over fuzzy PO entries;
// stats counts it apart, and the reviewed among the translated.
TEST(ReviewTools, CheckSkipsWhatNeedsReviewAndStatsCountsItApart)
{
    TTempDir dir;
    TMyItems items;
    for (const char* state : {"needs-review", "reviewed", ""}) {
        TMyItem* item = items.Add("a.std", static_cast<std::int32_t>(items.Count()));
        item->SetItemValue("Press %s");
        item->SetItemTranslation("Appuyez");  // a placeholder lost: a finding where checked
        item->SetItemState(state);
    }
    items.Add("a.std", 3)->SetItemValue("Untranslated");
    TNullReporter quiet;
    SaveItemsToXML(items, quiet, dir / "r.xml");

    const TRunResult check = test::Run(CliPath(), {"check", "r.xml"}, dir.Path());
    EXPECT_EQ(check.exitCode, 1) << check.err;
    EXPECT_EQ(check.out.find("item a.std:0"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("item a.std:1: [printf]"), std::string::npos) << check.out;
    EXPECT_NE(check.out.find("item a.std:2: [printf]"), std::string::npos) << check.out;

    const TRunResult stats = test::Run(CliPath(), {"stats", "r.xml", "--json"}, dir.Path());
    EXPECT_EQ(stats.exitCode, 0) << stats.err;
    EXPECT_EQ(stats.out, "{\"total\": {\"files\": 1, \"items\": 4, \"translated\": 2, \"fuzzy\": 1, \"reviewed\": 1, "
                         "\"untranslated\": 1, \"empty\": 0, \"percent\": 50.0, \"words\": {\"source\": 7, "
                         "\"translated\": 4, \"fuzzy\": 2, \"untranslated\": 1}}}\n");
    const TRunResult text = test::Run(CliPath(), {"stats", "r.xml"}, dir.Path());
    EXPECT_NE(text.out.find("4 items, 2 translated (1 reviewed), 1 fuzzy, 1 untranslated (50.0%)"), std::string::npos)
        << text.out;
}

namespace {

class ConvertOverWork : public ::testing::TestWithParam<const char*> {};

}  // namespace

// Converting over a translation file refuses where the new file would drop
// work the file holds (a translation it does not have, a fuzzy mark,
// notes, what the PO reader passes over), naming how much, and changes
// nothing; --replace writes it and keeps the earlier file beside it, byte
// for byte. Where the new file keeps all of it, the file is replaced.
TEST_P(ConvertOverWork, RefusesUnlessReplaceKeepsADatedCopy)
{
    const std::string out = std::string("fr.") + GetParam();
    const bool po = std::string(GetParam()) == "po";
    TTempDir dir;
    TMyItems items;
    AddReviewed(items, {{"", "", {}}, {"", "", {}}, {"", "", {}}});
    TNullReporter quiet;
    SaveItemsToXML(items, quiet, dir / "fresh.xml");
    items.Items(0)->SetItemTranslation("Salut");
    items.Items(0)->SetItemNotes({"from the reviewer"});
    items.Items(1)->SetItemTranslation("Bonjour");
    items.Items(1)->SetItemState("needs-review");
    items.Items(2)->SetItemNotes({"a name: leave it"});
    SaveItemsToXML(items, quiet, dir / "worked.xml");
    const auto convert = [&](const std::string& in, std::vector<std::string> more = {}) {
        std::vector<std::string> args = {"convert", in, out};
        args.insert(args.end(), more.begin(), more.end());
        return test::Run(CliPath(), args, dir.Path());
    };
    const auto refusal = [&](int translations, int comments) {
        return "glossmith-cli: error: " + out + " holds " + std::to_string(translations) +
               (translations == 1 ? " translation" : " translations") + " and " + std::to_string(comments) +
               (comments == 1 ? " comment" : " comments") +
               " that a new file would drop; nothing was changed: --replace keeps the earlier one beside it as a "
               "dated .bak copy\n";
    };

    // Nothing to lose: over a fresh file, and over the same work again.
    ASSERT_EQ(convert("fresh.xml").exitCode, 0);
    for (int i = 0; i < 2; ++i) {
        const TRunResult r = convert("worked.xml");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out.find("kept"), std::string::npos) << r.out;
    }
    EXPECT_EQ(test::FilesEndingIn(dir.Path(), {".bak"}), std::vector<std::string>{});

    // The translator's work in the file: a translation changed, and in PO
    // a previous text and an obsolete entry.
    std::string earlier = ReadFile(dir.Path() / out);
    const bool xliff = std::string(GetParam()) == "xlf";
    const std::string was = xliff ? ">Salut<" : "\"Salut\"", now = xliff ? ">Salut !<" : "\"Salut !\"";
    ASSERT_NE(earlier.find(was), std::string::npos);
    earlier.replace(earlier.find(was), was.size(), now);
    std::size_t unread = 0;
    if (po) {
        earlier.insert(earlier.find("#: a.std:1"), "#| msgid \"Old text\"\n");
        earlier += "\n#~ msgctxt \"a.std:9\"\n#~ msgid \"Gone\"\n#~ msgstr \"Parti\"\n";
        unread = 2;
    }
    WriteFile(dir.Path() / out, earlier);
    TRunResult r = convert("worked.xml");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, refusal(1, static_cast<int>(unread)));
    r = convert("fresh.xml");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, refusal(2, 2 + static_cast<int>(unread)));
    EXPECT_EQ(ReadFile(dir.Path() / out), earlier);
    EXPECT_EQ(test::FilesEndingIn(dir.Path(), {".bak", ".tmp"}), std::vector<std::string>{});

    r = convert("fresh.xml", {"--replace"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> copies = test::FilesEndingIn(dir.Path(), {".bak"});
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ReadFile(copies[0]), earlier);
    EXPECT_NE(r.out.find("The earlier file was kept as '" + out + "."), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(dir.Path() / out).find("Salut"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Each, ConvertOverWork, ::testing::Values("po", "xlf", "csv", "tsv"),
                         [](const auto& info) { return std::string(info.param); });

namespace {

// The exchange file's review data as read back: state and notes by item.
std::vector<TReviewed> LoadReview(const std::string& path)
{
    TMyItems items;
    TNullReporter quiet;
    LoadItemsFromXML(items, quiet, path);
    return ReviewOf(items);
}

bool operator==(const TReviewed& a, const TReviewed& b)
{
    return a.translation == b.translation && a.state == b.state && a.notes == b.notes;
}

std::ostream& operator<<(std::ostream& os, const TReviewed& r)
{
    os << '"' << r.translation << "\" [" << r.state << "]";
    for (const std::string& note : r.notes)
        os << " {" << note << "}";
    return os;
}

class ReviewThroughFormats : public ::testing::TestWithParam<const char*> {};

}  // namespace

// States and notes through glossmith-cli convert, out and back: into a new
// exchange file they come as the format says them; back into the exchange
// file the file was written from, nothing changes, byte for byte (a
// reviewed translation PO cannot name stays reviewed while it is the same).
TEST_P(ReviewThroughFormats, OutAndBackThroughTheExchangeFile)
{
    const std::string ext = GetParam();
    TTempDir dir;
    TMyItems items;
    AddReviewed(items, kReviewed);
    TNullReporter quiet;
    SaveItemsToXML(items, quiet, dir / "master.xml");
    const std::string master = ReadFile(dir.Path() / "master.xml");

    ASSERT_EQ(test::Run(CliPath(), {"convert", "master.xml", "fr." + ext}, dir.Path()).exitCode, 0);
    TRunResult r = test::Run(CliPath(), {"convert", "fr." + ext, "new.xml"}, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<TReviewed> expected = kReviewed;
    for (TReviewed& e : expected)
        if (ext == "po" ? e.state != kStateNeedsReview : e.state == kStateTranslated)
            e.state.clear();  // final, as PO says it; "translated" is the same as none
    EXPECT_EQ(LoadReview(dir / "new.xml"), expected);

    WriteFile(dir.Path() / "copy.xml", master);
    r = test::Run(CliPath(), {"convert", "fr." + ext, "copy.xml"}, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(dir.Path() / "copy.xml"), master);
}

INSTANTIATE_TEST_SUITE_P(Each, ReviewThroughFormats, ::testing::Values("po", "xlf", "csv", "tsv"),
                         [](const auto& info) { return std::string(info.param); });

// A translator's changes of review come in: clearing a fuzzy mark makes the
// translation final, marking one makes it need review, a changed
// translation is no longer the reviewed one, and notes added come along.
TEST(ReviewThroughFormats, ATranslatorsChangesOfReviewComeIn)
{
    TTempDir dir;
    TMyItems items;
    AddReviewed(items, {{"Bonjour", "needs-review", {}}, {"Merci", "reviewed", {}}, {"Salut", "reviewed", {}},
                        {"Oui", "", {"keep short"}}});
    TNullReporter quiet;
    SaveItemsToXML(items, quiet, dir / "master.xml");
    ASSERT_EQ(test::Run(CliPath(), {"convert", "master.xml", "fr.po"}, dir.Path()).exitCode, 0);
    std::string po = ReadFile(dir.Path() / "fr.po");
    const auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = po.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        po.replace(at, from.size(), to);
    };
    replace("#, fuzzy\n", "");                                         // a.std:0 accepted
    replace("msgstr \"Merci\"", "msgstr \"Merci bien\"");              // a.std:1 changed
    replace("#: a.std:2\n", "#: a.std:2\n#, fuzzy\n");                 // a.std:2 sent back
    replace("# keep short\n", "# keep short\n#\n# and polite\n");      // a.std:3 a note more
    WriteFile(dir.Path() / "fr.po", po);
    const TRunResult r = test::Run(CliPath(), {"convert", "fr.po", "master.xml"}, dir.Path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(LoadReview(dir / "master.xml"),
              (std::vector<TReviewed>{{"Bonjour", "", {}},
                                      {"Merci bien", "", {}},
                                      {"Salut", "needs-review", {}},
                                      {"Oui", "", {"keep short", "and polite"}}}));
}

// The record and the review data as the peers keep them: msgcat, msgmerge
// with the template written at the same time, and Translate Toolkit's
// xliff2po (the record's developer note becomes the same extracted
// comment). msgfmt -c takes the file.
TEST(ReviewPeers, GettextAndTranslateToolkitKeepTheRecord)
{
    const std::string msgcat = FindTool("msgcat"), msgmerge = FindTool("msgmerge"), msgfmt = FindTool("msgfmt"),
                      xliff2po = FindTool("xliff2po");
    if (msgcat.empty() || msgmerge.empty() || msgfmt.empty() || xliff2po.empty())
        GTEST_SKIP() << "gettext or translate-toolkit is not installed (scripts/setup.sh installs them)";
    TTempDir dir;
    TMyItems items;
    AddReviewed(items, kReviewed);
    TNullReporter quiet;
    SaveItemsToXML(items, quiet, dir / "master.xml");
    for (const char* out : {"fr.po", "fr.pot", "fr.xlf"})
        ASSERT_EQ(test::Run(CliPath(), {"convert", "master.xml", out}, dir.Path()).exitCode, 0);
    TRunResult r = test::Run(msgfmt, {"-c", "-o", "/dev/null", "fr.po"}, dir.Path());
    EXPECT_EQ(r.exitCode, 0) << r.err;

    ASSERT_EQ(test::Run(msgcat, {"fr.po", "-o", "cat.po"}, dir.Path()).exitCode, 0);
    ASSERT_EQ(test::Run(msgmerge, {"-q", "fr.po", "fr.pot", "-o", "merged.po"}, dir.Path()).exitCode, 0);
    ASSERT_EQ(test::Run(xliff2po, {"fr.xlf", "tt.po"}, dir.Path()).exitCode, 0);
    for (const char* file : {"cat.po", "merged.po", "tt.po"}) {
        SCOPED_TRACE(file);
        std::vector<TUnit> units;
        TRecordingReporter reporter;
        FormatRow(TFormat::Po).read(dir / file, reporter, [&](TUnit& unit) { units.push_back(unit); });
        ASSERT_EQ(units.size(), kReviewed.size());
        for (std::size_t i = 0; i < units.size(); ++i) {
            EXPECT_EQ(units[i].base, TranslationRecord(kReviewed[i].translation)) << i;
            // xliff2po puts two notes one under the other: the text stays.
            std::vector<std::string> notes = kReviewed[i].notes;
            if (std::string(file) == "tt.po" && notes.size() > 1) {
                for (std::size_t n = 1; n < notes.size(); ++n)
                    notes[0] += "\n" + notes[n];
                notes.resize(1);
            }
            EXPECT_EQ(units[i].notes, notes) << i;
            // Translate Toolkit marks fuzzy what XLIFF does not approve.
            EXPECT_EQ(units[i].fuzzy, kReviewed[i].state == kStateNeedsReview) << i;
        }
    }
}

namespace {

// A file as an editor saved a file of Glossmith's, with what its reader is
// to give of each entry.
struct TEditorSave {
    const char* name;  // the editor, and the file's extension after the last '.'
    std::string content;
    struct TEntry {
        std::string state;
        std::vector<std::string> notes;
        std::string base;  // empty: no record
    };
    std::vector<TEntry> entries;
};

std::string Record(const std::string& translation)
{
    return std::string(kRecordLabel) + TranslationRecord(translation);
}

std::vector<TEditorSave> EditorSaves()
{
    const std::string header = "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n";
    const std::string xliffHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xliff version=\"1.2\" "
                                  "xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n<file original=\"a.std\" "
                                  "source-language=\"en\" target-language=\"pl\" datatype=\"plaintext\">\n<body>\n";
    const std::string xliffTail = "</body>\n</file>\n</xliff>\n";
    return {
        // Poedit 3.2: the comment above the entry's comments, fuzzy after
        // the reference, the entries otherwise as they were.
        {"poedit.po",
         header + "\n# Sprawdzić z zespołem\n#. " + Record("") + "\n#: a.std:0\nmsgctxt \"a.std:0\"\n"
                  "msgid \"Quit\"\nmsgstr \"Wyjdź\"\n\n#. " + Record("") + "\n#: a.std:1\n#, fuzzy\n"
                  "msgctxt \"a.std:1\"\nmsgid \"Load\"\nmsgstr \"Wczytaj\"\n",
         {{"", {"Sprawdzić z zespołem"}, TranslationRecord("")}, {"needs-review", {}, TranslationRecord("")}}},
        // Lokalize 22.12: its own header comment and Plural-Forms, texts
        // rewrapped, a two-line comment.
        {"lokalize.po",
         "# Texts of South Park\n# Peers Tester <peers@example.org>, 2027.\n" + header +
             "\"Plural-Forms: nplurals=2; plural=n != 1;\\n\"\n\n# first line\n# second line\n#. " + Record("Dalej") +
             "\n#: a.std:0\nmsgctxt \"a.std:0\"\nmsgid \"\"\n\"Go \"\n\"on\"\nmsgstr \"\"\n\"Da\"\n\"lej\"\n\n#. " +
             Record("") + "\n#: a.std:1\n#, fuzzy\nmsgctxt \"a.std:1\"\nmsgid \"Back\"\nmsgstr \"Wstecz\"\n",
         {{"", {"first line\nsecond line"}, TranslationRecord("Dalej")}, {"needs-review", {}, TranslationRecord("")}}},
        // Poedit's XLIFF: "Needs work" as needs-l10n, approved left out.
        {"poedit.xlf",
         xliffHead + "<trans-unit id=\"0\" resname=\"a.std:0\" xml:space=\"preserve\">\n<source>Load</source>\n"
                     "<target state=\"needs-l10n\">Wczytaj</target>\n<note from=\"developer\">a.std:0</note>\n"
                     "<note from=\"developer\">" + Record("") + "</note>\n</trans-unit>\n"
                     "<trans-unit id=\"1\" resname=\"a.std:1\" xml:space=\"preserve\">\n<source>Quit</source>\n"
                     "<target state=\"translated\">Wyjdź</target>\n<note from=\"developer\">a.std:1</note>\n"
                     "<note from=\"developer\">" + Record("") + "</note>\n</trans-unit>\n" + xliffTail,
         {{"needs-review", {}, TranslationRecord("")}, {"translated", {}, TranslationRecord("")}}},
        // Lokalize's XLIFF: attributes reordered, its approval phase, a
        // translator's note with a priority.
        {"lokalize.xlf",
         xliffHead + "<trans-unit id=\"0\" approved=\"yes\" xml:space=\"preserve\" resname=\"a.std:0\">\n"
                     "<source>Load</source>\n<target phase-name=\"approval-1\" state=\"signed-off\">Wczytaj</target>\n"
                     "<note from=\"developer\">a.std:0</note>\n<note from=\"developer\">" + Record("") + "</note>\n"
                     "<note priority=\"5\" from=\"translator\">Sprawdzić</note>\n</trans-unit>\n"
                     "<trans-unit id=\"1\" approved=\"no\" xml:space=\"preserve\" resname=\"a.std:1\">\n"
                     "<source>Quit</source>\n<target phase-name=\"approval-1\" state=\"needs-review-translation\">"
                     "Wyjdź</target>\n<note from=\"developer\">a.std:1</note>\n</trans-unit>\n" + xliffTail,
         {{"reviewed", {"Sprawdzić"}, TranslationRecord("")}, {"needs-review", {}, ""}}},
        // OmegaT: what it was given with targets, states left new; a
        // machine translation's qualifier.
        {"omegat.xlf",
         xliffHead + "<trans-unit id=\"0\" resname=\"a.std:0\" xml:space=\"preserve\">\n<source>Load</source>\n"
                     "<target state=\"new\">Wczytaj</target>\n<note from=\"developer\">a.std:0</note>\n"
                     "</trans-unit>\n<trans-unit id=\"1\" resname=\"a.std:1\" approved=\"yes\" xml:space=\"preserve\">\n"
                     "<source>Quit</source>\n<target state=\"translated\" state-qualifier=\"mt-suggestion\">Wyjdź"
                     "</target>\n<note from=\"developer\">a.std:1</note>\n</trans-unit>\n" + xliffTail,
         {{"needs-review", {}, ""}, {"needs-review", {}, ""}}},
    };
}

class ReviewEditorSaves : public ::testing::TestWithParam<TEditorSave> {};

}  // namespace

// What the editors save of state, notes and the record is read, by both
// XLIFF readers alike (the plain one for the file, the document reader for
// the text in memory).
TEST_P(ReviewEditorSaves, StatesNotesAndRecordAreRead)
{
    const TEditorSave& save = GetParam();
    TTempDir dir;
    const std::string path = dir / save.name;
    WriteFile(path, save.content);
    TFormat format;
    ASSERT_TRUE(FormatFromFileName(path, format));
    std::vector<std::vector<TUnit>> readings(1);
    TRecordingReporter reporter;
    FormatRow(format).read(path, reporter, [&](TUnit& unit) { readings[0].push_back(unit); });
    if (format == TFormat::Xliff) {
        readings.emplace_back();
        xliff_detail::ReadXLIFFDocument(save.content, path, [&](TUnit& unit) { readings[1].push_back(unit); });
    }
    for (const std::vector<TUnit>& units : readings) {
        ASSERT_EQ(units.size(), save.entries.size());
        for (std::size_t i = 0; i < units.size(); ++i) {
            EXPECT_EQ(units[i].state, save.entries[i].state) << i;
            EXPECT_EQ(units[i].notes, save.entries[i].notes) << i;
            EXPECT_EQ(units[i].base, save.entries[i].base) << i;
            EXPECT_FALSE(units[i].translation.empty()) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Editors, ReviewEditorSaves, ::testing::ValuesIn(EditorSaves()), [](const auto& info) {
    std::string name = info.param.name;
    name[name.find('.')] = '_';
    return name;
});

// The routes that copy items or carry earlier work into a new export can
// carry the review with it: an item's copy takes state and notes (and
// clears them where the source has none), and what the export's hook gives
// an item is written.
TEST(ReviewItems, CopiesAndTheExportHookCarryStateAndNotes)
{
    TMyItems from, to;
    AddReviewed(from, {{"Merci", "reviewed", {"ok", "checked"}}, {"Salut", "", {}}});
    AddReviewed(to, {{"", "needs-review", {"old"}}, {"", "needs-review", {"old"}}});
    to.Items(0)->CopyReview(*from.Items(0));
    to.Items(1)->CopyReview(*from.Items(1));
    EXPECT_EQ(to.Items(0)->ItemState(), "reviewed");
    EXPECT_EQ(to.Items(0)->ItemNotes(), (std::vector<std::string>{"ok", "checked"}));
    EXPECT_EQ(to.Items(1)->ItemState(), "");
    EXPECT_EQ(to.Items(1)->ItemNotes(), std::vector<std::string>{});
    EXPECT_FALSE(to.Items(0)->NeedsReview());

    TTempDir dir;
    WriteFile(dir.Path() / "root" / "a.std", WellFormedDataFile({"Quit", "Load"}));
    TMyItems items;
    TNullReporter quiet;
    ExportFolderToXML(items, quiet, dir / "root", dir / "export.xml", [&](TMyItem& item) {
        if (item.ItemIDNum() == 1) {
            item.SetItemTranslation("Wczytaj");
            item.CopyReview(*from.Items(0));
        }
    });
    EXPECT_EQ(LoadReview(dir / "export.xml"),
              (std::vector<TReviewed>{{"", "", {}}, {"Wczytaj", "reviewed", {"ok", "checked"}}}));
}

namespace {

struct TReturnCase {
    const char* name;
    const char* unitState;
    bool stateGiven;
    const char* unitTranslation;
    const char* itemTranslation;
    const char* itemState;
    const char* expected;
};

class ReviewOnReturn : public ::testing::TestWithParam<TReturnCase> {};

}  // namespace

// What an item's state becomes when its entry comes back.
TEST_P(ReviewOnReturn, StateFollowsWhatTheFileSays)
{
    const TReturnCase& c = GetParam();
    TUnit unit;
    unit.state = c.unitState;
    unit.stateGiven = c.stateGiven;
    unit.translation = c.unitTranslation;
    std::string state = c.itemState;
    std::vector<std::string> notes = {"kept"};
    TakeEntryReview(unit, c.itemTranslation, state, notes);
    EXPECT_EQ(state, c.expected);
    EXPECT_EQ(notes, std::vector<std::string>{"kept"}) << "an entry without notes keeps the item's";
    unit.notes = {"new"};
    TakeEntryReview(unit, c.itemTranslation, state, notes);
    EXPECT_EQ(notes, std::vector<std::string>{"new"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReviewOnReturn,
    ::testing::Values(TReturnCase{"MarkedFuzzy", "needs-review", true, "A", "A", "", "needs-review"},
                      TReturnCase{"FuzzyCleared", "", true, "A", "A", "needs-review", ""},
                      TReturnCase{"ReviewedAndUnchanged", "", true, "A", "A", "reviewed", "reviewed"},
                      TReturnCase{"ReviewedButChanged", "", true, "B", "A", "reviewed", ""},
                      TReturnCase{"TranslatedIsFinalAsNone", "translated", true, "A", "A", "", ""},
                      TReturnCase{"ReviewedInTheFile", "reviewed", true, "B", "A", "", "reviewed"},
                      TReturnCase{"NoStateColumnUnchanged", "", false, "A", "A", "needs-review", "needs-review"},
                      TReturnCase{"NoStateColumnChanged", "", false, "B", "A", "needs-review", ""},
                      TReturnCase{"BlankEntry", "", true, "", "A", "reviewed", "reviewed"}),
    [](const auto& info) { return std::string(info.param.name); });

// Files that say nothing of the state are told apart from those that say
// "final": a CSV without a state column, an XLIFF target without state or
// approval (both readers).
TEST(ReviewOnReturn, FilesThatSayNothingOfTheState)
{
    const auto given = [](TFormat format, const std::string& text) {
        TTempDir dir;
        const std::string path = dir / (format == TFormat::Csv ? "f.csv" : "f.xlf");
        WriteFile(path, text);
        std::vector<bool> out;
        TRecordingReporter reporter;
        FormatRow(format).read(path, reporter, [&](TUnit& unit) { out.push_back(unit.stateGiven); });
        if (format == TFormat::Xliff)
            xliff_detail::ReadXLIFFDocument(text, path, [&](TUnit& unit) { out.push_back(unit.stateGiven); });
        return out;
    };
    EXPECT_EQ(given(TFormat::Csv, "location,source,target\na.std:0,Hi,Salut\n"), std::vector<bool>{false});
    EXPECT_EQ(given(TFormat::Csv, "location,source,target,state\na.std:0,Hi,Salut,\n"), std::vector<bool>{true});
    const std::string head = "<xliff version=\"1.2\"><file original=\"a.std\"><body>\n";
    EXPECT_EQ(given(TFormat::Xliff, head + "<trans-unit id=\"0\"><source>Hi</source><target>Salut</target>"
                                           "</trans-unit>\n<trans-unit id=\"1\" approved=\"no\"><source>Yo</source>"
                                           "<target>Yo</target></trans-unit>\n</body></file></xliff>\n"),
              (std::vector<bool>{false, true, false, true}));
}
