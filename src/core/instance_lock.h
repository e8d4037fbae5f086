// One game per data directory: an exclusive lock on a file, held for as long as its owner lives.
// The lock is advisory and taken without waiting; the OS drops it when the process ends, so a
// killed game never leaves its directory locked.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace ds {

class InstanceLock {
  public:
    enum class Result { Held, Busy, Failed };
    virtual ~InstanceLock() = default;

    /// Locks `file` (created if missing). Held: the returned lock is ours until destroyed.
    /// Busy: another holder has it (another process, or another lock in this one).
    /// Failed: it could not be tried; *why says what went wrong.
    static std::unique_ptr<InstanceLock> Take(const std::filesystem::path& file, Result* result,
                                              std::string* why);
};

}  // namespace ds
