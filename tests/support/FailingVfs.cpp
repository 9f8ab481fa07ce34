/*
 * Builds a SQLite VFS that forwards every file and system call to the registered "unix" VFS, but
 * answers SQLITE_FULL to writes, truncations and syncs whose running number falls inside a window
 * set through CFailingVfs. Install fills one static sqlite3_vfs. Its xOpen opens the real file in
 * the tail of SQLite's own file object and, only on success, points the file at a static table of
 * forwarders. Each write, truncate or sync calls DiskFull, which takes the next number from a
 * process-wide atomic counter, so every connection and thread shares one numbering.
 */
#include "support/FailingVfs.h"

#include <sqlite3.h>

#include <atomic>
#include <limits>

namespace {

std::atomic<uint64_t> calls{0};
std::atomic<uint64_t> failures{0};
// The window is [failFirst, failEnd); with both at the maximum no number reaches it, so the shim
// starts disarmed. Example: FailBetween(5, 7) fails the calls numbered 5 and 6, the sixth and
// seventh counted.
std::atomic<uint64_t> failFirst{std::numeric_limits<uint64_t>::max()};
std::atomic<uint64_t> failEnd{std::numeric_limits<uint64_t>::max()};

sqlite3_vfs* realVfs = nullptr;
sqlite3_vfs shimVfs;

// Numbers the call and answers whether it fails.
bool DiskFull() {
  // fetch_add returns the value before the increment, so numbers start at 0 and no two calls share
  // one; a call that fails still uses up its number.
  const uint64_t number = calls.fetch_add(1);
  const bool full = number >= failFirst.load() && number < failEnd.load();
  if (full) failures.fetch_add(1);
  return full;
}

// Our file: the real file's object follows the header, as SQLite sized it for us.
struct ShimFile {
  // Base must stay the first and only member: SQLite passes a block of szOsFile bytes, and Real
  // finds the unix VFS's own file object directly after this header.
  sqlite3_file Base;
  sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<ShimFile*>(file)->Real(); }

int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
int Read(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
  return Real(f)->pMethods->xRead(Real(f), buffer, amount, offset);
}
int Write(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
  // Only writes, truncations and syncs are counted and can fail; a failing call never reaches the
  // real file, which stays as it was.
  return DiskFull() ? SQLITE_FULL : Real(f)->pMethods->xWrite(Real(f), buffer, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  return DiskFull() ? SQLITE_FULL : Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) { return DiskFull() ? SQLITE_FULL : Real(f)->pMethods->xSync(Real(f), flags); }
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return Real(f)->pMethods->xShmMap(Real(f), page, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  return Real(f)->pMethods->xFetch(Real(f), offset, amount, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
  return Real(f)->pMethods->xUnfetch(Real(f), offset, page);
}

// Version 3 methods: the unix files have them all.
// clang-format off
const sqlite3_io_methods kMethods = {
    3,          Close,       Read,     Write,   Truncate,   Sync,        FileSize,
    Lock,       Unlock,      CheckReservedLock, FileControl, SectorSize, DeviceCharacteristics,
    ShmMap,     ShmLock,     ShmBarrier,        ShmUnmap,    Fetch,      Unfetch,
};
// clang-format on

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  ShimFile* shim = reinterpret_cast<ShimFile*>(file);
  shim->Base.pMethods = nullptr;
  // The real VFS gets the space after our header, the room Install added to szOsFile.
  const int rc = realVfs->xOpen(realVfs, name, shim->Real(), flags, outFlags);
  // SQLite closes a file through our methods only when they are set: a real file that did
  // not open has nothing to close.
  if (rc == SQLITE_OK) shim->Base.pMethods = &kMethods;
  return rc;
}

// The remaining VFS methods only forward to the real VFS and ignore the shim pointer they are
// given.
int Delete(sqlite3_vfs*, const char* name, int syncDir) { return realVfs->xDelete(realVfs, name, syncDir); }
int Access(sqlite3_vfs*, const char* name, int flags, int* out) { return realVfs->xAccess(realVfs, name, flags, out); }
int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return realVfs->xFullPathname(realVfs, name, size, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) { return realVfs->xDlOpen(realVfs, name); }
void DlError(sqlite3_vfs*, int size, char* out) { realVfs->xDlError(realVfs, size, out); }
void (*DlSym(sqlite3_vfs*, void* handle, const char* symbol))(void) { return realVfs->xDlSym(realVfs, handle, symbol); }
void DlClose(sqlite3_vfs*, void* handle) { realVfs->xDlClose(realVfs, handle); }
int Randomness(sqlite3_vfs*, int size, char* out) { return realVfs->xRandomness(realVfs, size, out); }
int Sleep(sqlite3_vfs*, int micros) { return realVfs->xSleep(realVfs, micros); }
int CurrentTime(sqlite3_vfs*, double* out) { return realVfs->xCurrentTime(realVfs, out); }
int GetLastError(sqlite3_vfs*, int size, char* out) { return realVfs->xGetLastError(realVfs, size, out); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) { return realVfs->xCurrentTimeInt64(realVfs, out); }

}  // namespace

bool CFailingVfs::Install() {
  // The lambda runs once per process, on the first call, even when threads race; later calls
  // return its first answer, so a failed registration is not retried.
  static const bool installed = [] {
    realVfs = sqlite3_vfs_find("unix");
    if (!realVfs) return false;
    shimVfs = sqlite3_vfs{};
    shimVfs.iVersion = 2;
    // SQLite allocates this many bytes per open file: our header, then room for the unix VFS's
    // file. Example: if the unix file needs N bytes, each block is sizeof(ShimFile) + N.
    shimVfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + realVfs->szOsFile;
    shimVfs.mxPathname = realVfs->mxPathname;
    shimVfs.zName = "failing-unix";
    shimVfs.xOpen = Open;
    shimVfs.xDelete = Delete;
    shimVfs.xAccess = Access;
    shimVfs.xFullPathname = FullPathname;
    shimVfs.xDlOpen = DlOpen;
    shimVfs.xDlError = DlError;
    shimVfs.xDlSym = DlSym;
    shimVfs.xDlClose = DlClose;
    shimVfs.xRandomness = Randomness;
    shimVfs.xSleep = Sleep;
    shimVfs.xCurrentTime = CurrentTime;
    shimVfs.xGetLastError = GetLastError;
    shimVfs.xCurrentTimeInt64 = CurrentTimeInt64;
    // The second argument, 1, makes the shim the default VFS, so any connection opened without
    // naming a VFS uses it.
    return sqlite3_vfs_register(&shimVfs, 1) == SQLITE_OK;
  }();
  return installed;
}

void CFailingVfs::FailBetween(uint64_t first, uint64_t end) {
  failEnd = end;
  failFirst = first;
}

// With end at the maximum, every call from first on fails until the window is changed.
void CFailingVfs::FailFrom(uint64_t first) { FailBetween(first, std::numeric_limits<uint64_t>::max()); }

void CFailingVfs::Disarm() { FailBetween(std::numeric_limits<uint64_t>::max(), std::numeric_limits<uint64_t>::max()); }

uint64_t CFailingVfs::Calls() { return calls.load(); }

uint64_t CFailingVfs::Failures() { return failures.load(); }
