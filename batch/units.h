// SPDX-License-Identifier: MIT
// Any translation file the tools read (the exchange file, PO, XLIFF, CSV),
// as units: what the check, the statistics and the converters work on.
#pragma once

#include <memory>
#include <string>
#include <thread>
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

// The translation files of a folder, read as one: every file below folder
// (hidden files and folders left out) of format, or, where format is null,
// of the one format their extensions share (chosen receives it); sorted by
// path. Throws TError naming the folder when it holds none, or files of
// several formats and format is null.
std::vector<std::string> TranslationFilesBelow(const std::string& folder, const TFormat* format, TFormat& chosen);
// ReadUnits of each file in turn, each unit's file set to the position of
// its path in paths.
void ReadUnits(const std::vector<std::string>& paths, TFormat format, TReporter& reporter, const TUnitSink& sink);

// ReadUnits on a second thread, so that reading the file and working on its
// units share the machine's cores. The units reach Take()'s sink on the
// calling thread, in file order, while the file is read on. At most ahead
// units wait to be taken (0: no bound, for a caller that has other work to
// do before it takes them). reporter is used on the reading thread only, so
// it must not be one bound to a window.
class TUnitsAhead {
public:
    TUnitsAhead(const std::string& path, TFormat format, TReporter& reporter, std::size_t ahead);
    // The files at paths read one after another as one (see ReadUnits).
    TUnitsAhead(std::vector<std::string> paths, TFormat format, TReporter& reporter, std::size_t ahead);
    // Stops the reading where it stands and waits for the thread.
    ~TUnitsAhead();
    TUnitsAhead(const TUnitsAhead&) = delete;
    TUnitsAhead& operator=(const TUnitsAhead&) = delete;

    // Hands on every unit, as ReadUnits would; an error of the reading comes
    // after the units before it, as there.
    void Take(const TUnitSink& sink);
    // The same one unit at a time: the next unit, or nullptr after the last.
    // It is the reader's, valid until the next call.
    TUnit* Next();

private:
    class TShared;
    std::shared_ptr<TShared> F;
    std::thread FThread;
    std::vector<TUnit> FBatch;  // the units being taken
    std::size_t FCount = 0, FTaken = 0;
    bool FEnd = false;
};

}  // namespace glossmith
