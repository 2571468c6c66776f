#include "ImageStore.h"
#include "KitLogging.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPointer>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTimer>

namespace Quillmox {

struct ImageStore::Entry {
    QUrl source;
    State state = State::Loading;
    QImage image;
    std::unique_ptr<QSvgRenderer> svg;
    QSizeF size;
    QSizeF headerSize; // a local file's stated size, before it loads
    QPointer<QNetworkReply> reply;
    // The last scaled copy, so repaints do not resample a large image each time.
    mutable QImage scaled;
};

namespace {

QNetworkAccessManager *networkManager()
{
    // One manager for every view: connections and the disk cache are shared, and views that are
    // made anew at every find step reuse what earlier views fetched.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
        manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        const QString location = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        if (!location.isEmpty()) {
            auto *cache = new QNetworkDiskCache(manager);
            cache->setCacheDirectory(location + QStringLiteral("/images"));
            manager->setCache(cache);
        }
    }
    return manager;
}

// Stops a request nobody waits for any more. Deleting the reply stops it quietly; abort() would
// report an error of its own, and when the network thread's error (refused, host not found) is
// already on its way, the reply is handed a second one, which Qt answers with a warning. Nor can
// Qt take a request back while its host name is being looked up without a warning: a request
// that has no response yet goes as soon as its response begins, or when it ends.
void cancel(QNetworkReply *reply, const QObject *receiver)
{
    if (!reply)
        return;
    reply->disconnect(receiver);
    if (reply->isFinished()
        || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid()) {
        reply->deleteLater();
        return;
    }
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, &QObject::deleteLater);
    QObject::connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
}

bool looksLikeSvg(const QByteArray &bytes, const QUrl &source)
{
    const QString path = source.path().toLower();
    if (path.endsWith(QLatin1String(".svg")) || path.endsWith(QLatin1String(".svgz")))
        return true;
    const QByteArray head = bytes.left(512).trimmed();
    return head.startsWith("<svg") || (head.startsWith("<?xml") && head.contains("<svg"));
}

} // namespace

ImageStore::ImageStore(QObject *parent) : QObject(parent) { }

ImageStore::~ImageStore()
{
    for (const auto &entry : m_entries)
        cancel(entry->reply, this);
}

void ImageStore::setImages(const QVector<AttributedText::Image> &images)
{
    for (const auto &entry : m_entries)
        cancel(entry->reply, this);
    m_entries.clear();
    ++m_generation;
    for (const AttributedText::Image &image : images) {
        auto entry = std::make_unique<Entry>();
        entry->source = image.source;
        m_entries.push_back(std::move(entry));
    }
    for (int i = 0; i < int(m_entries.size()); ++i)
        startLoading(i);
}

void ImageStore::startLoading(int index)
{
    Entry &entry = *m_entries[std::size_t(index)];
    const QString scheme = entry.source.scheme().toLower();
    if (entry.source.isLocalFile()) {
        // The header's size now (it costs a few bytes of reading), so the first layout makes
        // room for the picture; a size beyond the decoding limits is no size.
        QImageReader reader(entry.source.toLocalFile());
        const QSize stated = reader.size();
        if (stated.isValid() && !stated.isEmpty() && stated.width() <= MaximumDimension
            && stated.height() <= MaximumDimension
            && qint64(stated.width()) * stated.height() <= MaximumPixels)
            entry.headerSize = QSizeF(stated);
        // Off the parse: the first paint shows the text at once and the pictures a moment later.
        const quint64 generation = m_generation;
        QTimer::singleShot(0, this, [this, index, generation] {
            if (generation == m_generation)
                loadLocal(index);
        });
        return;
    }
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        // Relative sources without a base, data: and every other scheme: nothing to load from.
        entry.state = State::Failed;
        return;
    }
    QNetworkRequest request(entry.source);
    request.setRawHeader("Accept", "image/*");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setTransferTimeout(TransferTimeout);
    QNetworkReply *reply = networkManager()->get(request);
    entry.reply = reply;
    // Too large is known from the stated length, or else once the bytes held pass the limit
    // (progress signals come at most every 100 ms: not a bound on what arrives between them).
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, index, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > MaximumBytes)
            stopReply(index, reply, QStringLiteral("stated length is too large"));
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, index, reply] {
        if (reply->bytesAvailable() > MaximumBytes)
            stopReply(index, reply, QStringLiteral("too many bytes"));
    });
    connect(
        reply, &QNetworkReply::finished, this, [this, index, reply] { finishReply(index, reply); });
}

