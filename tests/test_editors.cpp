// SPDX-License-Identifier: MIT
// What translators' editors do with the files glossmith-cli writes, and what
// the files need so that the same input always gives the same bytes: the
// saves of Poedit, Lokalize and OmegaT kept in tests/editor-saves/, and the
// dates of a PO header.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <utime.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "batch/convert_report.h"
#include "tests/process_helpers.h"
#include "tests/test_helpers.h"

namespace glossmith {
namespace {

namespace fs = std::filesystem;
using test::Load;
using test::Save;
using test::TRow;
using test::TRunResult;
using test::TTempDir;

const fs::path kSaves = fs::path(GLOSSMITH_EDITOR_SAVES);

using test::FindTool;

#define REQUIRE_TOOL(var, name)                                                                  \
    const std::string var = FindTool(name);                                                      \
    if (var.empty())                                                                             \
        GTEST_SKIP() << name << " is not installed (Debian package gettext; scripts/setup.sh installs it)";

class Editors : public ::testing::Test {
protected:
    TRunResult Cmd(const std::vector<std::string>& args, const std::function<bool()>& setup = {})
    {
        return test::RunChild(test::CliPath(), args, dir.Path(), setup);
    }
    // A writable copy of the exchange file the editors' files were made from.
    void CopyExport()
    {
        fs::copy_file(kSaves / "export.xml", dir / "export.xml", fs::copy_options::overwrite_existing);
        fs::permissions(dir / "export.xml", fs::perms::owner_write, fs::perm_options::add);
    }
    std::string TranslationOf(const std::string& identity)
    {
        for (const TRow& row : Load(dir / "export.xml"))
            if (row.fileName + ":" + std::to_string(row.id) == identity)
                return row.translation;
        ADD_FAILURE() << identity << " is not in export.xml";
        return {};
    }
    TTempDir dir;
};

// Lokalize's "copy source" writes the control character placeholders of the
// source into the target without their ctype; the id still ties each to its
// source's character.
TEST_F(Editors, LokalizesCopiedPlaceholdersComeBackAsTheirCharacters)
{
    CopyExport();
    const TRunResult r = Cmd({"convert", (kSaves / "lokalize-xliff" / "pl.xlf").string(), "export.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(TranslationOf("aaa\\awkward.std:6"), "\x01" "Ctrl-A here and ESC \x1b[0m there (kopia)");
}

// Without the tie to the source, a placeholder is still markup the game's
// texts do not have: refused, never dropped.
TEST_F(Editors, PlaceholdersNotTiedToTheSourceAreStillRefused)
{
    struct TCase {
        const char* source;
        const char* target;
    };
    const TCase cases[] = {
        // an id the source has no placeholder of
        {"<ph id=\"1\" ctype=\"x-control-char\">U+0001</ph>a", "<ph id=\"2\">U+0001</ph>b"},
        // the source's own placeholder without its ctype
        {"<ph id=\"1\">U+0001</ph>a", "<ph id=\"1\">U+0001</ph>b"},
        // a placeholder of the source tied to a text that is no character code
        {"<ph id=\"1\" ctype=\"x-control-char\">U+0001</ph>a", "<ph id=\"1\">bold</ph>b"},
    };
    for (const TCase& c : cases) {
        test::WriteFile(dir / "in.xlf",
                        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                    "<xliff version=\"1.2\" xmlns=\"urn:oasis:names:tc:xliff:document:1.2\">\n"
                                    "  <file original=\"a.std\" source-language=\"en\" datatype=\"plaintext\"><body>\n"
                                    "    <trans-unit id=\"0\" resname=\"a.std:0\"><source>") +
                            c.source + "</source><target state=\"translated\">" + c.target +
                            "</target></trans-unit>\n  </body></file>\n</xliff>\n");
        const TRunResult r = Cmd({"convert", "in.xlf", "out.xml"});
        EXPECT_EQ(r.exitCode, 1) << c.target << "\n" << r.err;
        EXPECT_FALSE(fs::exists(dir / "out.xml")) << c.target;
    }
}

// Texts an editor is known to break are named when the PO is written, each
// kind in one counted line.
TEST_F(Editors, TextsAnEditorBreaksAreNamedInOneLineEach)
{
    std::vector<TRow> rows;
    for (int i = 0; i < 7; ++i)
        rows.push_back({"a.std", i, "line\xE2\x80\xA8separated " + std::to_string(i), ""});
    rows.push_back({"a.std", 7, "next\xC2\x85line", ""});
    rows.push_back({"a.std", 8, "para", "graph\xE2\x80\xA9"});
    rows.push_back({"a.std", 9, "ctrl-d \x04", ""});
    rows.push_back({"a.std", 10, "plain", "zwykły"});
    Save(rows, dir / "export.xml");
    const TRunResult r = Cmd({"convert", "export.xml", "pl.po"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find(std::string(kOmegaTBreakingTexts) + ": 9, at export.xml:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(", and 4 more\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(std::string(kGettextReservedTexts) + ": 1, at export.xml:"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("a.std:10"), std::string::npos) << r.err;
    // XLIFF is not what OmegaT breaks that way.
    const TRunResult x = Cmd({"convert", "export.xml", "pl.xlf"});
    ASSERT_EQ(x.exitCode, 0) << x.err;
    EXPECT_EQ(x.err.find(kOmegaTBreakingTexts), std::string::npos) << x.err;
}

// A child set-up that sets SOURCE_DATE_EPOCH, or removes it when value is null.
std::function<bool()> WithSourceDateEpoch(const char* value)
{
    return [value] { return value != nullptr ? ::setenv("SOURCE_DATE_EPOCH", value, 1) == 0
                                              : ::unsetenv("SOURCE_DATE_EPOCH") == 0; };
}

std::string HeaderDates(const std::string& po)
{
    std::string dates;
    for (const char* field : {"POT-Creation-Date: ", "PO-Revision-Date: "}) {
        const std::size_t at = po.find(field);
        if (at == std::string::npos)
            return "missing " + std::string(field);
        dates += po.substr(at, po.find("\\n", at) - at) + ";";
    }
    return dates;
}

// The same input gives the same bytes: the header's dates are the
// input's (or SOURCE_DATE_EPOCH's), never the clock's.
TEST_F(Editors, ThePOHeaderDatesComeFromTheInputNotTheClock)
{
    Save({{"a.std", 0, "Quit", "Beenden"}}, dir / "export.xml");
    // 2021-03-04 05:06:07 UTC
    const struct utimbuf stamp = {1614834367, 1614834367};
    ASSERT_EQ(::utime((dir / "export.xml").c_str(), &stamp), 0);
    struct TCase {
        const char* epoch;
        const char* out;
        const char* dates;
    };
    const TCase cases[] = {
        {nullptr, "de.po", "POT-Creation-Date: 2021-03-04 05:06+0000;PO-Revision-Date: 2021-03-04 05:06+0000;"},
        {nullptr, "de.pot", "POT-Creation-Date: 2021-03-04 05:06+0000;PO-Revision-Date: 2021-03-04 05:06+0000;"},
        {"1700000000", "de.po", "POT-Creation-Date: 2023-11-14 22:13+0000;PO-Revision-Date: 2023-11-14 22:13+0000;"},
        {"", "de.po", "POT-Creation-Date: 2021-03-04 05:06+0000;PO-Revision-Date: 2021-03-04 05:06+0000;"},
    };
    for (const TCase& c : cases) {
        const TRunResult r = Cmd({"convert", "export.xml", c.out}, WithSourceDateEpoch(c.epoch));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string first = test::ReadFile(dir / c.out);
        EXPECT_EQ(HeaderDates(first), c.dates) << (c.epoch ? c.epoch : "(unset)");
        // Written again later: the same bytes.
        fs::remove(dir / c.out);
        ASSERT_EQ(Cmd({"convert", "export.xml", c.out}, WithSourceDateEpoch(c.epoch)).exitCode, 0);
        EXPECT_EQ(test::ReadFile(dir / c.out), first) << c.out;
        fs::remove(dir / c.out);
    }
}

TEST_F(Editors, ASourceDateEpochThatIsNoNumberIsAnErrorThatWritesNothing)
{
    Save({{"a.std", 0, "Quit", "Beenden"}}, dir / "export.xml");
    const TRunResult r = Cmd({"convert", "export.xml", "de.po"}, WithSourceDateEpoch("yesterday"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("SOURCE_DATE_EPOCH is 'yesterday', not a number of seconds since 1970-01-01 UTC"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir / "de.po"));
}

// After an XML tool rewrote the exchange file (Python's ElementTree here),
// converting it into a new file or into itself gives back the writer's own
// layout, byte for byte.
TEST_F(Editors, AnXMLToolsRewriteGoesBackToTheWritersLayout)
{
    Save({{"a.std", 0, "Quit", "Beenden"}, {"a.std", 1, "Two  blanks & <b>", ""}, {"b\\c.std", 0, "x", "y"}},
         dir / "export.xml");
    const std::string written = test::ReadFile(dir / "export.xml");
    const TRunResult et = test::Run("/usr/bin/env",
                                    {"python3", "-c",
                                     "import xml.etree.ElementTree as ET\n"
                                     "ET.parse('export.xml').write('rewritten.xml', encoding='utf-8')"},
                                    dir.Path());
    ASSERT_EQ(et.exitCode, 0) << et.err;
    ASSERT_NE(test::ReadFile(dir / "rewritten.xml"), written);
    fs::copy_file(dir / "rewritten.xml", dir / "in-place.xml");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"convert", "rewritten.xml", "new.xml"}, {"convert", "in-place.xml", "in-place.xml"}}) {
        const TRunResult r = Cmd(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "Wrote 3 items to '" + args[2] + "' (exchange file).\n");
        EXPECT_EQ(test::ReadFile(dir / args[2]), written) << args[2];
    }
}

// Editors show "#." comments (Poedit's notes for translators, Lokalize's
// metadata, OmegaT's extracted comments): each entry gets its place in the
// game, its neighbours and its length there, and c-format exactly where it
// holds printf placeholders, so that the editors compare them. gettext's
// own tools keep all of it, and msgfmt -c accepts the files.
TEST_F(Editors, EveryEntryTellsWhereItStandsInTheGame)
{
    REQUIRE_TOOL(msgfmt, "msgfmt");
    REQUIRE_TOOL(msgmerge, "msgmerge");
    REQUIRE_TOOL(msgcat, "msgcat");
    Save({{"text\\menu.std", 0, "New Game", "Nowa gra"},
          {"text\\menu.std", 1, "Press %s to go on, %d left", "Naciśnij %s, zostało %d"},
          {"text\\menu.std", 2, "100% sure", ""},
          {"text\\hud.std", 0, "Żółw", "Żółw"}},
         dir / "export.xml");
    ASSERT_EQ(Cmd({"convert", "export.xml", "pl.po"}).exitCode, 0);
    ASSERT_EQ(Cmd({"convert", "export.xml", "pl.pot"}).exitCode, 0);
    const std::string po = test::ReadFile(dir / "pl.po");
    for (const char* expected : {
             "#. entry 1 of 3 in text\\menu.std\n#. next: \"Press %s to go on, %d left\"\n"
             "#. length in the game: 8 bytes, 8 UTF-16 units (an entry holds at most 65535 of each)\n",
             "#. entry 2 of 3 in text\\menu.std\n#. previous: \"New Game\"\n#. next: \"100% sure\"\n",
             "#, c-format\nmsgctxt \"text\\\\menu.std:1\"",
             "#. entry 1 of 1 in text\\hud.std\n#. length in the game: 7 bytes, 4 UTF-16 units",
         })
        EXPECT_NE(po.find(expected), std::string::npos) << expected << "\n" << po;
    // c-format only where the printf check finds placeholders: "100% sure"
    // would make msgfmt -c fail.
    EXPECT_EQ(po.find("c-format"), po.rfind("c-format")) << po;
    EXPECT_EQ(test::Run(msgfmt, {"-c", "-o", "/dev/null", "pl.po"}, dir.Path()).exitCode, 0);

    const TRunResult merged = test::Run(msgmerge, {"-q", "-o", "merged.po", "pl.po", "pl.pot"}, dir.Path());
    ASSERT_EQ(merged.exitCode, 0) << merged.err;
    const TRunResult cat = test::Run(msgcat, {"-o", "cat.po", "pl.po"}, dir.Path());
    ASSERT_EQ(cat.exitCode, 0) << cat.err;
    for (const char* file : {"merged.po", "cat.po"}) {
        const std::string kept = test::ReadFile(dir / file);
        EXPECT_NE(kept.find("#. previous: \"New Game\"\n"), std::string::npos) << file << "\n" << kept;
        EXPECT_NE(kept.find("#, c-format\n"), std::string::npos) << file;
        // Back into the exchange file: the translations, and no context
        // taken for a note of the translator's.
        fs::copy_file(dir / "export.xml", dir / "back.xml", fs::copy_options::overwrite_existing);
        const TRunResult back = Cmd({"convert", file, "back.xml"});
        ASSERT_EQ(back.exitCode, 0) << back.err;
        EXPECT_EQ(Load(dir / "back.xml"), Load(dir / "export.xml")) << file;
        EXPECT_EQ(test::ReadFile(dir / "back.xml").find("Note"), std::string::npos) << file;
    }
}

TEST_F(Editors, XLIFFCarriesTheSameContextInADevelopersNote)
{
    Save({{"a.std", 0, "One", ""}, {"a.std", 1, "Two & <three>", "Dwa"}}, dir / "export.xml");
    ASSERT_EQ(Cmd({"convert", "export.xml", "pl.xlf"}).exitCode, 0);
    const std::string xlf = test::ReadFile(dir / "pl.xlf");
    EXPECT_NE(xlf.find("<note from=\"developer\">entry 2 of 2 in a.std\nprevious: \"One\"\n"
                       "length in the game: 13 bytes, 13 UTF-16 units"),
              std::string::npos)
        << xlf;
    fs::copy_file(dir / "export.xml", dir / "back.xml");
    ASSERT_EQ(Cmd({"convert", "pl.xlf", "back.xml"}).exitCode, 0);
    EXPECT_EQ(test::ReadFile(dir / "back.xml"), test::ReadFile(dir / "export.xml"));
}

// OmegaT translates only what stands in a <target>: --for omegat gives each
// untranslated unit a copy of its source, which reads back as untranslated
// until the translator changes it, and OmegaT's translations count as such
// although it leaves their state "new".
TEST_F(Editors, XLIFFForOmegaTComesBackWithOnlyWhatWasTranslated)
{
    CopyExport();
    const std::string before = test::ReadFile(dir / "export.xml");
    ASSERT_EQ(Cmd({"convert", "export.xml", "plain.xlf"}).exitCode, 0);
    ASSERT_EQ(Cmd({"convert", "export.xml", "omegat.xlf", "--for", "OmegaT"}).exitCode, 0);
    const auto count = [](const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    };
    const std::string given = test::ReadFile(dir / "omegat.xlf");
    EXPECT_EQ(count(given, "<target state=\"new\">"), count(given, "<trans-unit "));
    EXPECT_EQ(count(test::ReadFile(dir / "plain.xlf"), "<target"), 0u);
    // Given back untouched: nothing is taken for a translation.
    const TRunResult untouched = Cmd({"convert", "omegat.xlf", "export.xml"});
    ASSERT_EQ(untouched.exitCode, 0) << untouched.err;
    EXPECT_EQ(test::ReadFile(dir / "export.xml"), before);

    // What OmegaT 3.6 saved from such a file (its developer notes kept, as
    // it keeps every note): 16 units changed, all left in state "new".
    std::string saved = test::ReadFile(kSaves / "omegat-xliff" / "pl.xlf");
    const std::string note = "        <note from=\"developer\">glossmith-target: a copy of the source, for OmegaT; "
                             "not a translation until it is changed</note>\n";
    for (std::size_t at = saved.find("      </trans-unit>"); at != std::string::npos;
         at = saved.find("      </trans-unit>", at + note.size() + 1))
        saved.insert(at, note);
    test::WriteFile(dir / "saved.xlf", saved);
    const TRunResult r = Cmd({"convert", "saved.xlf", "export.xml"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("not final"), std::string::npos) << r.err;
    std::size_t translated = 0;
    for (const TRow& row : Load(dir / "export.xml"))
        translated += !row.translation.empty();
    EXPECT_EQ(translated, 16u);
    EXPECT_EQ(TranslationOf("aaa\\awkward.std:2"), "  dwie spacje na początku i na końcu  ");

    const TRunResult po = Cmd({"convert", "export.xml", "pl.po", "--for", "omegat"});
    EXPECT_EQ(po.exitCode, 2) << po.err;
    EXPECT_FALSE(fs::exists(dir / "pl.po"));
}

}  // namespace
}  // namespace glossmith
