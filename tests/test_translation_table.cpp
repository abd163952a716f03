// SPDX-License-Identifier: MIT
// The merge's table of older texts: its entries walked in the order stored,
// and the course along them that spares the probes of a file in that order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "batch/translation_table.h"

namespace glossmith {
namespace {

// Texts over several of the table's blocks: many short ones, some of
// 100 KB and one larger than a block; an empty one; every tenth repeated.
std::vector<std::string> ManyTexts()
{
    std::vector<std::string> texts;
    for (int i = 0; i < 2000; ++i) {
        if (i % 10 == 9)
            texts.push_back(texts[static_cast<std::size_t>(i / 2)]);
        else if (i % 7 == 0)
            texts.push_back(std::string(100000, static_cast<char>('a' + i % 26)) + std::to_string(i));
        else
            texts.push_back("text " + std::to_string(i));
    }
    texts[1000] = std::string(20u << 20, 'z');
    texts[1500] = "";
    return texts;
}

// What the item at i is given as its translation's size and the place of its
// text and translation, as a merge would append them to its scratch file.
std::uint32_t TranslationSize(std::size_t i)
{
    return static_cast<std::uint32_t>(1 + i % 5);
}

std::uint64_t PlaceOf(std::size_t i)
{
    return (std::uint64_t{1} << 33) + 1000 * i;  // beyond 32 bits
}

// The entry of text, first stored at i, says where its text and translation are.
void ExpectPieces(TTranslationsByText::TEntry entry, const std::string& text, std::size_t i)
{
    ASSERT_TRUE(TTranslationsByText::Translated(entry));
    const auto textPiece = TTranslationsByText::TextPiece(entry);
    const auto translationPiece = TTranslationsByText::TranslationPiece(entry);
    EXPECT_EQ(textPiece.offset, PlaceOf(i));
    EXPECT_EQ(textPiece.size, text.size());
    EXPECT_EQ(translationPiece.offset, PlaceOf(i) + text.size());
    EXPECT_EQ(translationPiece.size, TranslationSize(i));
}

TEST(TranslationsByText, WalksItsTextsInTheOrderStoredAcrossBlocks)
{
    const std::vector<std::string> texts = ManyTexts();
    TTranslationsByText table;
    EXPECT_EQ(table.First(), nullptr);
    std::vector<std::string> distinct;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::size_t before = table.Count();
        const auto entry = table.Insert(texts[i], TranslationSize(i));
        if (table.Count() > before) {
            TTranslationsByText::Locate(entry, PlaceOf(i));
            distinct.push_back(texts[i]);
        }
    }
    ASSERT_LT(distinct.size(), texts.size());
    std::size_t n = 0;
    for (auto entry = table.First(); entry != nullptr; entry = table.Following(entry), ++n) {
        ASSERT_LT(n, distinct.size());
        EXPECT_TRUE(TTranslationsByText::Is(entry, distinct[n])) << n;
        // The first item of a text gave the translation.
        const std::size_t first = static_cast<std::size_t>(std::find(texts.begin(), texts.end(), distinct[n]) - texts.begin());
        ExpectPieces(entry, distinct[n], first);
    }
    EXPECT_EQ(n, distinct.size());
}

// Room made ahead, before the first text or among them, for fewer or more
// texts than come: every text still finds its first translation, and the
// walk keeps the order stored.
TEST(TranslationsByText, RoomMadeAheadKeepsEveryTextAndTheOrder)
{
    const std::vector<std::string> texts = ManyTexts();
    struct TCase {
        std::size_t at, count;  // reserved after at texts, for count
    };
    for (const TCase c : {TCase{0, 0}, TCase{0, 100}, TCase{0, 2000}, TCase{0, 1u << 20}, TCase{700, 3000},
                          TCase{1900, 5}}) {
        SCOPED_TRACE("after " + std::to_string(c.at) + " for " + std::to_string(c.count));
        TTranslationsByText table;
        std::vector<std::string> distinct;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (i == c.at)
                table.Reserve(c.count);
            const std::size_t before = table.Count();
            const auto entry = table.Insert(texts[i], TranslationSize(i));
            if (table.Count() > before) {
                TTranslationsByText::Locate(entry, PlaceOf(i));
                distinct.push_back(texts[i]);
            }
        }
        ASSERT_EQ(table.Count(), distinct.size());
        std::size_t n = 0;
        for (auto entry = table.First(); entry != nullptr; entry = table.Following(entry), ++n)
            ASSERT_TRUE(TTranslationsByText::Is(entry, distinct[n])) << n;
        EXPECT_EQ(n, distinct.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const auto entry = table.FindEntry(texts[i]);
            ASSERT_NE(entry, nullptr) << i;
            const auto first = static_cast<std::size_t>(std::find(texts.begin(), texts.end(), texts[i]) - texts.begin());
            ExpectPieces(entry, texts[i], first);
        }
        EXPECT_EQ(table.FindEntry("not stored"), nullptr);
    }
}

