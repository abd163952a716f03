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

TReadEnd TExchangeReader::Load(TMyItems& items, std::vector<std::size_t>* lines)
{
    if (FOptions.document)
        return LoadDocumentItems(items, FReporter, FFileName, lines);
    return LoadItems(items, FReporter, FFileName, lines);
}

TReadEnd TExchangeReader::Read(const TItemSink& sink)
{
    if (FOptions.document)
        return ReadDocument(FReporter, FFileName, FOptions.lines, sink);
    if (!FOptions.ahead)
        return ReadItems(FReporter, FFileName, sink, FOptions.lines, FOptions.itemCount);
    while (const TItemView* item = Next())
        sink(*item);
    return Stopped() ? TReadEnd::Stopped : TReadEnd::Done;
}

const TItemView* TExchangeReader::Next()
{
    if (!FAhead)
        FAhead = std::make_unique<TAhead>(FFileName, FOptions, FReporter);
    return FAhead->reading.Next();
}

bool TExchangeReader::Stopped() const
{
    return FAhead && FAhead->reading.Stopped();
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
