#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

namespace Quillmox::Test {

/// Stands in for the desktop's browser: install it with QDesktopServices::setUrlHandler(scheme,
/// &recorder, "open") and it writes down each address handed to it instead of opening it.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

} // namespace Quillmox::Test
