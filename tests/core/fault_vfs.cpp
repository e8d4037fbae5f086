/*
 * Wraps SQLite's default VFS and keeps, for each database or log file, its bytes at the last sync
 * and the changes made since. SQLite calls Open, which pairs a handle with the real one, and then
 * the functions in kMethods, which pass the work on unless a fault is due. The faults, the count
 * and the file records live in one state shared by all connections and guarded by one mutex.
 * PowerOn rebuilds the files from those records, so connections must be closed before it.
 */
#include "fault_vfs.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace ds::test {

namespace {

// One change made since the last sync, kept so that it can be replayed or dropped.
struct Op {
    bool truncate = false;
    sqlite3_int64 offset = 0;  // or the size truncated to
    std::string bytes;
};

// The synced bytes with all the unsynced changes applied in order give what a running connection
// sees.
struct FileState {
    std::string synced;
    std::vector<Op> unsynced;
};

struct State {
    std::mutex mutex;
    sqlite3_vfs* real = nullptr;
    std::map<std::string, FileState> files;  // by path: shared by every handle on a file
    int ops = 0;
    // Both limits are absolute values of ops, not distances from now.
    int failAt = 0;  // 0: none
    int cutAt = 0;   // 0: none
    bool cut = false;
    bool full = false;
};

State& S() {
    static State s;
    return s;
}

// A file that cannot be opened gives an empty string, so a new database starts with nothing
// synced.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct FaultFile {
    // Must stay the first member: SQLite holds a pointer to it, and F casts that pointer back to
    // the whole struct.
    sqlite3_file base;
    sqlite3_file* real;
    const char* path;  // SQLite keeps the name alive while the file is open
    bool tracked;
};

FaultFile* F(sqlite3_file* f) {
    return reinterpret_cast<FaultFile*>(f);
}

// Counts one write or sync; false when it must fail.
bool Allow(FaultFile* f) {
    // Temporary and other untracked files are neither counted nor failed. The caller must hold the
    // mutex, since the count and the cut flag change here.
    if (!f->tracked) return true;
    State& s = S();
    if (s.cut) return false;
    ++s.ops;
    // Equality makes this a single failure: the next operation has a higher count and passes.
    if (s.failAt != 0 && s.ops == s.failAt) return false;
    // With 5 operations done, CutAfter(2) sets the limit to 8, so the 6th and 7th pass and the 8th
    // cuts the power. From then on the flag refuses everything and the count stands still.
    if (s.cutAt != 0 && s.ops >= s.cutAt) {
        s.cut = true;
        return false;
    }
    return true;
}

