// SPDX-License-Identifier: MIT
#include "tools/corpus.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "data/datafile.h"
#include "support/fileio.h"
#include "support/textcodec.h"

namespace glossmith {

namespace {

const char* const kLatin[] = {"sword", "Cartman", "quest", "fart", "Kupa", "Keep", "elf", "wizard", "Stan",
                              "Kyle", "Kenny", "Butters", "gnome", "underpants", "Canada", "dragon", "shout",
                              "the", "of", "a", "and", "to", "New", "Kid", "friend", "Facebook", "level", "Save",
                              "Load", "Options", "Quit", "Attack", "Defend", "Item", "mana", "PP", "Jimmy"};
const char* const kForeign[] = {"épée",   "château", "Größe",  "niño",   "façade", "меч",    "друг",
                                "квест",  "гном",    "宝剑",   "朋友",   "任务",   "ゲーム", "勇者",
                                "🗡️",     "💨",      "🧙‍♂️",     "ÆØÅ",    "żółć",   "Ελλάδα", "ñandú"};
const char* const kPunct[] = {".", "!", "?", "...", ",", ":"};

// Taking the pool as an array reference lets N follow from its initializer, so words can be added
// without updating a count.
template <std::size_t N>
const char* Pick(TCorpusRandom& random, const char* const (&pool)[N])
{
    return pool[random.Below(N)];
}

}  // namespace

// The state advances by an odd constant, so it visits all 2^64 values before repeating; the shifts
// and multiplications scramble only the returned copy.
std::uint64_t TCorpusRandom::Next()
{
    // splitmix64
    std::uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::string MakeText(TCorpusRandom& random)
{
    const std::size_t kind = random.Below(10);
    std::size_t words;
    // Four in ten texts get 1 to 2 words, four in ten get 5 to 15, and the remaining two get 20 to
    // 60.
    if (kind < 4)
        words = 1 + random.Below(2);  // label
    else if (kind < 8)
        words = 5 + random.Below(11);  // sentence
    else
        words = 20 + random.Below(41);  // dialogue
    const bool foreign = random.Below(5) == 0;
    std::string text;
    for (std::size_t w = 0; w < words; ++w) {
        if (w > 0)
            text += random.Below(25) == 0 ? "\n" : " ";
        // The coin is tossed only in a foreign text, where about half the words stay Latin; a
        // short one can therefore end up entirely Latin.
        text += foreign && random.Below(2) == 0 ? Pick(random, kForeign) : Pick(random, kLatin);
        const std::size_t extra = random.Below(60);
        if (extra == 0)
            text += " <b>&</b>";
        else if (extra == 1)
            text += " & co";
        else if (extra == 2)
            text += " <3";
    }
    // Labels stay without closing punctuation.
    if (words > 2)
        text += Pick(random, kPunct);
    return text;
}

std::string MakeDataFile(const std::vector<std::string>& texts, TCorpusRandom& random)
{
    // Numbers are stored high byte first: 0x1234 is written as 12 34.
    const auto put16 = [](std::string& s, std::uint32_t v) {
        s += static_cast<char>((v >> 8) & 0xFF);
        s += static_cast<char>(v & 0xFF);
    };
    const auto put32 = [&](std::string& s, std::uint32_t v) {
        put16(s, v >> 16);
        put16(s, v & 0xFFFF);
    };
    const auto noise = [&](std::string& s, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            s += static_cast<char>(random.Below(256));
    };
    std::string out;
    noise(out, kCountOffset);
    put32(out, static_cast<std::uint32_t>(texts.size()));
    // Offsets count from the start of the file, and the first text follows the header, the entry
    // table and one marker. This holds only while kHeaderSize equals kCountOffset plus the 4 count
    // bytes, and kEntrySize equals the 36 bytes the loop writes per entry.
    std::size_t offset = kHeaderSize + kEntrySize * texts.size() + sizeof kBlockMarker;
    for (const std::string& text : texts) {
        put32(out, static_cast<std::uint32_t>(random.Next()));  // ItemID
        put16(out, static_cast<std::uint32_t>(UTF16Length(text)));
        noise(out, 6);
        // This length is in bytes and leaves out the terminator. The field keeps 16 bits, so a
        // text must stay below 65,536 bytes; those from MakeText are far shorter.
        put16(out, static_cast<std::uint32_t>(text.size()));
        noise(out, 6);
        put32(out, static_cast<std::uint32_t>(offset));
        noise(out, 12);
        // The extra byte is the terminating zero: after a 5-byte text the next one starts 6 bytes
        // further on. The second loop must write the texts in this same order.
        offset += text.size() + 1;
    }
    out.append(kBlockMarker, sizeof kBlockMarker);
    for (const std::string& text : texts) {
        out += text;
        out += '\0';
    }
    out.append(kBlockMarker, sizeof kBlockMarker);
    return out;
}

TCorpusStats WriteCorpus(const std::string& root, const TCorpusOptions& options)
{
    static const char* const kFolders[] = {"text",         "text/menus",       "text/hud",
                                           "quests/act1",  "quests/act2",      "quests/act3/dialog",
                                           "npc",          "npc/kupa_keep",    "npc/elves/forest",
                                           "items/weapons", "items/armor",     "cutscenes"};
    TCorpusRandom random(options.seed);
    TCorpusStats stats;
    const std::size_t files = std::max<std::size_t>(options.files, 1);
    std::size_t left = options.entries;
    for (std::size_t f = 0; f < files; ++f) {
        // Spread the entries unevenly, but use them all.
        const std::size_t remaining = files - f;
        std::size_t count = left / remaining;
        // With 1000 entries left for 10 files the even share is 100, and the draw gives 50 to 149.
        // The last file skips the draw and takes all that is left, so the total comes out exact.
        if (remaining > 1 && count > 1)
            count = count / 2 + random.Below(count);
        count = std::min(count, left);
        left -= count;

        std::vector<std::string> texts;
        texts.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            texts.push_back(MakeText(random));
        const std::string bytes = MakeDataFile(texts, random);

        // Folders are used in turn and start over after the last, while the number in the name
        // keeps rising, so names never collide.
        const char* folder = kFolders[f % (sizeof kFolders / sizeof *kFolders)];
        char name[32];
        std::snprintf(name, sizeof name, "file_%04zu.std", f);
        const std::filesystem::path dir = ToPath(root) / folder;
        std::filesystem::create_directories(dir);
        // Binary mode matters on Windows, where text mode would expand each line feed and shift
        // the stored offsets.
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            throw std::runtime_error("cannot write " + FromPath(dir / name));
        ++stats.files;
        stats.entries += count;
        stats.bytes += bytes.size();
    }
    return stats;
}

}  // namespace glossmith
