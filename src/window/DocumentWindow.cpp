#include "DocumentWindow.h"
#include "ContentView.h"
#include "ZoomToolbar.h"

#include <QAction>
#include <QEvent>
#include <QToolBar>

namespace Quillmox {

DocumentWindow::DocumentWindow(
    const MarkdownDocument &document, const QUrl &fileURL, QWidget *parent)
    : QMainWindow(parent), m_contentView(new ContentView(document, fileURL)),
      m_toolBar(new QToolBar(tr("Toolbar")))
{
    setCentralWidget(m_contentView);
    m_contentView->setMinimumSize(640, 460);

    m_toolBar->setObjectName(QStringLiteral("documentToolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->toggleViewAction()->setEnabled(false);
    m_toolBar->toggleViewAction()->setVisible(false);
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    m_zoomToolbar = new ZoomToolbar(m_contentView, m_toolBar);
    applyToolBarBackground();

    setWindowTitle(m_contentView->windowTitleText());
    connect(m_contentView, &QWidget::windowTitleChanged, this, &QWidget::setWindowTitle);
    resize(900, 700);
}

void DocumentWindow::setDocument(const MarkdownDocument &document)
{
    m_contentView->setDocument(document);
}

QMenu *DocumentWindow::createPopupMenu()
{
    // The toolbar stays: no menu that could hide it.
    return nullptr;
}

void DocumentWindow::applyToolBarBackground()
{
    // The document's background runs on under the toolbar.
    QPalette toolBarPalette = palette();
    toolBarPalette.setColor(QPalette::Window, toolBarPalette.color(QPalette::Base));
    m_toolBar->setPalette(toolBarPalette);
    m_toolBar->setAutoFillBackground(true);
}

void DocumentWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyToolBarBackground();
}

} // namespace Quillmox
