#pragma once

#include <QList>
#include <QObject>

class QAction;

namespace Quillmox {

class ZoomSetting;

/// The application's one set of zoom commands: "Zoom In" (Ctrl++ and Ctrl+=), "Zoom Out" (Ctrl+-)
/// and "Actual Size" (Ctrl+0). The View menu and every window's toolbar show these same actions.
/// They step the persisted factor (ZoomSetting), not a window, so they work with no document
/// window open and change every open window at once; their enabled states follow every change of
/// the factor, wherever it comes from (ZoomSteps). Disabled actions ignore their shortcuts.
class ZoomActions : public QObject {
    Q_OBJECT

public:
    /// The actions on the application's one zoom setting, made on first use; they live until the
    /// application ends.
    static ZoomActions &shared();

    explicit ZoomActions(ZoomSetting &setting, QObject *parent = nullptr);
    ~ZoomActions() override;

    QAction *zoomInAction() const { return m_zoomIn; }
    QAction *zoomOutAction() const { return m_zoomOut; }
    QAction *actualSizeAction() const { return m_actualSize; }
    /// The three actions in menu order, for a menu or for a window that has no menu of its own to
    /// carry their shortcuts.
    QList<QAction *> actions() const { return { m_zoomIn, m_zoomOut, m_actualSize }; }

private:
    void refresh();

    ZoomSetting &m_setting;
    QAction *m_zoomIn;
    QAction *m_zoomOut;
    QAction *m_actualSize;
};

} // namespace Quillmox
