#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Serves a disk image as the one file "disk" of a FUSE mount and records
every write that reaches it, and every flush, in a log.

    blocklog.py IMAGE MOUNTPOINT LOG

Each record of LOG is a header (kind: one byte, offset: 8 bytes, length:
4 bytes, little-endian) followed by the bytes of a write:
  W  a write of length bytes at offset (the bytes follow)
  F  a flush (fsync): every write before it has reached stable storage
The image itself is written through, so the disk reads back what was
written. The program runs in the foreground, one request at a time, until
the mount is taken away (umount MOUNTPOINT).
"""
import errno
import os
import stat
import struct
import sys
import time

from fusepy import FUSE, FuseOSError, Operations

HEADER = struct.Struct("<cQI")


class BlockLog(Operations):
    use_ns = True

    def __init__(self, image, log):
        self.fd = os.open(image, os.O_RDWR)
        self.size = os.fstat(self.fd).st_size
        self.log = os.open(log, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_APPEND, 0o600)
        self.time = time.time_ns()

    def getattr(self, path, fh=None):
        times = dict(st_atime=self.time, st_mtime=self.time, st_ctime=self.time)
        if path == "/":
            return dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2, **times)
        if path == "/disk":
            return dict(st_mode=stat.S_IFREG | 0o600, st_nlink=1, st_size=self.size, **times)
        raise FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        return [".", "..", "disk"]

    def open(self, path, flags):
        if path != "/disk":
            raise FuseOSError(errno.ENOENT)
        return 0

    def read(self, path, size, offset, fh):
        return os.pread(self.fd, size, offset)

    def write(self, path, data, offset, fh):
        if offset + len(data) > self.size:
            raise FuseOSError(errno.ENOSPC)
        os.pwrite(self.fd, data, offset)
        os.write(self.log, HEADER.pack(b"W", offset, len(data)) + data)
        return len(data)

    def fsync(self, path, datasync, fh):
        os.write(self.log, HEADER.pack(b"F", 0, 0))
        return 0

    def flush(self, path, fh):
        return 0

    def truncate(self, path, length, fh=None):
        if length != self.size:
            raise FuseOSError(errno.EPERM)
        return 0


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: blocklog.py IMAGE MOUNTPOINT LOG")
    image, mountpoint, log = sys.argv[1:]
    FUSE(BlockLog(image, log), mountpoint, foreground=True, nothreads=True, big_writes=True,
         max_write=131072, fsname="blocklog", subtype="blocklog")


if __name__ == "__main__":
    main()
