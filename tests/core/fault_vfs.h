// A SQLite VFS over the default one, for the store's durability proofs. It counts the writes and
// syncs to database and log files, and can fail one of them (an I/O error), or stop the disk
// after one (a power cut): then the files come back as they were at their last sync, plus any
// of the later writes the disk may have got to. It can also fill the disk: nothing may grow.
#pragma once

#include <random>

namespace ds::test {

class FaultVfs {
  public:
    static constexpr const char* kName = "fault";
    /// Registers the VFS (once) and returns it.
    static FaultVfs& Get();

    /// Forgets every file and fault, and counts from zero.
    void Reset();
    /// The nth write or sync from now (1-based) fails with an I/O error; the rest succeed.
    void FailOnly(int n);
    /// After n more writes or syncs the power goes: every write and sync from then fails.
    void CutAfter(int n);
    bool powerCut() const;
    /// Writes and syncs seen since Reset().
    int ops() const;
    /// A full disk (ENOSPC) while `full`: a write that would grow a database or log file fails
    /// with SQLITE_FULL, and growing the shared-memory index fails as the default VFS reports it
    /// (SQLITE_IOERR_SHMSIZE, "disk I/O error"). Writes within a file's size still succeed.
    void DiskFull(bool full);
    /// Power comes back (every connection through this VFS must be closed): each file gets
    /// the bytes it had at its last sync, then each later write or truncation, in order,
    /// with a one-in-two chance of having reached the disk.
    void PowerOn(std::mt19937& rng);
};

}  // namespace ds::test
