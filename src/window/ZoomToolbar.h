#pragma once

#include "ZoomActions.h"

#include <QObject>

class QAction;
class QLabel;
class QToolBar;

namespace Quillmox {

/// The zoom group of a document window's toolbar: Zoom Out, the factor as a percentage, Zoom In
/// and Actual Size, at the toolbar's trailing end. The buttons are the application's zoom actions
/// (ZoomActions), the ones the View menu shows; the percentage follows the factor whenever any
/// window or menu changes it. Owned by the toolbar it fills.
class ZoomToolbar : public QObject {
    Q_OBJECT

public:
    explicit ZoomToolbar(QToolBar *toolbar);

    QAction *zoomOutAction() const { return m_actions.zoomOutAction(); }
    QAction *zoomInAction() const { return m_actions.zoomInAction(); }
    QAction *actualSizeAction() const { return m_actions.actualSizeAction(); }
    QLabel *percentLabel() const { return m_percent; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void refreshIcons();

    const ZoomActions &m_actions;
    QToolBar *m_toolbar;
    QLabel *m_percent;
};

} // namespace Quillmox
