// One writer at a time: locks that the operating system holds for the
// process, on a game folder (shared by readers, exclusive for the import) and
// on a file a command writes. The system releases them when the process ends,
// however it ends, so a killed run never leaves one behind.
//
// The lock files live in a folder of the user's own (the session's runtime
// folder, else the user's cache), never inside the game folder, and are named
// after the folder's identity on its disk, so that every path to one folder,
// through links or not, meets the same lock, and a folder the user may only
// read can still be locked. Each holder writes its process number and start
// time into the lock file for the message of a command that is refused.
#pragma once

#include <string>

namespace glossmith {

class TLock {
public:
    // Locks the folder at path, shared (readers) or exclusive (the one
    // writer). Throws TError, changing nothing, when another command holds a
    // lock in the way: "PATH: another Glossmith command (process N, started
    // at HH:MM) is working on this folder; nothing was changed".
    static TLock Folder(const std::string& path, bool exclusive);
    // Locks the file at path (through links: the file they end at) for
    // writing, the same way ("... is working on this file; ..."); once held,
    // the leftovers of killed runs beside it are removed.
    static TLock File(const std::string& path);

    TLock(TLock&& other) noexcept;
    TLock& operator=(TLock&& other) noexcept;
    ~TLock();
    TLock(const TLock&) = delete;
    TLock& operator=(const TLock&) = delete;

    // The lock file that stands for the folder or file.
    const std::string& LockPath() const { return FLockPath; }

private:
    TLock(const std::string& key, const std::string& shown, const char* what, bool exclusive);
    // Blanks this process's record and lets the lock go.
    void Release() noexcept;
    std::string FLockPath;
    int FFd = -1;
};

}  // namespace glossmith
