#pragma once

#include <QProxyStyle>

namespace Quillmox {

/// The application's style: the platform's own, except that the standard icons a window needs
/// when it is built are drawn here instead of read from image files.
///
/// Why: every QToolBar asks the style for its extension button's icon as it is constructed, and
/// the platform styles read that icon from a PNG file through QImageReader, whose detection of a
/// built-in format first loads every image-format plugin installed (and the codec libraries
/// behind them). A document without images should load none of them.
class ApplicationStyle : public QProxyStyle {
    Q_OBJECT
public:
    /// Wraps the application's default style.
    ApplicationStyle();

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
        const QWidget *widget = nullptr) const override;
};

} // namespace Quillmox
