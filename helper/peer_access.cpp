#include "peer_access.h"

#include <QFile>
#include <QList>

#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kvt::helperd {

std::optional<PeerCredentials> PeerOf(int socketFd) {
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials)
        return std::nullopt;
    return PeerCredentials{credentials.pid, credentials.uid, credentials.gid};
}

QString RefusalFor(uid_t uid, const QString& group, QString* userName) {
    *userName = QString::number(uid);
    if (uid == 0) {
        *userName = QStringLiteral("root");
        return {};
    }
    QByteArray buffer(16384, '\0');
    struct passwd entry {};
    struct passwd* user = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), size_t(buffer.size()), &user) != 0 || !user)
        return QStringLiteral("the user %1 has no name on this system").arg(uid);
    *userName = QString::fromLocal8Bit(user->pw_name);
    const QString notAllowed = QStringLiteral("the user %1 may not dial: ").arg(*userName);
    const QString joinHint = notAllowed + QStringLiteral("only root and the members of the group "
                                                         "%1 may dial; add the user to it (sudo "
                                                         "adduser %2 %1) and log in again")
                                              .arg(group, *userName);

    QByteArray groupBuffer(16384, '\0');
    struct group groupEntry {};
    struct group* allowed = nullptr;
    if (::getgrnam_r(QFile::encodeName(group).constData(), &groupEntry, groupBuffer.data(),
                     size_t(groupBuffer.size()), &allowed) != 0 ||
        !allowed)
        return notAllowed +
               QStringLiteral("the group %1 does not exist, so only root may dial").arg(group);
    if (user->pw_gid == allowed->gr_gid)
        return {};
    int count = 64;
    QList<gid_t> groups(count);
    while (::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) {
        if (count <= groups.size()) // no growth asked for: give up rather than loop
            return joinHint;
        groups.resize(count);
    }
    groups.resize(count);
    return groups.contains(allowed->gr_gid) ? QString() : joinHint;
}

} // namespace kvt::helperd
