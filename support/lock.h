// SPDX-License-Identifier: MIT
// One writer at a time: locks that the operating system holds for the
// process, on a game folder (shared by readers, exclusive for the import) and
// on a file a command writes. The system releases them when the process ends,
// however it ends, so a killed run never leaves one behind.
//
// Two locks stand for each folder or file. The first is a lock file in a
// folder of the user's own (the session's runtime folder, else the user's
// cache), never inside the game folder, named after the folder's identity on
// its disk, so that every path to one folder, through links or not, meets
// the same lock; its holder writes its process number and start time into it
// for the message of a command that is refused. The second meets every
// command of every user and environment on the machine: the folder itself is
// locked through a descriptor of it (where the system allows it, else a lock
// file named after its identity in the machine's one common folder), and the
// folders above it are held shared, so that a command on a folder inside
// another command's folder meets that one's lock; a file's lock file is in
// the common folder. A folder the user may only read can still be locked.
#pragma once

#include <string>
#include <vector>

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
    // Takes the lock that every environment meets on the folder (and, for
    // a tree, shared on the folders above it), or on the file's key.
    void LockCommonFolder(const std::string& folder, const std::string& shown, bool exclusive, bool above);
    void LockCommonFile(const std::string& key, const std::string& shown);
    std::string FLockPath;
    int FFd = -1;
    std::vector<int> FCommon;  // descriptors of the locks every environment meets
};

}  // namespace glossmith
