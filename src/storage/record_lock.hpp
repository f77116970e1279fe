// Byte-range locks on the record files, shared with other copies of the
// program and with other programs. A lock someone else holds is waited for
// in the kernel, which wakes the wait the moment it is let go: no polling.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

#include "common/error.hpp"

namespace vestral {

// A copy of this program holds a record locked for one write of 48 bytes
// (microseconds; the flush comes after the lock), a backup or sync tool
// while it copies a file of 9,600 bytes (well under a second on a slow
// share), a script for the few seconds it takes. Thirty seconds is far past
// all of them, so a lock held that long is a stuck holder (a stopped
// process, a lock a network file system lost), and waiting on helps nobody.
inline constexpr std::chrono::milliseconds kLongestLockWait{30'000};

// The longest wait in force: kLongestLockWait unless set otherwise (a test
// of what comes after it sets milliseconds).
std::chrono::milliseconds longestLockWait();
void setLongestLockWait(std::chrono::milliseconds wait);

// How long to wait for a lock someone else holds, and what to do meanwhile.
struct LockPatience {
    std::chrono::milliseconds limit = longestLockWait();
    // Called about every 20 ms while the wait goes on, with the time waited
    // so far (a screen says what it waits for).
    std::function<void(std::chrono::milliseconds waited)> waiting;
};

// Error 70: the lock was still held when the patience ran out.
class RecordLocked : public RunTimeError {
public:
    using RunTimeError::RunTimeError;
};

// The bytes [offset, offset + length) of the open file locked for writing
// (F_WRLCK) or reading (F_RDLCK) for the object's lifetime. A file system
// without locks takes the reads and writes unlocked.
class RecordLock {
public:
    RecordLock(int fd, off_t offset, off_t length, short type, const LockPatience& patience, const std::string& place);
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;
    ~RecordLock() { release(); }
    // Lets go before the end of the scope (before a flush, say).
    void release();

private:
    bool set(short type) const;
    int fd_;
    off_t offset_, length_;
    bool locked_ = false;
};

}  // namespace vestral
