// SPDX-License-Identifier: MIT
#include "data/exchange.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <pugixml.hpp>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "data/exchange_internal.h"
#include "support/errors.h"
#include "support/fileio.h"
#include "support/platform.h"
#include "support/textcodec.h"
#include "support/wordscan.h"

namespace glossmith {

using namespace exchange_detail;
using namespace scan;

namespace {

void AppendElement(std::string& out, const char* name, std::string_view text)
{
    out.append("    <").append(name);
    if (text.empty()) {
        out.append("/>\r\n");
        return;
    }
    out.push_back('>');
    AppendEscapedXML(out, text);
    out.append("</").append(name).append(">\r\n");
}

}  // namespace

namespace {

// The entity or character reference of a byte that cannot travel as itself.
// CR and the other control characters travel as character references: a raw
// CR would be read back as a line feed.
void AppendEntity(std::string& out, unsigned char c)
{
    switch (c) {
    case '&':
        out.append("&amp;");
        return;
    case '<':
        out.append("&lt;");
        return;
    case '>':
        out.append("&gt;");
        return;
    default:
        break;
    }
    char ref[8];
    const int n = std::snprintf(ref, sizeof ref, "&#%u;", c);
    out.append(ref, static_cast<std::size_t>(n));
}

// The bytes that need an entity: & < > DEL and the controls but tab and
// line feed.
constexpr bool NeedsEntity(unsigned char c)
{
    return c == '&' || c == '<' || c == '>' || c == 0x7F || (c < 0x20 && c != '\t' && c != '\n');
}

struct TEntityTable {
    bool marks[256] = {};
    constexpr TEntityTable()
    {
        for (unsigned c = 0; c < 256; ++c)
            marks[c] = NeedsEntity(static_cast<unsigned char>(c));
    }
};
constexpr TEntityTable kEntityTable;

#if defined(__SSE2__)
// One bit per byte of the 16 at p that needs an entity, the first byte in
// the lowest bit.
inline unsigned EntityMask(const char* p)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v);  // v <= 0x1F
    const __m128i kept = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
    const __m128i marks = _mm_or_si128(
        _mm_or_si128(_mm_andnot_si128(kept, control), _mm_cmpeq_epi8(v, _mm_set1_epi8('&'))),
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('<')), _mm_cmpeq_epi8(v, _mm_set1_epi8('>'))),
                     _mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F))));
    return static_cast<unsigned>(_mm_movemask_epi8(marks));
}
#endif

}  // namespace

void AppendEscapedXML(std::string& out, std::string_view text)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    const char* run = p;  // start of the pending run of plain bytes
#if defined(__SSE2__)
    // Sixteen bytes at a time, with an exact mark for each byte that needs
    // an entity; the last few bytes through the sixteen that end the text,
    // without the marks of the bytes already done.
    if (end - p >= 16) {
        const auto escapeMarked = [&](const char* base, unsigned mask) {
            while (mask != 0) {
                const char* at = base + std::countr_zero(mask);
                out.append(run, static_cast<std::size_t>(at - run));
                AppendEntity(out, static_cast<unsigned char>(*at));
                run = at + 1;
                mask &= mask - 1;
            }
        };
        for (; end - p >= 16; p += 16)
            if (const unsigned mask = EntityMask(p); mask != 0)
                escapeMarked(p, mask);
        if (p < end) {
            const char* last = end - 16;
            escapeMarked(last, EntityMask(last) & (0xFFFFu << (p - last)));
        }
        out.append(run, static_cast<std::size_t>(end - run));
        return;
    }
#endif
    for (; p < end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (!kEntityTable.marks[c])
            continue;
        out.append(run, static_cast<std::size_t>(p - run));
        AppendEntity(out, c);
        run = p + 1;
    }
    out.append(run, static_cast<std::size_t>(end - run));
}

TWriteEnd SaveItemsToXML(const TMyItems& items, TReporter& reporter, const std::string& fileName,
                         const std::function<void()>& beforeRename)
{
    TGuard reset([&] {
        reporter.ClearStatus();
        reporter.SetPosition(TProgress::Item, 0);
    });
    reporter.SetStatus(kStatusSave);
    reporter.SetPosition(TProgress::Item, 0);
    reporter.SetMax(TProgress::Item, static_cast<long long>(items.Count()));

    // Streamed into the temporary file item by item; the target only gets
    // the name once the whole document is on disk.
    return WriteFileUnlessStopped(fileName, [&](TOutputFile& out) {
        TExchangeWriter writer(out);
        bool stopped = false;
        items.ForEach([&](const TMyItem& item) {
            if (stopped)
                return;
            writer.Add(item.ItemFileName(), item.ItemIDNum(), item.ItemValue(), item.ItemTranslation(),
                       item.ItemState(), item.ItemNotes());
            reporter.Step(TProgress::Item);
            reporter.ProcessEvents();
            stopped = reporter.StopAsked();
        });
        if (stopped)
            return TWriteEnd::Stopped;
        writer.Finish();
        return TWriteEnd::Done;
    }, &reporter, beforeRename);
}

namespace {
// Chunks larger than the file's own buffer go to the file directly.
constexpr std::size_t kChunk = 1 << 20;
}  // namespace

TExchangeWriter::TExchangeWriter(TOutputFile& out) : FOut(out)
{
    FChunk.reserve(kChunk);
    FChunk.append("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n<items>\r\n");
}

void TExchangeWriter::Add(std::string_view fileName, std::int32_t id, std::string_view value,
                          std::string_view translation, std::string_view state,
                          std::span<const std::string> notes)
{
    FChunk.append("  <item>\r\n");
    if (!FFileNameKnown || fileName != FFileName) {
        FFileNameLine.clear();
        AppendElement(FFileNameLine, "FileName", fileName);
        FFileName.assign(fileName);
        FFileNameKnown = true;
    }
    FChunk.append(FFileNameLine);
    char digits[16];
    const auto idEnd = std::to_chars(digits, digits + sizeof digits, id).ptr;
    AppendElement(FChunk, "ID", std::string_view(digits, static_cast<std::size_t>(idEnd - digits)));
    AppendElement(FChunk, "Value", value);
    AppendElement(FChunk, "Translation", translation);
    if (!state.empty())
        AppendElement(FChunk, "State", state);
    for (const std::string& note : notes)
        AppendElement(FChunk, "Note", note);
    FChunk.append("  </item>\r\n");
    if (FChunk.size() >= kChunk - 4096) {
        FOut.Give(FChunk);
        FChunk.reserve(kChunk);
    }
}

void TExchangeWriter::Finish()
{
    FChunk.append("</items>\r\n");
    FOut.Write(FChunk);
    FChunk.clear();
}

}  // namespace glossmith