void ImageStore::stopReply(int index, QNetworkReply *reply, const QString &why)
{
    if (index >= int(m_entries.size()) || m_entries[std::size_t(index)]->reply != reply)
        return;
    m_entries[std::size_t(index)]->reply.clear();
    cancel(reply, this);
    fail(index, why);
}

void ImageStore::loadLocal(int index)
{
    Entry &entry = *m_entries[std::size_t(index)];
    QFile file(entry.source.toLocalFile());
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly)) {
        fail(index, QStringLiteral("cannot read %1").arg(file.fileName()));
        return;
    }
    if (file.size() > MaximumBytes) {
        fail(index, QStringLiteral("%1 is too large").arg(file.fileName()));
        return;
    }
    accept(index, file.readAll());
}

void ImageStore::finishReply(int index, QNetworkReply *reply)
{
    reply->deleteLater();
    if (index >= int(m_entries.size()) || m_entries[std::size_t(index)]->reply != reply)
        return;
    m_entries[std::size_t(index)]->reply.clear();
    if (reply->error() != QNetworkReply::NoError) {
        fail(index, reply->errorString());
        return;
    }
    accept(index, reply->read(MaximumBytes + 1));
}

QImage ImageStore::decodeRaster(const QByteArray &bytes, QString *error)
{
    const auto refuse = [error](const QString &why) {
        if (error)
            *error = why;
        return QImage();
    };
    if (bytes.size() > MaximumBytes)
        return refuse(QStringLiteral("too many bytes"));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // The header's size, before a single pixel is decoded: an image that will not say how large
    // it is, or says it is absurdly large, is never decoded.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return refuse(QStringLiteral("no stated size"));
    if (size.width() > MaximumDimension || size.height() > MaximumDimension
        || qint64(size.width()) * size.height() > MaximumPixels)
        return refuse(QStringLiteral("stated size %1 x %2 is too large")
                          .arg(size.width())
                          .arg(size.height()));
    QImage image = reader.read();
    if (image.isNull())
        return refuse(reader.errorString());
    return image;
}

void ImageStore::accept(int index, const QByteArray &bytes)
{
    Entry &entry = *m_entries[std::size_t(index)];
    if (looksLikeSvg(bytes, entry.source)) {
        auto svg = std::make_unique<QSvgRenderer>();
        if (bytes.size() <= MaximumBytes && svg->load(bytes) && svg->isValid()) {
            QSizeF size = svg->defaultSize();
            if (size.isEmpty())
                size = svg->viewBoxF().size();
            if (!size.isEmpty()) {
                entry.svg = std::move(svg);
                entry.size = size;
                entry.state = State::Loaded;
                emit imageChanged(index);
                return;
            }
        }
    }
    QString why;
    QImage image = decodeRaster(bytes, &why);
    if (image.isNull()) {
        fail(index, why);
        return;
    }
    entry.size = QSizeF(image.size()) / image.devicePixelRatio();
    entry.image = std::move(image);
    entry.state = State::Loaded;
    emit imageChanged(index);
}

void ImageStore::fail(int index, const QString &why)
{
    qCDebug(lcKitView, "image %s not shown: %s",
        qUtf8Printable(m_entries[std::size_t(index)]->source.toDisplayString()),
        qUtf8Printable(why));
    m_entries[std::size_t(index)]->state = State::Failed;
    emit imageChanged(index);
}

ImageStore::State ImageStore::state(int index) const
{
    if (index < 0 || index >= int(m_entries.size()))
        return State::Failed;
    return m_entries[std::size_t(index)]->state;
}

bool ImageStore::isLoading() const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
        [](const auto &entry) { return entry->state == State::Loading; });
}

QSizeF ImageStore::naturalSize(int index) const
{
    if (state(index) != State::Loaded)
        return {};
    return m_entries[std::size_t(index)]->size;
}

QSizeF ImageStore::expectedSize(int index) const
{
    if (index < 0 || index >= int(m_entries.size()))
        return {};
    const Entry &entry = *m_entries[std::size_t(index)];
    if (entry.state == State::Loaded)
        return entry.size;
    if (entry.state == State::Loading)
        return entry.headerSize;
    return {};
}

void ImageStore::paint(QPainter &painter, const QRectF &rect, int index) const
{
    if (state(index) != State::Loaded || rect.isEmpty())
        return;
    const Entry &entry = *m_entries[std::size_t(index)];
    if (entry.svg) {
        entry.svg->render(&painter, rect);
        return;
    }
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const QSize target = (rect.size() * ratio).toSize();
    if (target.isEmpty())
        return;
    if (entry.scaled.size() != target) {
        entry.scaled = entry.image.size() == target
            ? entry.image
            : entry.image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    painter.drawImage(rect, entry.scaled);
}

} // namespace Quillmox
