// The terminal's keys while FAX waits on a call or a server: read one by
// one without echo, so that a key can stop the wait.
#pragma once

#include <termios.h>

#include <string>

namespace vestral::fax {

// The terminal's keyboard, read key by key without echo while a wait is on.
class KeyWatch {
public:
    KeyWatch();
    ~KeyWatch();
    KeyWatch(const KeyWatch&) = delete;
    KeyWatch& operator=(const KeyWatch&) = delete;

    bool available() const { return fd_ >= 0; }
    enum class Event { Key, Readable, Timeout };
    // Blocks until a key (swallowed), `otherFd` readable (when >= 0) or the
    // timeout (-1: none).
    Event wait(int timeoutMs, int otherFd = -1);
    // The first byte of the last key read by wait().
    char lastKey() const { return lastKey_; }
    // All the bytes of that read: a cursor key's whole sequence.
    const std::string& lastKeys() const { return lastKeys_; }

private:
    int fd_ = -1;
    char lastKey_ = 0;
    std::string lastKeys_;
    termios saved_{};
    bool changed_ = false;
    bool kept_ = false;
};

}  // namespace vestral::fax