// Texts are kept as a digest, with a translation or without: every text
// still finds its own entry and first translation, a text of the same
// length that differs in one byte finds none, and the walk and the course
// step over entries of both kinds.
TEST(TranslationsByText, TextsWithoutATranslationAreToldApartByTheirDigest)
{
    const std::vector<std::string> texts = ManyTexts();
    const auto translated = [](std::size_t i) { return i % 3 != 0; };
    TTranslationsByText table;
    std::vector<std::size_t> firsts;  // of each distinct text, in the order stored
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::size_t before = table.Count();
        const auto entry = table.Insert(texts[i], translated(i) ? TranslationSize(i) : 0);
        if (table.Count() > before) {
            if (translated(i))
                TTranslationsByText::Locate(entry, PlaceOf(i));
            firsts.push_back(i);
        }
    }
    std::size_t n = 0;
    for (auto entry = table.First(); entry != nullptr; entry = table.Following(entry), ++n) {
        ASSERT_LT(n, firsts.size());
        const std::string& text = texts[firsts[n]];
        EXPECT_EQ(TTranslationsByText::Translated(entry), translated(firsts[n])) << n;
        if (translated(firsts[n])) {
            ExpectPieces(entry, text, firsts[n]);
        } else {
            EXPECT_EQ(TTranslationsByText::TranslationPiece(entry).size, 0u) << n;
        }
        EXPECT_TRUE(TTranslationsByText::Is(entry, text)) << n;
        EXPECT_EQ(table.FindEntry(text, TTranslationsByText::Hash(text)), entry) << n;
        std::string other = text + "x";
        other.pop_back();
        if (!other.empty()) {
            other.back() ^= 1;
            if (std::find(texts.begin(), texts.end(), other) == texts.end()) {
                EXPECT_FALSE(TTranslationsByText::Is(entry, other)) << n;
                EXPECT_EQ(table.FindEntry(other, TTranslationsByText::Hash(other)), nullptr) << n;
            }
        }
    }
    EXPECT_EQ(n, firsts.size());
    TTextCourse course(table);
    std::size_t led = 0;
    for (const std::string& text : texts)
        if (const auto entry = course.Next(text); entry != nullptr) {
            EXPECT_EQ(entry, table.FindEntry(text, TTranslationsByText::Hash(text))) << text.substr(0, 20);
            ++led;
        }
    EXPECT_GE(led, texts.size() * 85 / 100);
}

// Kept texts stay as they were while many more are kept after them, the
// large ones and the empty one too.
TEST(KeptTexts, StayAsTheyWereAcrossBlocks)
{
    const std::vector<std::string> texts = ManyTexts();
    TKeptTexts kept;
    std::vector<std::string_view> views;
    for (const std::string& text : texts)
        views.push_back(kept.Keep(text));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        ASSERT_NE(views[i].data(), nullptr) << i;
        ASSERT_NE(views[i].data(), texts[i].data()) << i;
        EXPECT_EQ(views[i], texts[i]) << i;
    }
}

struct TCourseCase {
    const char* name;
    // The texts looked for, from the texts stored.
    std::vector<std::string> (*order)(const std::vector<std::string>&);
    // How many at least the course leads to without a probe.
    double onCourse;
};

const TCourseCase kCourses[] = {
    {"the same order", [](const std::vector<std::string>& t) { return t; }, 0.85},
    {"texts added and gone",
     [](const std::vector<std::string>& t) {
         std::vector<std::string> o;
         for (std::size_t i = 0; i < t.size(); ++i) {
             if (i % 50 == 0)
                 o.push_back("new " + std::to_string(i));
             if (i % 13 != 0)
                 o.push_back(t[i]);
         }
         return o;
     },
     0.75},
    {"a part moved",
     [](const std::vector<std::string>& t) {
         std::vector<std::string> o = t;
         std::rotate(o.begin(), o.begin() + 1200, o.end());
         return o;
     },
     0.8},
    {"turned round",
     [](const std::vector<std::string>& t) { return std::vector<std::string>(t.rbegin(), t.rend()); }, 0.0},
};

class TextCourse : public ::testing::TestWithParam<TCourseCase> {};

// Whatever the order, the course gives a text's own entry or nothing (and
// then the probe finds it); in the stored order it spares most probes.
TEST_P(TextCourse, LeadsOnlyToTheTextsOwnEntry)
{
    const std::vector<std::string> texts = ManyTexts();
    TTranslationsByText table;
    for (const std::string& text : texts)
        table.Insert(text, 1);
    TTextCourse course(table);
    const std::vector<std::string> looked = GetParam().order(texts);
    std::size_t led = 0;
    for (const std::string& text : looked) {
        const auto found = table.FindEntry(text, TTranslationsByText::Hash(text));
        const auto entry = course.Next(text);
        if (entry != nullptr) {
            EXPECT_EQ(entry, found) << text.substr(0, 20);
            ++led;
        }
    }
    EXPECT_GE(static_cast<double>(led), GetParam().onCourse * static_cast<double>(looked.size()));
}

INSTANTIATE_TEST_SUITE_P(Orders, TextCourse, ::testing::ValuesIn(kCourses),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

}  // namespace
}  // namespace glossmith
