#include "core/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ds {

namespace {

// flock() locks an open file description: two locks conflict even inside one process, and a
// forked or exec'd child does not inherit ours (O_CLOEXEC; a fork shares it until it exits).
class PosixFileLock final : public InstanceLock {
  public:
    explicit PosixFileLock(int fd) : fd_(fd) {}
    ~PosixFileLock() override { ::close(fd_); }
    PosixFileLock(const PosixFileLock&) = delete;
    PosixFileLock& operator=(const PosixFileLock&) = delete;

  private:
    int fd_;
};

}  // namespace

std::unique_ptr<InstanceLock> InstanceLock::Take(const std::filesystem::path& file, Result* result,
                                                 std::string* why) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0 && errno == EACCES) fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        *result = Result::Failed;
        *why = std::strerror(errno);
        return nullptr;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        *result = err == EWOULDBLOCK ? Result::Busy : Result::Failed;
        *why = std::strerror(err);
        return nullptr;
    }
    *result = Result::Held;
    return std::make_unique<PosixFileLock>(fd);
}

}  // namespace ds
