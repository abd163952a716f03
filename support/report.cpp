#include "support/report.h"

#include "support/errors.h"

namespace glossmith {

void TReporter::SetMax(TProgress bar, long long max)
{
    if (max < 0)
        throw TError("Property value out of range: progress maximum " + std::to_string(max));
    DoSetMax(bar, max);
}

}  // namespace glossmith
