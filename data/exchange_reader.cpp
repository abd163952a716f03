// SPDX-License-Identifier: MIT
// The exchange file's reader: each of its forms is one of the steps in
// exchange_plain.cpp (the writer's plain form, and the halves),
// exchange_document.cpp (any well-formed file), exchange_ahead.cpp (the
// second thread) and exchange_common.cpp (lines by position).
#include "data/exchange.h"

#include "data/exchange_internal.h"

namespace glossmith {

using namespace exchange_detail;

struct TExchangeReader::TAhead {
    TAhead(const std::string& fileName, const TReadOptions& options, TReporter& reporter)
        : reading(fileName, options.lines, options.itemCount, &reporter)
    {
    }
    TItemsAhead reading;
};

TExchangeReader::TExchangeReader(TReporter& reporter, const std::string& fileName, const TReadOptions& options)
    : FReporter(reporter), FFileName(fileName), FOptions(options)
{
}

TExchangeReader::~TExchangeReader() = default;

void TExchangeReader::Load(TMyItems& items, std::vector<std::size_t>* lines)
{
    if (FOptions.document)
        LoadDocumentItems(items, FReporter, FFileName, lines);
    else
        LoadItems(items, FReporter, FFileName, lines);
}

void TExchangeReader::Read(const TItemSink& sink)
{
    if (FOptions.document) {
        ReadDocument(FReporter, FFileName, FOptions.lines, sink);
    } else if (FOptions.ahead) {
        while (const TItemView* item = Next())
            sink(*item);
    } else {
        ReadItems(FReporter, FFileName, sink, FOptions.lines, FOptions.itemCount);
    }
}

const TItemView* TExchangeReader::Next()
{
    if (!FAhead)
        FAhead = std::make_unique<TAhead>(FFileName, FOptions, FReporter);
    return FAhead->reading.Next();
}

long long TExchangeReader::Counted() const
{
    return FAhead ? FAhead->reading.Counted() : 0;
}

long long TExchangeReader::ReadHalves(const TItemSink& first, const TItemSink& second)
{
    return ReadInHalves(FReporter, FFileName, first, second, FOptions.itemCount != kUncounted);
}

std::vector<std::size_t> TExchangeReader::LinesOf(const std::vector<std::size_t>& indices)
{
    return ItemLines(FFileName, indices);
}

void LoadItemsFromXML(TMyItems& items, TReporter& reporter, const std::string& fileName)
{
    TExchangeReader(reporter, fileName).Load(items);
}

}  // namespace glossmith
