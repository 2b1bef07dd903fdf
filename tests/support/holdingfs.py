#!/usr/bin/python3
# A file system that mirrors a folder and holds back reads: while a file
# named "hold-<name>" is in the control folder, every read of <name> waits
# until it is removed, as a read of a disk that stops answering does.
# "ready" appears in the control folder once the mount is up.
#
#   holdingfs.py <mirrored folder> <mount point> <control folder>
#
# Runs in the foreground; ends (and unmounts) on SIGTERM or fusermount -u.
import errno
import os
import sys
import time

from fusepy import FUSE, FuseOSError, Operations


class HoldingFS(Operations):
    def __init__(self, root, control):
        self.root = root
        self.control = control

    def _path(self, path):
        return os.path.join(self.root, path.lstrip('/'))

    def _wait_while_held(self, path):
        hold = os.path.join(self.control, 'hold-' + os.path.basename(path))
        while os.path.exists(hold):
            time.sleep(0.05)

    def init(self, path):
        with open(os.path.join(self.control, 'ready'), 'w') as f:
            f.write('ready')

    def getattr(self, path, fh=None):
        try:
            st = os.lstat(self._path(path))
        except OSError as e:
            raise FuseOSError(e.errno)
        return {key: getattr(st, key) for key in
                ('st_mode', 'st_nlink', 'st_uid', 'st_gid', 'st_size', 'st_atime', 'st_mtime', 'st_ctime')}

    def readdir(self, path, fh):
        return ['.', '..'] + os.listdir(self._path(path))

    def access(self, path, mode):
        if not os.access(self._path(path), mode):
            raise FuseOSError(errno.EACCES)

    def open(self, path, flags):
        try:
            return os.open(self._path(path), flags & ~(os.O_CREAT | os.O_EXCL))
        except OSError as e:
            raise FuseOSError(e.errno)

    def create(self, path, mode, fi=None):
        try:
            return os.open(self._path(path), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)
        except OSError as e:
            raise FuseOSError(e.errno)

    def read(self, path, size, offset, fh):
        self._wait_while_held(path)
        os.lseek(fh, offset, os.SEEK_SET)
        return os.read(fh, size)

    def write(self, path, data, offset, fh):
        os.lseek(fh, offset, os.SEEK_SET)
        return os.write(fh, data)

    def truncate(self, path, length, fh=None):
        with open(self._path(path), 'r+b') as f:
            f.truncate(length)

    def flush(self, path, fh):
        return 0

    def fsync(self, path, datasync, fh):
        os.fsync(fh)
        return 0

    def release(self, path, fh):
        os.close(fh)
        return 0

    def unlink(self, path):
        os.unlink(self._path(path))

    def rename(self, old, new):
        os.rename(self._path(old), self._path(new))

    def chmod(self, path, mode):
        os.chmod(self._path(path), mode)

    def chown(self, path, uid, gid):
        os.chown(self._path(path), uid, gid)

    def utimens(self, path, times=None):
        os.utime(self._path(path), times)

    def statfs(self, path):
        st = os.statvfs(self._path(path))
        return {key: getattr(st, key) for key in
                ('f_bavail', 'f_bfree', 'f_blocks', 'f_bsize', 'f_favail', 'f_ffree', 'f_files', 'f_flag',
                 'f_frsize', 'f_namemax')}


if __name__ == '__main__':
    if len(sys.argv) != 4:
        sys.exit('usage: holdingfs.py <mirrored folder> <mount point> <control folder>')
    root, mountpoint, control = sys.argv[1:]
    # direct_io: every read reaches the file system, none is answered from the cache.
    FUSE(HoldingFS(root, control), mountpoint, foreground=True, nothreads=False, direct_io=True)
