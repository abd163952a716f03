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

void AppendEscapedXML(std::string& out, std::string_view text)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    const char* run = p;  // start of the pending run of plain bytes
    const auto flags = [](std::uint64_t w) {
        return HasControl(w) | HasByte(w, '&') | HasByte(w, '<') | HasByte(w, '>') | HasByte(w, 0x7F);
    };
    while (p < end) {
        p = NextMarked(p, text.data(), end, flags);
        if (p == end)
            break;
        const auto c = static_cast<unsigned char>(*p);
        const char* entity;
        char ref[8];
        if (c == '&') {
            entity = "&amp;";
        } else if (c == '<') {
            entity = "&lt;";
        } else if (c == '>') {
            entity = "&gt;";
        } else if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
            // CR and the other control characters travel as character
            // references: a raw CR would be read back as a line feed.
            std::snprintf(ref, sizeof ref, "&#%u;", c);
            entity = ref;
        } else {
            ++p;
            continue;
        }
        out.append(run, static_cast<std::size_t>(p - run));
        out.append(entity);
        run = ++p;
    }
    out.append(run, static_cast<std::size_t>(end - run));
}

void SaveItemsToXML(const TMyItems& items, TReporter& reporter, const std::string& fileName)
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
    WriteFileAtomically(fileName, [&](TOutputFile& out) {
        TExchangeWriter writer(out);
        items.ForEach([&](const TMyItem& item) {
            writer.Add(item.ItemFileName(), item.ItemIDNum(), item.ItemValue(), item.ItemTranslation());
            reporter.Step(TProgress::Item);
            reporter.ProcessEvents();
        });
        writer.Finish();
    }, &reporter);
}

namespace {
// Chunks larger than the file's own buffer go to the file directly.
constexpr std::size_t kChunk = 1 << 18;
}  // namespace

TExchangeWriter::TExchangeWriter(TOutputFile& out) : FOut(out)
{
    FChunk.reserve(kChunk);
    FChunk.append("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\r\n<items>\r\n");
}

void TExchangeWriter::Add(std::string_view fileName, std::int32_t id, std::string_view value,
                          std::string_view translation)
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
    FChunk.append("  </item>\r\n");
    if (FChunk.size() >= kChunk - 4096) {
        FOut.Write(FChunk);
        FChunk.clear();
    }
}

void TExchangeWriter::Finish()
{
    FChunk.append("</items>\r\n");
    FOut.Write(FChunk);
    FChunk.clear();
}

}  // namespace glossmith
