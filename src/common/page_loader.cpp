#include "common/page_loader.h"

#include "common/charset.h"
#include "common/deployment.h"
#include "common/send_once.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkCacheMetaData>
#include <QNetworkCookieJar>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStandardPaths>
#include <QStringDecoder>

#include <memory>

namespace kvt {

namespace {

// The ending of the disk cache's entry files (pages, images and entries still being written).
constexpr QLatin1String CacheEntrySuffix(".d");

bool readableFolder(const QString& path) {
    const QFileInfo info(path);
    return info.isDir() && info.isReadable() && info.isExecutable();
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QByteArray headerOf(const QNetworkCacheMetaData::RawHeaderList& headers, const QByteArray& name) {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// How long an answer may be used from the cache without asking again, from its Cache-Control
// (max-age; no-cache and no-store allow no use without asking) or its Expires date. An invalid
// date when it names none.
QDateTime freshUntil(const QByteArray& cacheControl, const QByteArray& expires,
                     const QDateTime& now) {
    for (const QByteArray& part : cacheControl.split(',')) {
        const QByteArray directive = part.trimmed().toLower();
        if (directive == "no-cache" || directive == "no-store")
            return {};
        if (directive.startsWith("max-age=")) {
            bool ok = false;
            const qint64 seconds = directive.mid(8).toLongLong(&ok);
            return ok && seconds > 0 ? now.addSecs(seconds) : QDateTime();
        }
    }
    // An HTTP date: "Sun, 06 Nov 1994 08:49:37 GMT".
    QDateTime date = QLocale::c().toDateTime(QString::fromLatin1(expires.trimmed()),
                                             QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!date.isValid())
        return {};
    date.setTimeSpec(Qt::UTC);
    return date;
}

bool forbidsStoring(const QByteArray& cacheControl) {
    for (const QByteArray& part : cacheControl.split(','))
        if (part.trimmed().toLower() == "no-store")
            return true;
    return false;
}

} // namespace

PageLoader::PageLoader(const QString& cacheDirectory, QObject* parent)
    : QObject(parent), network_(new QNetworkAccessManager(this)),
      cache_(new QNetworkDiskCache(this)) {
    cache_->setCacheDirectory(cacheDirectory.isEmpty() ? defaultCacheDirectory() : cacheDirectory);
    // The manager takes the cache over; it stays reachable through cache_ for the clean-up.
    network_->setCache(cache_);
    network_->setCookieJar(new QNetworkCookieJar(network_));
    network_->setTransferTimeout(TransferTimeoutMs);
}

PageLoader::~PageLoader() = default;

PageLoader& PageLoader::shared() {
    static QPointer<PageLoader> instance;
    if (!instance)
        instance = new PageLoader({}, QCoreApplication::instance());
    return *instance;
}

QString PageLoader::defaultCacheDirectory() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (base.isEmpty())
        base = QDir::tempPath() + QStringLiteral("/kvt-client-cache");
    return base + QStringLiteral("/pages");
}

QString PageLoader::cacheDirectory() const {
    return cache_->cacheDirectory();
}

void PageLoader::setCacheDirectory(const QString& directory) {
    cache_->setCacheDirectory(directory.isEmpty() ? defaultCacheDirectory() : directory);
}

PageFetch* PageLoader::fetch(const QUrl& url) {
    return new PageFetch(this, url);
}

bool PageLoader::clearPageCookies() {
    // The manager deletes the jar it owned when it is given a new one; replies still running
    // ask the manager for its jar when they need it, so they use the new, empty one.
    network_->setCookieJar(new QNetworkCookieJar(network_));
    return true;
}

bool PageLoader::clearPageCache() {
    cache_->clear();
    // The cache's own clear() skips what it cannot read or delete without a word: look again,
    // so that a page left on disk (and served from there later) is reported.
    const QString directory = cache_->cacheDirectory();
    if (!QFileInfo::exists(directory))
        return true;
    bool emptied = readableFolder(directory);
    QDirIterator it(
        directory, QDir::AllDirs | QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo entry = it.nextFileInfo();
        if (entry.isDir()) {
            if (!readableFolder(entry.filePath()))
                emptied = false;
        } else if (entry.fileName().endsWith(CacheEntrySuffix) &&
                   !QFile::remove(entry.filePath())) {
            emptied = false;
        }
    }
    return emptied;
}

QString PageLoader::decodePage(const QByteArray& body, const QByteArray& contentType) {
    const QByteArray charset = CharsetOfContentType(contentType);
    if (!charset.isEmpty()) {
        QStringDecoder decoder(charset.constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    QStringDecoder decoder = QStringDecoder::decoderForHtml(body);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(body);
}

PageFetch::PageFetch(PageLoader* loader, const QUrl& url)
    : QObject(loader), loader_(loader), url_(url), finalUrl_(url) {
    // Reported from the event loop, as an answer from the network is: the caller connects to
    // finished() after fetch() returned.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (done_)
                return;
            if (takeFromCache(url_))
                finish(true);
            else
                request(url_);
        },
        Qt::QueuedConnection);
}

QString PageFetch::text() const {
    return PageLoader::decodePage(body_, contentType_);
}

void PageFetch::abort() {
    if (done_)
        return;
    done_ = true;
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
    deleteLater();
}

void PageFetch::request(const QUrl& url) {
    finalUrl_ = url;
    reply_ = SendOnce(*loader_->network_, QNetworkRequest(url), "GET");
    reply_->setParent(this);
    connect(reply_, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        if (received > PageLoader::MaxBodyBytes)
            reply_->abort(); // finishes with an error, so the fetch fails
    });
    connect(reply_, &QNetworkReply::finished, this, &PageFetch::answered);
}

void PageFetch::answered() {
    if (done_)
        return;
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(
        reply_, [](QNetworkReply* r) { r->deleteLater(); });
    reply_ = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();

    if (isRedirect(status)) {
        // Followed here, each hop sent once. Only to web addresses, never from an encrypted
        // page to a plain one.
        const QByteArray location = reply->rawHeader("Location");
        const QUrl next = finalUrl_.resolved(QUrl::fromEncoded(location));
        const bool web =
            next.scheme() == QLatin1String("http") || next.scheme() == QLatin1String("https");
        const bool downgrade =
            finalUrl_.scheme() == QLatin1String("https") && next.scheme() != QLatin1String("https");
        if (location.isEmpty() || !next.isValid() || !web || downgrade ||
            redirects_ >= PageLoader::MaxRedirects) {
            finish(false);
            return;
        }
        ++redirects_;
        finalUrl_ = next;
        if (takeFromCache(next))
            finish(true);
        else
            request(next);
        return;
    }

    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299) {
        finish(false);
        return;
    }
    body_ = reply->readAll();
    contentType_ = reply->rawHeader("Content-Type");
    if (body_.size() > PageLoader::MaxBodyBytes) {
        body_.clear();
        finish(false);
        return;
    }
    keepInCache(*reply);
    finish(true);
}

