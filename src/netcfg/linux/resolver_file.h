#pragma once

#include "netcfg/privileged_network.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace kvt {

// The resolver file (/etc/resolv.conf) as the DNS setting of the machine's adapters, where no
// resolver service keeps one list per adapter:
//  - its own "nameserver" lines are the servers of the adapter that carries the default route
//    (the physical adapter) and of every adapter without servers of its own;
//  - servers set on another adapter (the tunnel's) form a block of their own at the top of the
//    file, asked first while that adapter exists:
//        # kvt-client begin ppp0
//        nameserver 8.8.8.8
//        # kvt-client end ppp0
// Every other line (search, options, comments) stays as it is. The file is replaced
// atomically: a new file beside it, written and synced, renamed over it (through a symbolic
// link to its target), so a crash never leaves it empty or half written.
class ResolverFile {
public:
    explicit ResolverFile(QString path);

    const QString& path() const { return path_; }

    // The servers the file gives `adapter`: its block, else the machine's lines. `error` is set
    // when the file exists but cannot be read; a missing file has no servers.
    QStringList servers(const QString& adapter, QString* error = nullptr) const;
    // The machine's own lines (`machineAdapter`) or the adapter's block become `servers`; an
    // empty list removes them.
    NetworkChange setServers(const QString& adapter, bool machineAdapter,
                             const QList<QHostAddress>& servers);
    // Removes the adapter's block; the file is not written when there is none.
    NetworkChange revert(const QString& adapter);
    // Removes the blocks of adapters not in `existing`.
    NetworkChange removeBlocksExcept(const QStringList& existing);

    // --- The text transformations, without the file ---
    struct Parsed {
        QStringList machineServers;
        QMap<QString, QStringList> adapterServers;
    };
    static Parsed parse(const QByteArray& text);
    static QByteArray withMachineServers(const QByteArray& text,
                                         const QList<QHostAddress>& servers);
    static QByteArray withAdapterServers(const QByteArray& text, const QString& adapter,
                                         const QList<QHostAddress>& servers);
    static QByteArray withoutBlocksExcept(const QByteArray& text, const QStringList& keep);

private:
    bool read(QByteArray* text, QString* error) const;
    NetworkChange write(const QByteArray& text) const;
    NetworkChange change(const std::function<QByteArray(const QByteArray&)>& edit);

    QString path_;
};

} // namespace kvt
