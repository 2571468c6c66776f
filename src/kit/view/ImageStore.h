#pragma once

#include "AttributedText.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSizeF>

#include <memory>
#include <vector>

class QNetworkReply;
class QPainter;
class QSvgRenderer;

namespace Quillmox {

/// The images of one rendered text: loads each source, keeps the decoded picture and paints it.
/// Local files (file URLs) are read when the event loop next runs; http(s) sources load in the
/// background through one QNetworkAccessManager shared by all views, with "Accept: image/*", a
/// disk cache that is preferred whenever it holds the response, and a 30 second transfer timeout.
/// SVG is drawn through QtSvg at the size it is shown at.
///
/// Untrusted input: a raster image is decoded only when its header states its size and that size
/// is within MaximumDimension and MaximumPixels (a decompression bomb is refused before
/// decoding), and no source larger than MaximumBytes is read. Every other scheme, a missing file
/// or a failed request leaves the image failed, and the view shows its alt text.
class ImageStore : public QObject {
    Q_OBJECT

public:
    enum class State { Loading, Loaded, Failed };

    static constexpr int MaximumDimension = 16384;
    static constexpr qint64 MaximumPixels = 40'000'000;
    static constexpr qint64 MaximumBytes = 64 * 1024 * 1024;
    static constexpr int TransferTimeout = 30'000;

    explicit ImageStore(QObject *parent = nullptr);
    ~ImageStore() override;

    /// Forgets the previous images (pending requests are cancelled) and starts loading these.
    void setImages(const QVector<AttributedText::Image> &images);

    State state(int index) const;
    /// Whether any image is still loading.
    bool isLoading() const;
    /// The natural size in points of a loaded image; an invalid size otherwise.
    QSizeF naturalSize(int index) const;
    /// The size an image will have: its natural size once loaded; before, for a local file, the
    /// size its header states (read when the images are set, so that the first layout already
    /// makes room for it); an invalid size when not known.
    QSizeF expectedSize(int index) const;
    /// Paints a loaded image scaled into `rect`; does nothing for an image that is not loaded.
    void paint(QPainter &painter, const QRectF &rect, int index) const;

    /// Decodes image bytes under the limits above: an image, or a null image when refused.
    /// Exposed for tests.
    static QImage decodeRaster(const QByteArray &bytes, QString *error = nullptr);

signals:
    /// An image has finished loading, successfully or not.
    void imageChanged(int index);

private:
    struct Entry;

    void startLoading(int index);
    void loadLocal(int index);
    void finishReply(int index, QNetworkReply *reply);
    void stopReply(int index, QNetworkReply *reply, const QString &why);
    void accept(int index, const QByteArray &bytes);
    void fail(int index, const QString &why);

    std::vector<std::unique_ptr<Entry>> m_entries;
    quint64 m_generation = 0;
};

} // namespace Quillmox
