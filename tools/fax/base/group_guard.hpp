// A child's process group must not outlive FAX: a kill -9 of FAX would
// otherwise leave a fax call going on under init, its end unrecorded. A
// small process of its own session holds one end of a pipe from FAX; when
// the pipe closes without FAX's word that the child has ended, it ends
// the group (TERM, then KILL after `graceMs`).
#pragma once

#include <sys/types.h>

namespace vestral::fax {

class GroupGuard {
public:
    GroupGuard() = default;
    ~GroupGuard();
    GroupGuard(const GroupGuard&) = delete;
    GroupGuard& operator=(const GroupGuard&) = delete;

    // The guard, started before the child: the child's start is then
    // followed by one write, with no fork between in which FAX could end.
    bool prepare(int graceMs = 10000);
    // Guards the group `group` (prepared first when it was not); false when
    // no guard could be started (the child then runs as before, unguarded).
    bool watch(pid_t group);
    // The group has ended (or is being waited for): the guard leaves.
    void release();

private:
    pid_t guard_ = -1;
    int fd_ = -1;
    bool watching_ = false;
};

}  // namespace vestral::fax
