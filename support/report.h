// Reporting surface: the log, the status label, the two progress bars and the
// processing of pending events. The core reports through this interface only;
// the window, the command line and the tests implement it.
#pragma once

#include <string>

#include "support/guard.h"

namespace glossmith {

enum class TProgress { Item, File };

class TReporter {
public:
    virtual ~TReporter() = default;

    // Appends one line to the log.
    void Log(const std::string& line) { DoLog(line); }
    // A warning: something the user must know about that does not end the
    // work. The command line writes it to standard error.
    void Warn(const std::string& line) { DoWarn(line); }
    // Sets the status label; an empty text clears it.
    void SetStatus(const std::string& text) { DoSetStatus(text); }
    void ClearStatus() { DoSetStatus(std::string()); }

    // Progress bars. A maximum below 0 is refused with an error.
    void SetMax(TProgress bar, long long max);
    void SetPosition(TProgress bar, long long position) { DoSetPosition(bar, position); }
    void Step(TProgress bar) { DoStep(bar); }

    // Lets the user interface handle waiting input and painting.
    void ProcessEvents() { DoProcessEvents(); }

    // Busy state: on disables the command buttons and shows the busy cursor.
    void SetBusy(bool busy) { DoSetBusy(busy); }

protected:
    virtual void DoLog(const std::string& line) = 0;
    virtual void DoWarn(const std::string& line) { DoLog(line); }
    virtual void DoSetStatus(const std::string& text) = 0;
    virtual void DoSetMax(TProgress bar, long long max) = 0;
    virtual void DoSetPosition(TProgress bar, long long position) = 0;
    virtual void DoStep(TProgress bar) = 0;
    virtual void DoProcessEvents() {}
    virtual void DoSetBusy(bool) {}
};

// A reporter that drops everything (still refuses a negative maximum).
class TNullReporter : public TReporter {
protected:
    void DoLog(const std::string&) override {}
    void DoSetStatus(const std::string&) override {}
    void DoSetMax(TProgress, long long) override {}
    void DoSetPosition(TProgress, long long) override {}
    void DoStep(TProgress) override {}
};

}  // namespace glossmith
