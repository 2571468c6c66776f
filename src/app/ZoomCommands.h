#pragma once

#include <QObject>

class QAction;
class QMenu;

namespace Quillmox {

/// The zoom items of the View menu: a divider, "Zoom In" (Ctrl++ and Ctrl+=), "Zoom Out" (Ctrl+-)
/// and "Actual Size" (Ctrl+0). They act on the persisted zoom factor (ZoomSetting), not on a
/// window, so they work with no document window open and change every open window at once. Steps
/// and enable rules are the toolbar's (ZoomSteps); the items follow every change of the factor,
/// wherever it comes from. Disabled items ignore their shortcuts.
class ZoomCommands : public QObject {
    Q_OBJECT

public:
    /// Reads and writes the application's one zoom setting (ZoomSetting::shared()).
    explicit ZoomCommands(QObject *parent = nullptr);
    ~ZoomCommands() override;

    QAction *zoomInAction() const { return m_zoomIn; }
    QAction *zoomOutAction() const { return m_zoomOut; }
    QAction *actualSizeAction() const { return m_actualSize; }
    /// The three items, for a window that has no menu of its own to carry their shortcuts.
    QList<QAction *> actions() const;

    /// Appends the divider and the three items to the menu.
    void addTo(QMenu *menu) const;

    /// The zoom factor as stored.
    double zoomScale() const;

public slots:
    /// One step in: the factor + 0.1, at most 1.6, rounded to hundredths.
    void zoomIn();
    /// One step out: the factor − 0.1, at least 0.75, rounded to hundredths.
    void zoomOut();
    /// The factor 1.0.
    void resetZoom();

private:
    void refresh();

    QAction *m_zoomIn;
    QAction *m_zoomOut;
    QAction *m_actualSize;
};

} // namespace Quillmox