int Close(sqlite3_file* f) {
    return F(f)->real->pMethods->xClose(F(f)->real);
}
int Read(sqlite3_file* f, void* buf, int n, sqlite3_int64 off) {
    return F(f)->real->pMethods->xRead(F(f)->real, buf, n, off);
}
int Write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off) {
    FaultFile* ff = F(f);
    // Under the lock, so a sync on another connection sees a write whole or not at all.
    std::lock_guard lock(S().mutex);
    if (!Allow(ff)) return SQLITE_IOERR_WRITE;
    // A write is refused if it ends past the current size. In a file of 4096 bytes, 4096 bytes at
    // offset 0 still fit, but the same write at offset 4096 would grow it.
    if (ff->tracked && S().full) {
        sqlite3_int64 size = 0;
        if (ff->real->pMethods->xFileSize(ff->real, &size) != SQLITE_OK || off + n > size)
            return SQLITE_FULL;
    }
    // Copies the bytes, because the buffer belongs to SQLite and is good only for this call. The
    // write also goes to the real file, so reads see it at once.
    if (ff->tracked)
        S().files[ff->path].unsynced.push_back(
            {false, off, std::string(static_cast<const char*>(buf), static_cast<size_t>(n))});
    return ff->real->pMethods->xWrite(ff->real, buf, n, off);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
    FaultFile* ff = F(f);
    std::lock_guard lock(S().mutex);
    if (ff->tracked) {
        // Truncations are not counted and cannot be the single failure; only a power cut stops
        // them.
        if (S().cut) return SQLITE_IOERR_TRUNCATE;
        S().files[ff->path].unsynced.push_back({true, size, {}});
    }
    return ff->real->pMethods->xTruncate(ff->real, size);
}
int Sync(sqlite3_file* f, int flags) {
    FaultFile* ff = F(f);
    std::lock_guard lock(S().mutex);
    if (!Allow(ff)) return SQLITE_IOERR_FSYNC;
    const int rc = ff->real->pMethods->xSync(ff->real, flags);
    if (rc == SQLITE_OK && ff->tracked) {
        FileState& st = S().files[ff->path];
        // Still under the lock, so no write can slip in between the sync and this snapshot. It
        // takes in writes from every handle on the path, and their records are dropped together.
        // After a failed sync the records stay.
        st.synced = ReadAll(ff->path);
        st.unsynced.clear();
    }
    return rc;
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
    return F(f)->real->pMethods->xFileSize(F(f)->real, size);
}
int Lock(sqlite3_file* f, int level) {
    return F(f)->real->pMethods->xLock(F(f)->real, level);
}
int Unlock(sqlite3_file* f, int level) {
    return F(f)->real->pMethods->xUnlock(F(f)->real, level);
}
int CheckReservedLock(sqlite3_file* f, int* out) {
    return F(f)->real->pMethods->xCheckReservedLock(F(f)->real, out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
    return F(f)->real->pMethods->xFileControl(F(f)->real, op, arg);
}
int SectorSize(sqlite3_file* f) {
    return F(f)->real->pMethods->xSectorSize(F(f)->real);
}
int DeviceCharacteristics(sqlite3_file* f) {
    return F(f)->real->pMethods->xDeviceCharacteristics(F(f)->real);
}
int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    FaultFile* ff = F(f);
    // Only a call that may extend the index can run into a full disk; mapping what exists goes
    // straight on.
    if (extend && ff->path) {
        bool full = false;
        {
            std::lock_guard lock(S().mutex);
            full = S().full;
        }
        std::error_code ec;
        const auto shm = std::filesystem::path(std::string(ff->path) + "-shm");
        const auto have = std::filesystem::file_size(shm, ec);
        // Pages count from 0, so page 1 of 32768 bytes needs a file of 65536.
        const auto want = static_cast<std::uintmax_t>(page + 1) * static_cast<std::uintmax_t>(size);
        // file_size returns the largest possible value on failure, so a missing file would look
        // big enough if ec were not tested as well.
        if (full && (ec || have < want)) {
            *out = nullptr;
            return SQLITE_IOERR_SHMSIZE;
        }
    }
    return ff->real->pMethods->xShmMap(ff->real, page, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return F(f)->real->pMethods->xShmLock(F(f)->real, offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) {
    F(f)->real->pMethods->xShmBarrier(F(f)->real);
}
int ShmUnmap(sqlite3_file* f, int deleteFlag) {
    return F(f)->real->pMethods->xShmUnmap(F(f)->real, deleteFlag);
}
// No memory-mapped reads: every byte goes through Read, and writes through Write.
int Fetch(sqlite3_file*, sqlite3_int64, int, void** out) {
    *out = nullptr;
    return SQLITE_OK;
}
int Unfetch(sqlite3_file*, sqlite3_int64, void*) {
    return SQLITE_OK;
}

// The entries follow the field order of sqlite3_io_methods. Version 3 tells SQLite that the
// shared-memory and fetch functions are present.
const sqlite3_io_methods kMethods = {
    3,
    Close,
    Read,
    Write,
    Truncate,
    Sync,
    FileSize,
    Lock,
    Unlock,
    CheckReservedLock,
    FileControl,
    SectorSize,
    DeviceCharacteristics,
    ShmMap,
    ShmLock,
    ShmBarrier,
    ShmUnmap,
    Fetch,
    Unfetch,
};

int Open(sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    State& s = S();
    FaultFile* ff = F(file);
    // SQLite calls xClose whenever this is set, even after a failed open, so it stays null until
    // the real file is open.
    ff->base.pMethods = nullptr;
    // The real handle lies right behind this struct in the block SQLite allocates, which szOsFile
    // makes large enough for both.
    ff->real = reinterpret_cast<sqlite3_file*>(ff + 1);
    ff->path = name;
    ff->tracked =
        name && (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL)) != 0;
    (void)vfs;
    const int rc = s.real->xOpen(s.real, name, ff->real, flags, outFlags);
    if (rc != SQLITE_OK) return rc;
    if (ff->tracked) {
        std::lock_guard lock(s.mutex);
        // Only the first open takes a snapshot. A second connection would otherwise count bytes as
        // synced that are still in the unsynced list.
        if (!s.files.count(name)) s.files[name].synced = ReadAll(name);
    }
    ff->base.pMethods = &kMethods;
    return SQLITE_OK;
}

int Delete(sqlite3_vfs*, const char* name, int syncDir) {
    State& s = S();
    {
        std::lock_guard lock(s.mutex);
        if (s.cut) return SQLITE_IOERR_DELETE;
        // Forgets the file's history, so PowerOn does not create it again; a deletion counts as
        // lasting at once.
        s.files.erase(name);
    }
    return s.real->xDelete(s.real, name, syncDir);
}
int Access(sqlite3_vfs*, const char* name, int flags, int* out) {
    // This and the calls below go straight to the default VFS. They read the pointer without the
    // lock, as it is set once before registration.
    return S().real->xAccess(S().real, name, flags, out);
}
int FullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return S().real->xFullPathname(S().real, name, n, out);
}
void* DlOpen(sqlite3_vfs*, const char* name) {
    return S().real->xDlOpen(S().real, name);
}
void DlError(sqlite3_vfs*, int n, char* out) {
    S().real->xDlError(S().real, n, out);
}
void (*DlSym(sqlite3_vfs*, void* h, const char* sym))(void) {
    return S().real->xDlSym(S().real, h, sym);
}
void DlClose(sqlite3_vfs*, void* h) {
    S().real->xDlClose(S().real, h);
}
int Randomness(sqlite3_vfs*, int n, char* out) {
    return S().real->xRandomness(S().real, n, out);
}
int Sleep(sqlite3_vfs*, int us) {
    return S().real->xSleep(S().real, us);
}
int CurrentTime(sqlite3_vfs*, double* out) {
    return S().real->xCurrentTime(S().real, out);
}
int GetLastError(sqlite3_vfs*, int n, char* out) {
    return S().real->xGetLastError(S().real, n, out);
}
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return S().real->xCurrentTimeInt64(S().real, out);
}

}  // namespace

