// The browser clean-up of a line change against the real cookie jar and disk cache of the
// client's page loader, in a temporary folder, fed by an HTTP server on loopback: cookies gone
// after ClearBrowserCookies, cached pages and images gone after ClearUrlCache, and a cache entry
// that cannot be deleted reported as a failure.

#include "common/page_loader.h"

#include "loopback_httplib_server.h"

#include <QDirIterator>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <string>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace kvt;

namespace {

class PageServer : public kvt::test::LoopbackHttplibServer {
public:
    PageServer() {
        routes().Get("/set", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "visitor=abc; Path=/");
            res.set_content("set", "text/plain");
        });
        routes().Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("cookie=" + req.get_header_value("Cookie"), "text/plain");
        });
        // A page (kept compressed) and an image (kept as it came): the cache stores them in
        // two ways.
        routes().Get("/news.htm", [this](const httplib::Request&, httplib::Response& res) {
            ++pageHits;
            res.set_header("Cache-Control", "max-age=600");
            res.set_content("<p>news</p>", "text/html; charset=utf-8");
        });
        routes().Get("/banner.png", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Cache-Control", "max-age=600");
            res.set_content(std::string(4096, '\x89'), "image/png");
        });
        start();
    }
    std::atomic<int> pageHits{0};
};

QString fetchText(PageLoader& loader, const QUrl& url) {
    QString text;
    bool succeeded = false;
    PageFetch* fetch = loader.fetch(url);
    QObject::connect(fetch, &PageFetch::finished, fetch, [&, fetch] {
        succeeded = fetch->succeeded();
        text = fetch->text();
    });
    QSignalSpy finished(fetch, &PageFetch::finished);
    // Generous for a loaded machine; the fetch has its own 30 s transfer timeout.
    if (!finished.wait(60000) || !succeeded)
        return QStringLiteral("<failed>");
    return text;
}

// The files of the cache's entries under `folder`.
QStringList cacheEntries(const QString& folder) {
    QStringList entries;
    QDirIterator it(folder, {QStringLiteral("*.d")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << it.next();
    return entries;
}

// Sets or clears the immutable attribute, which keeps even root from deleting the file.
bool setImmutable(const QString& path, bool immutable) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

} // namespace

class TestBrowserCleanUp : public QObject {
    Q_OBJECT

    QTemporaryDir cacheFolder;
    PageLoader& loader = PageLoader::shared();

private Q_SLOTS:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(cacheFolder.isValid());
    }
    void init() { loader.setCacheDirectory(cacheFolder.path()); }
    void cleanup() { loader.network()->clearConnectionCache(); }

    void cookiesAreGoneAfterClearBrowserCookies() {
        PageServer server;
        QCOMPARE(fetchText(loader, server.url("/set")), QStringLiteral("set"));
        QCOMPARE(fetchText(loader, server.url("/echo")), QStringLiteral("cookie=visitor=abc"));
        QVERIFY(ClearBrowserCookies());
        QCOMPARE(fetchText(loader, server.url("/echo")), QStringLiteral("cookie="));
        loader.network()->clearConnectionCache();
    }

    void cachedPagesAreGoneAfterClearUrlCache() {
        PageServer server;
        const QUrl page = server.url("/news.htm");
        QCOMPARE(fetchText(loader, page), QStringLiteral("<p>news</p>"));
        QVERIFY(fetchText(loader, server.url("/banner.png")) != u"<failed>");
        QVERIFY(cacheEntries(cacheFolder.path()).size() >= 2);
        // Kept: the page comes from the cache without asking the server.
        QCOMPARE(fetchText(loader, page), QStringLiteral("<p>news</p>"));
        QCOMPARE(server.pageHits.load(), 1);

        QVERIFY(ClearUrlCache());
        QCOMPARE(cacheEntries(cacheFolder.path()), QStringList());
        QVERIFY(!loader.cache()->metaData(page).isValid());
        QCOMPARE(fetchText(loader, page), QStringLiteral("<p>news</p>"));
        QCOMPARE(server.pageHits.load(), 2);
        loader.network()->clearConnectionCache();
    }

    void emptyCache() {
        QVERIFY(ClearUrlCache());
        QVERIFY(ClearUrlCache());
        // A cache folder that does not exist (yet) holds nothing either.
        loader.setCacheDirectory(cacheFolder.filePath(QStringLiteral("never-made")));
        QVERIFY(QDir(cacheFolder.filePath(QStringLiteral("never-made"))).removeRecursively());
        QVERIFY(ClearUrlCache());
    }

    void entryThatCannotBeDeletedIsAFailure() {
        PageServer server;
        QVERIFY(fetchText(loader, server.url("/banner.png")) != u"<failed>");
        const QStringList entries = cacheEntries(cacheFolder.path());
        QCOMPARE(entries.size(), 1);
        const QString entry = entries.first();
        const QString folder = QFileInfo(entry).absolutePath();

        // Root deletes any file its permissions name: an immutable file it cannot delete.
        const bool root = ::geteuid() == 0;
        if (root) {
            if (!setImmutable(entry, true))
                QSKIP("this file system cannot make a file immutable (chattr +i)");
        } else {
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        }
        const bool cleared = ClearUrlCache();
        const bool kept = QFile::exists(entry);
        if (root)
            QVERIFY(setImmutable(entry, false));
        else
            QVERIFY(QFile::setPermissions(folder,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QVERIFY(!cleared);
        QVERIFY(kept);

        // Once it can be deleted, the next clean-up succeeds.
        QVERIFY(ClearUrlCache());
        QCOMPARE(cacheEntries(cacheFolder.path()), QStringList());
        loader.network()->clearConnectionCache();
    }
};

QTEST_GUILESS_MAIN(TestBrowserCleanUp)
#include "tst_browser_clean_up.moc"
