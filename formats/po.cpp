// SPDX-License-Identifier: MIT
#include "formats/po.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cstdint>

#include "formats/bytescan.h"
#include "support/damage.h"
#include "support/textcodec.h"
#include "support/wordscan.h"

namespace glossmith {

namespace {

// The text of a quoted string: backslash, quote and the usual control
// characters escaped. The runs between them go over in one piece.
void AppendEscaped(std::string& out, std::string_view text)
{
    using namespace bytescan;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* run = begin;  // start of the bytes not yet appended
    const auto marks = [](TBytes v) { return Or(Control(v), Or(Equal(v, '\\'), Equal(v, '"'))); };
    const auto needs = [](unsigned char c) { return c < 0x20 || c == '\\' || c == '"'; };
    for (const char* p = begin; (p = NextMarked(p, begin, end, marks, needs)) != end; ++p) {
        const char* escape;
        switch (*p) {
        case '\\': escape = "\\\\"; break;
        case '"': escape = "\\\""; break;
        case '\n': escape = "\\n"; break;
        case '\t': escape = "\\t"; break;
        case '\r': escape = "\\r"; break;
        // Other control characters stay as they are: gettext reads them so,
        // and not every tool knows the rarer escapes.
        default: continue;
        }
        out.append(run, static_cast<std::size_t>(p - run)).append(escape, 2);
        run = p + 1;
    }
    out.append(run, static_cast<std::size_t>(end - run));
}

void AppendQuoted(std::string& out, std::string_view text)
{
    out.push_back('"');
    AppendEscaped(out, text);
    out.push_back('"');
}

// keyword "text", or for a text with inner line breaks keyword "" and one
// continuation line per line, as gettext writes it.
void AppendString(std::string& out, const char* keyword, std::string_view text)
{
    out.append(keyword).push_back(' ');
    const std::size_t firstBreak = text.find('\n');
    // A break at the very end does not make a text multi-line: "a\n" stays on the keyword's line,
    // while "a\nb" gets the empty string and two continuation lines. An empty text has no break
    // and becomes a plain "".
    if (firstBreak == std::string_view::npos || firstBreak + 1 == text.size()) {
        AppendQuoted(out, text);
        out.push_back('\n');
        return;
    }
    out.append("\"\"\n");
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // The break stays with the line it ends, so the pieces joined by a reader give exactly the
        // text again.
        const std::size_t take = end == std::string_view::npos ? text.size() : end + 1;
        AppendQuoted(out, text.substr(0, take));
        out.push_back('\n');
        text.remove_prefix(take);
    }
}

// Notes as translator comments: each line "# line" ("#" where it is
// empty), an empty "#" between two notes.
void AppendComments(std::string& out, std::span<const std::string> notes)
{
    bool first = true;
    for (const std::string& note : notes) {
        if (!first)
            out.append("#\n");
        first = false;
        std::string_view rest = note;
        do {
            const std::size_t end = std::min(rest.find('\n'), rest.size());
            std::string_view line = rest.substr(0, end);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            out.append(line.empty() ? "#" : "# ").append(line).push_back('\n');
            rest.remove_prefix(std::min(end + 1, rest.size()));
        } while (!rest.empty());
    }
}

// A reference names a place as one word: blanks, control characters and '%'
// are written as %XX (the form other tools use too). The plain runs between
// them are appended whole.
void AppendReference(std::string& out, std::string_view text)
{
    using namespace scan;
    static const char kHex[] = "0123456789ABCDEF";
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* run = begin;
    // Bytes up to the blank, DEL and '%' need a look.
    const auto flags = [](std::uint64_t w) {
        return ((w - kOnes * 0x21) & ~w & kHighs) | HasByte(w, 0x7F) | HasByte(w, '%');
    };
    for (const char* p = begin; (p = NextMarked(p, begin, end, flags)) != end; ++p) {
        const auto u = static_cast<unsigned char>(*p);
        if (u > 0x20 && u != 0x7F && u != '%')
            continue;
        out.append(run, static_cast<std::size_t>(p - run));
        const char code[3] = {'%', kHex[u >> 4], kHex[u & 15]};
        out.append(code, 3);
        run = p + 1;
    }
    out.append(run, static_cast<std::size_t>(end - run));
}

// A reference as it names its place: %XX back to the byte.
void DecodeReference(std::string_view text, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must be present and hexadecimal, otherwise the '%' is kept as an ordinary
        // character: "a%20b" becomes "a b", but "100%" stays as it is.
        if (text[i] == '%' && i + 2 < text.size() && DigitValue(text[i + 1], 16) >= 0 &&
            DigitValue(text[i + 2], 16) >= 0) {
            out.push_back(static_cast<char>(DigitValue(text[i + 1], 16) * 16 + DigitValue(text[i + 2], 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
}

// Texts kept from line to line, each keeping its room for the next entry.
class TTextList {
public:
    // Only the count is reset. The strings behind it keep their old text, which begin() and end()
    // no longer reach.
    void Clear() { FCount = 0; }
    void Add(std::string_view text)
    {
        // The vector grows only when every string in it is in use. Growing may move the strings,
        // so pointers from begin() do not outlast an Add.
        if (FCount == FTexts.size())
            FTexts.emplace_back();
        FTexts[FCount++].assign(text);
    }
    const std::string* begin() const { return FTexts.data(); }
    const std::string* end() const { return FTexts.data() + FCount; }

private:
    std::vector<std::string> FTexts;
    std::size_t FCount = 0;
};

// One entry while it is read. Its strings keep their room from one entry to
// the next; its reference comments are split into words only when the
// msgctxt does not name the item.
struct TEntry {
    std::string msgctxt, msgid, msgstr;
    bool hasMsgctxt = false, hasMsgid = false, hasMsgstr = false;
    // msgid and msgstr are ASCII without zero characters (see Unquote).
    bool msgidPlain = true, msgstrPlain = true;
    bool plural = false;
    bool fuzzy = false;
    TTextList references;  // the text of each "#:" line
    TTextList extracted;   // "#." comments that may be an item identity
    std::string comments;  // translator comments, a line each, "# " taken off
    std::string record;    // of "#. glossmith-base: ..."
    std::size_t line = 0;     // first line of the entry
    std::size_t strLine = 0;  // line of msgstr
    bool Started() const { return line != 0; }
    void Clear()
    {
        hasMsgctxt = hasMsgid = hasMsgstr = plural = fuzzy = false;
        references.Clear();
        extracted.Clear();
        comments.clear();
        record.clear();
        line = strLine = 0;
    }
};

class TPOReader {
public:
    TPOReader(TTextBlocks& text, const std::string& path, const TUnitSink& sink)
        : FText(text), FPath(path), FSink(sink)
    {
    }

    void Read()
    {
        std::string_view line;
        std::size_t lineNo = 0;
        while (FText.NextLine(line)) {
            if (++lineNo == 1 && line.substr(0, 3) == "\xEF\xBB\xBF")
                line.remove_prefix(3);
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            FUntrimmed = line;
            ReadLine(Trim(line), lineNo);
        }
        Finish();
    }

private:
    [[noreturn]] void Fail(std::size_t line, const std::string& what) const
    {
        throw TTranslationFileError::At(FPath, line, what);
    }

    static std::string_view Trim(std::string_view s)
    {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
            s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
            s.remove_suffix(1);
        return s;
    }

    // The length of the keyword a line starts with: up to its first blank or
    // quote. Keywords are short, so eight bytes at a time almost always
    // find it at once.
    static std::size_t KeywordLength(std::string_view line)
    {
        std::size_t i = 0;
        // For msgid "x" the first eight bytes already hold the blank, and the result is 5. A
        // keyword with its quote directly behind it is split just as well.
        for (; i + 8 <= line.size(); i += 8) {
            const std::uint64_t word = scan::LoadLittle(line.data() + i);
            if (const std::uint64_t ends = scan::BytesEqual(word, ' ') | scan::BytesEqual(word, '\t') | scan::BytesEqual(word, '"'))
                return i + scan::FirstMarked(ends);
        }
        // Handles the last bytes, fewer than eight. When no end is found the result is the length
        // of the line, which ReadLine takes as a keyword without a string.
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '"')
            ++i;
        return i;
    }

    // A comment or keyword after the msgstr starts the next entry.
    void StartIfNeeded(std::size_t lineNo)
    {
        // Finish has to come first: it clears the entry, so that the test below sees a fresh one
        // and gives it this line as its first.
        if (FEntry.hasMsgstr)
            Finish();
        if (!FEntry.Started())
            FEntry.line = lineNo;
    }

    void ReadLine(std::string_view line, std::size_t lineNo)
    {
        if (line.empty())
            return;
        if (line.substr(0, 2) == "#~") {
            // An obsolete entry: its comments went before it.
            if (FEntry.hasMsgid || FEntry.hasMsgctxt)
                Finish();
            FEntry.Clear();
            FField = nullptr;
            return;
        }
        if (line.front() == '#') {
            ReadComment(line, lineNo);
            return;
        }
        if (line.front() == '"') {
            if (FField == nullptr)
                Fail(lineNo, "a continued string that follows no keyword");
            Unquote(line, lineNo, *FField, *FPlain);
            return;
        }
        ReadKeyword(line, lineNo);
    }

    // A comment line: a reference, an extracted comment (the identity or
    // the record), a translator comment or the flags.
    void ReadComment(std::string_view line, std::size_t lineNo)
    {
        StartIfNeeded(lineNo);
        FField = nullptr;
        if (line.substr(0, 2) == "#:") {
            FEntry.references.Add(line.substr(2));
        } else if (line.substr(0, 2) == "#.") {
            if (const std::string_view record = RecordInComment(line.substr(2)); !record.empty()) {
                if (FEntry.record.empty())
                    FEntry.record.assign(record);
            } else if (const std::string_view comment = Trim(line.substr(2));
                       !comment.empty() && comment.back() >= '0' && comment.back() <= '9') {
                // Only one ending in a digit may name the item (the
                // lines about the text's place in the game do not).
                FEntry.extracted.Add(comment);
            }
        } else if (line.size() == 1 || line[1] == ' ' || line[1] == '\t') {
            // A translator comment (its blanks at the end kept); an empty
            // one parts two notes.
            std::string_view text = FUntrimmed.substr(FUntrimmed.find('#') + 1);
            if (!text.empty())
                text.remove_prefix(1);
            if (!FEntry.comments.empty() || !text.empty())
                FEntry.comments.append(text).push_back('\n');
        } else if (line.substr(0, 2) == "#,") {
            std::string_view rest = line.substr(2);
            while (!rest.empty()) {
                const std::size_t comma = rest.find(',');
                if (Trim(rest.substr(0, comma)) == "fuzzy")
                    FEntry.fuzzy = true;
                rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
            }
        }
    }

    // A keyword line (msgctxt, msgid, msgid_plural, msgstr) and its string.
    void ReadKeyword(std::string_view line, std::size_t lineNo)
    {
        const std::size_t space = KeywordLength(line);
        const std::string_view keyword = line.substr(0, space);
        const std::string_view rest = space == line.size() ? std::string_view() : Trim(line.substr(space));
        if (keyword == "msgctxt" || keyword == "msgid") {
            if (FEntry.hasMsgstr || (keyword == "msgctxt" && FEntry.hasMsgid))
                Finish();
            if (!FEntry.Started())
                FEntry.line = lineNo;
            const bool context = keyword == "msgctxt";
            bool& has = context ? FEntry.hasMsgctxt : FEntry.hasMsgid;
            if (has)
                Fail(lineNo, "a second " + std::string(keyword) + " in one entry");
            std::string& field = context ? FEntry.msgctxt : FEntry.msgid;
            FPlain = context ? &FIgnoredPlain : &FEntry.msgidPlain;
            field.clear();
            *FPlain = true;
            Unquote(rest, lineNo, field, *FPlain);
            has = true;
            FField = &field;
        } else if (keyword == "msgid_plural") {
            FEntry.plural = true;
            FIgnored.clear();
            Unquote(rest, lineNo, FIgnored, FIgnoredPlain);
            FField = &FIgnored;
            FPlain = &FIgnoredPlain;
        } else if (keyword == "msgstr" || keyword.substr(0, 7) == "msgstr[") {
            if (!FEntry.hasMsgid)
                Fail(lineNo, std::string(keyword) + " without msgid");
            if (keyword != "msgstr")
                FEntry.plural = true;
            if (!FEntry.hasMsgstr) {
                FEntry.msgstr.clear();
                FEntry.msgstrPlain = true;
                Unquote(rest, lineNo, FEntry.msgstr, FEntry.msgstrPlain);
                FEntry.hasMsgstr = true;
                FEntry.strLine = lineNo;
                FField = &FEntry.msgstr;
                FPlain = &FEntry.msgstrPlain;
            } else {
                FIgnored.clear();
                Unquote(rest, lineNo, FIgnored, FIgnoredPlain);
                if (keyword == "msgstr")
                    Fail(lineNo, "a second msgstr in one entry");
                FField = &FIgnored;  // further plural forms
                FPlain = &FIgnoredPlain;
                FIgnored.clear();
            }
        } else {
            // Shown as text: bytes that are not UTF-8 as U+FFFD, a zero byte as \0.
            std::string shown;
            for (const char c : DecodeUTF8(line.substr(0, 40)))
                c == '\0' ? shown.append("\\0") : shown.append(1, c);
            Fail(lineNo, "unexpected text '" + shown + "'");
        }
    }

    // Appends the text of a quoted string to out. The bytes between escapes
    // go over in one piece. plain becomes false unless what was appended is
    // ASCII without zero characters (no check needed then): the string's
    // bytes are looked at here, where they are in the cache.
    void Unquote(std::string_view s, std::size_t lineNo, std::string& out, bool& plain) const
    {
        if (s.size() < 2 || s.front() != '"' || s.back() != '"')
            Fail(lineNo, "a string must stand in double quotes");
        s = s.substr(1, s.size() - 2);
        plain = plain && IsPlainASCII(s);
        const char* const end = s.data() + s.size();
        std::size_t i = 0;
        for (;;) {
            // To the next escape, or an unescaped quote, which ends the
            // string too early.
            const auto stop = static_cast<std::size_t>(FindEither(s.data() + i, end, '"', '\\') - s.data());
            if (stop == s.size()) {
                out.append(s.substr(i));
                return;
            }
            out.append(s.substr(i, stop - i));
            if (s[stop] == '"')
                Fail(lineNo, "an unescaped double quote inside a string");
            i = stop + 1;
            if (i == s.size())
                Fail(lineNo, "a string ends with a lone backslash");
            const char c = s[i];
            switch (c) {
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            case 'a': out.push_back('\a'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'v': out.push_back('\v'); break;
            case '\\':
            case '"':
            case '\'':
            case '?': out.push_back(c); break;
            case 'x': {
                plain = false;  // any byte
                int value = 0, digits = 0;
                while (i + 1 < s.size() && DigitValue(s[i + 1], 16) >= 0 && digits < 2) {
                    value = value * 16 + DigitValue(s[++i], 16);
                    ++digits;
                }
                if (digits == 0)
                    Fail(lineNo, "\\x without hexadecimal digits");
                out.push_back(static_cast<char>(value));
                break;
            }
            default:
                if (c >= '0' && c <= '7') {
                    plain = false;  // any byte
                    int value = c - '0';
                    for (int n = 0; n < 2 && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '7'; ++n)
                        value = value * 8 + (s[++i] - '0');
                    out.push_back(static_cast<char>(value & 0xFF));
                } else {
                    Fail(lineNo, std::string("unknown escape sequence \\") + c);
                }
            }
            ++i;
        }
    }

    void CheckText(std::string_view text, std::size_t line, const char* what) const
    {
        // Works on decoded text, because escapes such as \xFF or \0 can bring in bytes that the
        // line itself did not show. Fail does not return, so the first two cases never run into
        // the next.
        switch (FindTextFault(text)) {
        case TTextFault::NotUTF8: Fail(line, std::string(what) + " is not valid UTF-8" + kNotUTF8Hint);
        case TTextFault::Zero: Fail(line, std::string(what) + " holds a zero character, which a data file cannot");
        case TTextFault::None: break;
        }
    }

    void CheckHeader(const std::string& header, std::size_t line) const
    {
        // Lowering byte by byte keeps the length, so positions found in lower also hold in header,
        // and the message can show the name as the file spells it. A header without a charset is
        // accepted.
        std::string lower = header;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const std::size_t at = lower.find("charset=");
        if (at == std::string::npos)
            return;
        std::size_t end = at + 8;
        // The name ends at white space, a semicolon or the end of the header:
        // "charset=ISO-8859-1\n" gives "iso-8859-1", which is refused. The bare word "charset",
        // the placeholder in gettext templates, is let through.
        while (end < lower.size() && !std::isspace(static_cast<unsigned char>(lower[end])) && lower[end] != ';')
            ++end;
        const std::string charset = lower.substr(at + 8, end - at - 8);
        // UTF-16 comes with a byte-order mark, which the reading decoded.
        if (charset != "utf-8" && charset != "utf8" && charset != "charset" && charset != "ascii" &&
            charset != "us-ascii" && charset.rfind("utf-16", 0) != 0)
            Fail(line, "the file is in " + header.substr(at + 8, end - at - 8) +
                           "; only UTF-8 is read (save it as UTF-8 in the translation tool)");
    }

    // The item of the entry, from its msgctxt, else its first reference that
    // names one, else its first extracted comment that does.
    bool Identify(std::string& fileName, std::int32_t& id)
    {
        if (FEntry.hasMsgctxt && ParseItemIdentity(FEntry.msgctxt, fileName, id))
            return true;
        for (const std::string& comment : FEntry.references) {
            std::string_view rest = comment;
            while (!rest.empty()) {
                rest = Trim(rest);
                // A comment of nothing but blanks is empty after Trim; the word is then empty too,
                // nothing is parsed, and the loop ends.
                const std::size_t space = rest.find_first_of(" \t");
                const std::string_view word = rest.substr(0, space);
                if (!word.empty()) {
                    // Decoding comes after the split into words, so that a %20 inside a file name
                    // does not cut the name in two.
                    DecodeReference(word, FDecoded);
                    if (ParseItemIdentity(FDecoded, fileName, id))
                        return true;
                }
                rest.remove_prefix(space == std::string_view::npos ? rest.size() : space);
            }
        }
        // These comments are neither split nor decoded: the whole text after "#." must be the
        // identity, blanks included.
        for (const std::string& comment : FEntry.extracted)
            if (ParseItemIdentity(comment, fileName, id))
                return true;
        return false;
    }

    void Finish()
    {
        FField = nullptr;
        TEntry& entry = FEntry;
        if (!entry.hasMsgid && !entry.hasMsgctxt) {
            entry.Clear();  // comments only
            return;
        }
        if (!entry.hasMsgid || !entry.hasMsgstr)
            Fail(entry.line, "entry without " + std::string(entry.hasMsgid ? "msgstr" : "msgid"));
        if (!entry.hasMsgctxt && entry.msgid.empty()) {
            CheckHeader(entry.msgstr, entry.strLine);
            entry.Clear();
            return;
        }
        TUnit& unit = FUnit;
        if (!Identify(unit.fileName, unit.id))
            Fail(entry.line, "entry has no item identity: neither its msgctxt nor a reference or extracted "
                             "comment is FileName:ID");
        if (entry.plural)
            Fail(entry.line, "entry " + ItemIdentity(unit.fileName, unit.id) +
                                 " has plural forms, which the game's texts do not have");
        CheckText(unit.fileName, entry.line, "the item's file name");
        if (!entry.msgidPlain)
            CheckText(entry.msgid, entry.line, "msgid");
        if (!entry.msgstrPlain)
            CheckText(entry.msgstr, entry.strLine, "msgstr");
        unit.line = entry.strLine;
        // Swapped rather than moved: both keep their room for the next entry.
        unit.value.swap(entry.msgid);
        unit.translation.swap(entry.msgstr);
        unit.fuzzy = entry.fuzzy && !unit.translation.empty();
        unit.state.assign(unit.fuzzy ? kStateNeedsReview : std::string_view());
        SplitNotes(entry.comments, unit.notes);
        for (const std::string& note : unit.notes)
            CheckText(note, entry.line, "a translator comment");
        unit.base.assign(entry.record);
        entry.Clear();
        FSink(unit);
        // The strings the sink left (and those the next entry's texts go
        // into) may come from another thread: asked for now, they are in
        // the cache by the time the next entry is written into them.
        for (const std::string* text : {&entry.msgid, &entry.msgstr, &unit.fileName, &unit.base})
            __builtin_prefetch(text->data(), 1);
    }

    TTextBlocks& FText;
    const std::string& FPath;
    const TUnitSink& FSink;
    TEntry FEntry;
    TUnit FUnit;                    // handed on, then reused
    std::string* FField = nullptr;  // the string continuation lines go to
    bool* FPlain = nullptr;         // and whether it is plain ASCII so far
    bool FIgnoredPlain = true;
    std::string FIgnored;           // msgid_plural and further plural forms
    std::string FDecoded;           // a reference, decoded
    std::string_view FUntrimmed;    // the line being read, as it stands
};

}  // namespace

TPOWriter::TPOWriter(std::string& out, const TWriteOptions& options, bool isTemplate)
    : FOut(out), FOptions(options), FTemplate(isTemplate)
{
    // The header is an entry with an empty msgid and no msgctxt, the form by which TPOReader
    // recognises it.
    out.append("# Texts of South Park: The Stick of Truth (PS3) for translation, written by glossmith-cli.\n"
               "# Entries are matched by their msgctxt; keep it as it is.\n"
               "msgid \"\"\n");
    // Every field msgfmt -c looks for; the translation tool fills in the
    // translator and the team.
    std::string header = "Project-Id-Version: South Park: The Stick of Truth\n"
                         "Report-Msgid-Bugs-To: \n"
                         "POT-Creation-Date: " + options.date + "\n"
                         "PO-Revision-Date: " + options.date + "\n"
                         "Last-Translator: \n"
                         "Language-Team: \n"
                         "Language: " + (isTemplate ? std::string() : options.targetLanguage) + "\n"
                         "MIME-Version: 1.0\n"
                         "Content-Type: text/plain; charset=UTF-8\n"
                         "Content-Transfer-Encoding: 8bit\n"
                         "X-Generator: glossmith-cli " GLOSSMITH_VERSION "\n";
    // The fields end in line breaks, so AppendString writes an empty msgstr and then one quoted
    // line per field.
    AppendString(out, "msgstr", header);
}

void TPOWriter::Item(std::string_view fileName, std::int32_t id, std::string_view value, std::string_view translation,
                     const TReview& review)
{
    // The items of a data file follow each other: the parts of the
    // reference and the msgctxt that name it are escaped once.
    if (!FFileKnown || fileName != FFileName) {
        FFileName.assign(fileName);
        FFileKnown = true;
        FReference.assign("\n#: ");
        AppendReference(FReference, fileName);
        FReference.push_back(':');
        // A name with a line break makes a msgctxt of several lines, which
        // is written whole.
        FPlainContext = fileName.find('\n') == std::string_view::npos;
        FContext.assign("msgctxt \"");
        AppendEscaped(FContext, fileName);
        FContext.push_back(':');
    }
    char digits[16];
    const std::string_view idText(
        digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, id).ptr - digits));
    FOut.push_back('\n');
    if (!FTemplate)
        AppendComments(FOut, review.notes);
    for (const std::string_view line : review.context)
        FOut.append("#. ", 3).append(line).push_back('\n');
    FOut.append("#. ", 3).append(kRecordLabel);
    FRecords.Append(FOut, review.base.value_or(translation));
    FOut.append(FReference).append(idText).push_back('\n');
    const bool fuzzy = !FTemplate && !translation.empty() && review.state == kStateNeedsReview;
    if (fuzzy || review.cFormat)
        FOut.append("#, ").append(fuzzy && review.cFormat ? "fuzzy, c-format" : fuzzy ? "fuzzy" : "c-format").push_back('\n');
    if (FPlainContext) {
        FOut.append(FContext).append(idText).append("\"\n", 2);
    } else {
        AssignItemIdentity(FIdentity, fileName, id);
        AppendString(FOut, "msgctxt", FIdentity);
    }
    AppendString(FOut, "msgid", value);
    AppendString(FOut, "msgstr", FTemplate ? std::string_view() : translation);
    FOptions.Flush(FOut);
}

void TPOWriter::Suggestion(std::string_view fileName, std::int32_t id, std::string_view value,
                           std::string_view translation, std::string_view previous)
{
    AssignItemIdentity(FIdentity, fileName, id);
    FOut.append("\n#: ");
    AppendReference(FOut, FIdentity);
    FOut.append("\n#, fuzzy\n");
    // The older text is first laid out as an ordinary msgid in a string of its own, then copied
    // line by line, so that each of its lines gets the "#| " mark.
    std::string lines;
    AppendString(lines, "msgid", previous);
    for (std::size_t at = 0; at < lines.size();) {
        // The search cannot fail: AppendString ends with a line break, and breaks inside the text
        // were written as escapes. Each break found here thus ends an output line.
        const std::size_t end = lines.find('\n', at) + 1;
        FOut.append("#| ").append(lines, at, end - at);
        at = end;
    }
    AppendString(FOut, "msgctxt", FIdentity);
    AppendString(FOut, "msgid", value);
    AppendString(FOut, "msgstr", translation);
    FOptions.Flush(FOut);
}

void WritePO(std::string& out, const TMyItems& items, const TWriteOptions& options)
{
    TPOWriter writer(out, options);
    items.ForEach([&](const TMyItem& item) {
        if (!options.Skipped(item.Index()))
            writer.Item(item.ItemFileName(), item.ItemIDNum(), item.ItemValue(), item.ItemTranslation(),
                        TReview{item.ItemState(), item.ItemNotes(), std::nullopt});
    });
    writer.End();
}

void ReadPO(std::string_view data, const std::string& path, const TUnitSink& sink)
{
    TTextBlocks text(data, path);
    ReadNamingConflicts(data, path, [&] { TPOReader(text, path, sink).Read(); });
}

void ReadPOFile(const std::string& path, const TUnitSink& sink, std::size_t blockSize)
{
    TTextBlocks text(path, blockSize);
    ReadFileNamingConflicts(path, [&] { TPOReader(text, path, sink).Read(); });
}

std::vector<TUnit> ReadPO(std::string_view data, const std::string& path)
{
    std::vector<TUnit> units;
    // Moving the unit's strings away is allowed, since the reader fills them anew for the next
    // entry; only their kept room is lost.
    ReadPO(data, path, [&units](TUnit& unit) { units.push_back(std::move(unit)); });
    return units;
}

}  // namespace glossmith