void PageFetch::keepInCache(const QNetworkReply& reply) const {
    QNetworkCacheMetaData meta;
    meta.setUrl(finalUrl_);
    meta.setRawHeaders(reply.rawHeaderPairs());
    meta.setLastModified(reply.header(QNetworkRequest::LastModifiedHeader).toDateTime());
    meta.setExpirationDate(freshUntil(reply.rawHeader("Cache-Control"), reply.rawHeader("Expires"),
                                      QDateTime::currentDateTimeUtc()));
    meta.setSaveToDisk(!forbidsStoring(reply.rawHeader("Cache-Control")));
    meta.setAttributes({{QNetworkRequest::HttpStatusCodeAttribute,
                         reply.attribute(QNetworkRequest::HttpStatusCodeAttribute)},
                        {QNetworkRequest::HttpReasonPhraseAttribute,
                         reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute)}});
    if (meta.saveToDisk()) {
        if (QIODevice* entry = loader_->cache_->prepare(meta)) {
            entry->write(body_);
            loader_->cache_->insert(entry);
        }
    }
}

bool PageFetch::takeFromCache(const QUrl& url) {
    QNetworkDiskCache* cache = loader_->cache_;
    const QNetworkCacheMetaData meta = cache->metaData(url);
    const QDateTime until = meta.expirationDate();
    if (!meta.isValid() || !until.isValid() || until <= QDateTime::currentDateTimeUtc() ||
        meta.attributes().value(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        return false;
    const std::unique_ptr<QIODevice> data(cache->data(url));
    if (!data || data->size() > PageLoader::MaxBodyBytes)
        return false;
    body_ = data->readAll();
    contentType_ = headerOf(meta.rawHeaders(), "Content-Type");
    finalUrl_ = url;
    fromCache_ = true;
    return true;
}

void PageFetch::finish(bool succeeded) {
    if (done_)
        return;
    done_ = true;
    succeeded_ = succeeded;
    if (!succeeded) {
        body_.clear();
        contentType_.clear();
    }
    emit finished();
    deleteLater();
}

bool ClearBrowserCookies() {
    return PageLoader::shared().clearPageCookies();
}

bool ClearUrlCache() {
    return PageLoader::shared().clearPageCache();
}

QUrl ServicePageUrl(const QString& host, const QString& page) {
    return QUrl(
        QStringLiteral("http://") + host +
        QString::fromLatin1(deployment::PagePath.data(), qsizetype(deployment::PagePath.size())) +
        page);
}

} // namespace kvt
