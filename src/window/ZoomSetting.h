#pragma once

#include <QObject>

class QSettings;

namespace Quillmox {

/// The persisted zoom factor of the document's text, one setting for the whole application:
/// every window, its frontmatter card and the Zoom menu read it here and hear at once, through
/// zoomScaleChanged(), when any of them writes it. Stored in the user's settings (organisation
/// and application "Quillmox") under "contentZoomScale"; 1.0 when nothing is stored.
///
/// The value is a double used as read: it is never brought into range here (ZoomSteps decides
/// what a step does with it).
class ZoomSetting : public QObject {
    Q_OBJECT

public:
    /// The application's one instance, made on first use; it lives until the application ends.
    static ZoomSetting &shared();

    /// The settings key, as the system's settings have always named it.
    static QString key();

    explicit ZoomSetting(QObject *parent = nullptr);
    ~ZoomSetting() override;

    /// The stored factor, or 1.0 when none is stored or the stored text is no number.
    double zoomScale() const { return m_zoomScale; }
    /// Stores the factor at once and tells every holder. Storing the value already held does
    /// nothing.
    void setZoomScale(double zoomScale);

    /// The steps of the zoom commands (ZoomSteps): one step in, one step out, and back to 1.0.
    void zoomIn();
    void zoomOut();
    void resetZoom();

signals:
    void zoomScaleChanged(double zoomScale);

private:
    QSettings *m_settings;
    double m_zoomScale = 1.0;
};

} // namespace Quillmox
