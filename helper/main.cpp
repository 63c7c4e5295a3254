// kvt-helperd: the root service through which a client that runs as a normal user dials and
// changes the machine's routes and DNS servers. It alone starts and ends pppd, pptp and xl2tpd
// and keeps their entries, in a folder only root can read; it takes typed values from its
// clients, never a path, a program name or an option.

#include "common/linux/termination_signals.h"
#include "helper_service.h"
#include "helper_settings.h"
#include "leftover_dials.h"
#include "netcfg/privileged_network.h"
#include "vpn/linux/private_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kvt;
using namespace kvt::helperd;

namespace {

int fail(const QString& why) {
    std::fprintf(stderr, "kvt-helperd: %s\n", qPrintable(why));
    return 1;
}

// One helper per state folder: a second one would end the first one's dials as leftovers.
bool lockStateDir(const QString& dir) {
    const int fd = ::open(QFile::encodeName(dir + QStringLiteral("/helperd.lock")).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0; // held until the process ends
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kvt-helperd"));
    QString error;
    const std::optional<HelperSettings> settings =
        HelperSettings::fromCommandLine(QCoreApplication::arguments(), &error);
    if (!settings)
        return fail(error);
    if (::geteuid() != 0)
        return fail(QStringLiteral("must run as root (it starts pppd)"));
    ::umask(022);

    const QString peersDir = settings->stateDir + QStringLiteral("/peers");
    const QString runDir = settings->stateDir + QStringLiteral("/run");
    if (!QDir().mkpath(settings->stateDir))
        return fail(QStringLiteral("cannot create %1").arg(settings->stateDir));
    if (!lockStateDir(settings->stateDir))
        return fail(QStringLiteral("another kvt-helperd serves %1").arg(settings->stateDir));
    if (!MakePrivateDir(peersDir, &error) || !MakePrivateDir(runDir, &error))
        return fail(error);

    // What a killed helper left: its dial programs, their entries and run folders.
    const QByteArray marker = QFile::encodeName(settings->stateDir);
    if (const int left = EndMarkedProcesses(marker, 3000))
        qInfo("ended %d dial processes a previous kvt-helperd left", left);
    EmptyFolder(peersDir);
    EmptyFolder(runDir);
    // ... and what its clients' dials and requests changed in the network: every route with
    // the program's route protocol number, the DNS servers set on adapters that are gone.
    if (const NetworkChange left = privilegedNetwork().removeLeftovers(); !left.ok())
        qWarning("removing the routes and DNS servers a previous run left: %s",
                 qPrintable(left.text));
    qputenv(DialMarker, marker);

    // The programs are found as the in-process dial layer finds them (PATH, /usr/sbin, /sbin,
    // or KVT_PPPD, KVT_PPTP and KVT_XL2TPD in the service's own environment).
    PppdConfig dialConfig = PppdConfig::fromEnvironment();
    dialConfig.peersDir = peersDir;
    dialConfig.runDir = runDir;
    // Each dial routes the machine's traffic through its tunnel (the server's host route, then
    // 0.0.0.0/1 and 128.0.0.0/1) and removes those routes when it ends.
    dialConfig.tunnelRoutes = true;

    HelperService service(*settings, dialConfig);
    service.takeOverLeftTrafficBlock();
    if (!service.listen(&error))
        return fail(error);
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &app, [&service](int signal) {
        qInfo("signal %d: ending every dial", signal);
        service.shutdown();
        QCoreApplication::quit();
    });
    qInfo("kvt-helperd serves root and the group %s", qPrintable(settings->group));
    return QCoreApplication::exec();
}
