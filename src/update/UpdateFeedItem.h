#pragma once

#include "UpdateVersion.h"

#include <QString>
#include <QUrl>

namespace Quillmox {

/// One release of the update feed: an RSS 2.0 `<item>` with its `<title>`, `<link>` (the
/// release page), `<description>` (the release notes, plain text or HTML) and `<version>`.
struct UpdateFeedItem {
    QString title;
    QUrl link;
    QString description;
    UpdateVersion version;
};

} // namespace Quillmox
