#pragma once

#include <QString>

#include <optional>

#include <sys/types.h>

namespace kvt::helperd {

// Who is at the other end of a Unix socket, as the kernel saw it when the peer connected.
struct PeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};
std::optional<PeerCredentials> PeerOf(int socketFd);

// Whether a user may use the helper: root, or a member of `group` (its primary group or one of
// the supplementary groups the system's group database gives it). `userName` gets the name
// (or the number when the user has no name). Empty when allowed, else why not.
QString RefusalFor(uid_t uid, const QString& group, QString* userName);

} // namespace kvt::helperd
