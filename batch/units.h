// Any translation file the tools read (the exchange file, PO, XLIFF, CSV),
// as units: what the check, the statistics and the converters work on.
#pragma once

#include <string>
#include <vector>

#include "formats/common.h"
#include "support/report.h"

namespace glossmith {

// Reads any supported file as units, in file order. For the exchange file the
// line of each unit is the line of its Translation element (of the item where
// it has none).
void ReadUnits(const std::string& path, TFormat format, TReporter& reporter, const TUnitSink& sink);
// The same, collected.
std::vector<TUnit> ReadUnits(const std::string& path, TFormat format, TReporter& reporter);

}  // namespace glossmith
