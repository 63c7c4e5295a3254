#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkDiskCache;
class QNetworkReply;

namespace kvt {

class PageFetch;

// Fetches the service's web pages (the login banner, the notice board, the main window's top
// banner and news pane) and the images they show. Every pane goes through one network manager
// with one cookie jar and one disk cache, as the panes of a browser share its session: a page
// sees the cookies another page set, and a single clean-up clears them for all panes.
//
// Each request goes out once (SendOnce): when a server closes the connection without
// answering, the fetch fails instead of asking again. A page or image still fresh in the disk
// cache (by its Cache-Control max-age or Expires) is taken from there without asking; any
// other is fetched whole and kept in the cache unless the answer forbids storing it.
class PageLoader : public QObject {
    Q_OBJECT
public:
    // A page or image larger than this is refused; the panes show small pages only.
    static constexpr qint64 MaxBodyBytes = 8 * 1024 * 1024;
    // Page-style fetches give up after this long without progress.
    static constexpr int TransferTimeoutMs = 30000;
    // Redirects followed before a fetch gives up.
    static constexpr int MaxRedirects = 20;

    // An empty cacheDirectory selects defaultCacheDirectory().
    explicit PageLoader(const QString& cacheDirectory = {}, QObject* parent = nullptr);
    ~PageLoader() override;

    // The loader every pane uses; made on first use and owned by the application object.
    static PageLoader& shared();

    // <the application's cache location>/pages
    static QString defaultCacheDirectory();
    QString cacheDirectory() const;
    void setCacheDirectory(const QString& directory);

    // Starts an asynchronous GET; the fetch reports once through its finished() signal and
    // deletes itself after that signal has been delivered.
    PageFetch* fetch(const QUrl& url);

    // Forgets every cookie the pages were given. The jar lives in memory only (no cookie file
    // is written), so this cannot fail; it returns true.
    bool clearPageCookies();
    // Empties the disk cache of pages and images. False when an entry could not be deleted or
    // a folder of the cache could not be read, so that a page may still be served from it.
    bool clearPageCache();

    QNetworkAccessManager* network() const { return network_; }
    QNetworkDiskCache* cache() const { return cache_; }

    // Text of a page body: the charset named by the Content-Type, else the one the page's own
    // byte order mark or <meta> names, else UTF-8.
    static QString decodePage(const QByteArray& body, const QByteArray& contentType);

private:
    friend class PageFetch;

    QNetworkAccessManager* network_;
    QNetworkDiskCache* cache_;
};

// One fetch started by PageLoader::fetch().
class PageFetch : public QObject {
    Q_OBJECT
public:
    QUrl url() const { return url_; }
    // The address that answered, after redirections.
    QUrl finalUrl() const { return finalUrl_; }
    // True when the server (or the disk cache) gave a success status and the whole body.
    bool succeeded() const { return succeeded_; }
    // True when the body came from the disk cache without asking the server.
    bool fromCache() const { return fromCache_; }
    QByteArray body() const { return body_; }
    QByteArray contentType() const { return contentType_; }
    // The body decoded as a page (PageLoader::decodePage).
    QString text() const;

    // Stops the fetch; finished() is not emitted afterwards.
    void abort();

signals:
    void finished();

private:
    friend class PageLoader;
    PageFetch(PageLoader* loader, const QUrl& url);
    // Asks the server for `url`, once.
    void request(const QUrl& url);
    void answered();
    // Takes a fresh copy of `url` from the disk cache; false when there is none.
    bool takeFromCache(const QUrl& url);
    // Keeps the answer in the disk cache under finalUrl_, unless it forbids storing.
    void keepInCache(const QNetworkReply& reply) const;
    void finish(bool succeeded);

    PageLoader* loader_;
    QNetworkReply* reply_ = nullptr;
    QUrl url_;
    QUrl finalUrl_;
    QByteArray body_;
    QByteArray contentType_;
    int redirects_ = 0;
    bool succeeded_ = false;
    bool fromCache_ = false;
    bool done_ = false;
};

// The browser clean-up that a line change can ask for. The client's page panes are its
// browser: these empty the shared loader's cookie jar and disk cache, and never touch the
// user's own web browsers. Each returns false when it failed, and the change then ends.
bool ClearBrowserCookies();
bool ClearUrlCache();

// "http://" + host + "/kvtclient/" + page: the service's pages live beside each other on the
// banner, notice and backend hosts.
QUrl ServicePageUrl(const QString& host, const QString& page);

} // namespace kvt
