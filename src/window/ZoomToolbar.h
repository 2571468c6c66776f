#pragma once

#include <QObject>

class QAction;
class QLabel;
class QToolBar;

namespace Quillmox {

class ContentView;

/// The zoom group of a document window's toolbar: Zoom Out, the factor as a percentage, Zoom In
/// and Actual Size, at the toolbar's trailing end. The buttons step the shared zoom factor of
/// the window's ContentView; their enabled states and the percentage follow the factor whenever
/// any window or menu changes it. Owned by the toolbar it fills.
class ZoomToolbar : public QObject {
    Q_OBJECT

public:
    ZoomToolbar(ContentView *view, QToolBar *toolbar);

    QAction *zoomOutAction() const { return m_zoomOut; }
    QAction *zoomInAction() const { return m_zoomIn; }
    QAction *actualSizeAction() const { return m_actualSize; }
    QLabel *percentLabel() const { return m_percent; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void refreshIcons();

    ContentView *m_view;
    QToolBar *m_toolbar;
    QAction *m_zoomOut;
    QAction *m_zoomIn;
    QAction *m_actualSize;
    QLabel *m_percent;
};

} // namespace Quillmox