FaultVfs& FaultVfs::Get() {
    // The initializer runs once, even if several threads get here together. The object is not
    // deleted, so the reference stays good until the program ends.
    static FaultVfs* vfs = [] {
        State& s = S();
        s.real = sqlite3_vfs_find(nullptr);
        // Static because SQLite keeps the pointer after registration.
        static sqlite3_vfs v{};
        v.iVersion = 2;
        v.szOsFile = static_cast<int>(sizeof(FaultFile)) + s.real->szOsFile;
        v.mxPathname = s.real->mxPathname;
        v.zName = kName;
        v.xOpen = Open;
        v.xDelete = Delete;
        v.xAccess = Access;
        v.xFullPathname = FullPathname;
        v.xDlOpen = DlOpen;
        v.xDlError = DlError;
        v.xDlSym = DlSym;
        v.xDlClose = DlClose;
        v.xRandomness = Randomness;
        v.xSleep = Sleep;
        v.xCurrentTime = CurrentTime;
        v.xGetLastError = GetLastError;
        v.xCurrentTimeInt64 = CurrentTimeInt64;
        // The 0 leaves the default VFS in place; a connection gets this one only by asking for its
        // name.
        sqlite3_vfs_register(&v, 0);
        return new FaultVfs;
    }();
    return *vfs;
}

void FaultVfs::Reset() {
    std::lock_guard lock(S().mutex);
    S().files.clear();
    // The pointer to the default VFS is kept, since Get does not look it up again.
    S().ops = S().failAt = S().cutAt = 0;
    S().cut = S().full = false;
}

void FaultVfs::DiskFull(bool full) {
    std::lock_guard lock(S().mutex);
    S().full = full;
}

void FaultVfs::FailOnly(int n) {
    std::lock_guard lock(S().mutex);
    // With n = 1 the next operation fails; 0 or less calls off a planned failure.
    S().failAt = n > 0 ? S().ops + n : 0;
}

void FaultVfs::CutAfter(int n) {
    std::lock_guard lock(S().mutex);
    // CutAfter(0) makes the very next write or sync the one that cuts the power.
    S().cutAt = S().ops + n + 1;
}

bool FaultVfs::powerCut() const {
    std::lock_guard lock(S().mutex);
    return S().cut;
}

int FaultVfs::ops() const {
    std::lock_guard lock(S().mutex);
    return S().ops;
}

void FaultVfs::PowerOn(std::mt19937& rng) {
    std::lock_guard lock(S().mutex);
    std::bernoulli_distribution reached(0.5);
    // The map is sorted by path, so the same generator state and the same records give the same
    // outcome.
    for (auto& [path, st] : S().files) {
        std::string bytes = st.synced;
        for (const Op& op : st.unsynced) {
            // Each change has its own draw, so a later write may survive where an earlier one is
            // lost.
            if (!reached(rng)) continue;
            if (op.truncate) {
                bytes.resize(static_cast<std::size_t>(op.offset));
            } else {
                const auto end = static_cast<std::size_t>(op.offset) + op.bytes.size();
                // The gap left by a lost write is filled with zeros: with 4 bytes present, a
                // 4-byte write at offset 8 gives 12 bytes, of which 4 to 7 are zero.
                if (bytes.size() < end) bytes.resize(end);
                std::memcpy(bytes.data() + op.offset, op.bytes.data(), op.bytes.size());
            }
        }
        // Replaces the whole file, which also removes changes that reached the real file but lost
        // their draw.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        // The shared-memory index does not outlive a power cut.
        std::error_code ec;
        std::filesystem::remove(path + "-shm", ec);
    }
    // The next Open takes the rebuilt file as its synced state. The operation count and the
    // full-disk setting stay as they were.
    S().files.clear();
    S().cut = false;
    S().cutAt = S().failAt = 0;
}

}  // namespace ds::test
