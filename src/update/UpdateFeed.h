#pragma once

#include "UpdateFeedItem.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QVector>

namespace Quillmox {

/// A parsed update feed: the releases of an RSS 2.0 document, or why it could not be read.
/// Items without a valid `<version>` are left out; a feed whose items all lack one is
/// malformed, while a channel without items is a valid feed with no releases.
class UpdateFeed {
    Q_DECLARE_TR_FUNCTIONS(Quillmox::UpdateFeed)

public:
    /// Parses the bytes of an RSS 2.0 document. Bytes that are not well-formed XML, or XML that
    /// is not an RSS channel, give an invalid feed with a message; it never throws or crashes.
    static UpdateFeed parse(const QByteArray &xml);

    bool isValid() const { return m_errorString.isEmpty(); }

    /// Why the feed is invalid, for the user; empty when it is valid.
    QString errorString() const { return m_errorString; }

    /// The releases with a valid version, in feed order.
    const QVector<UpdateFeedItem> &items() const { return m_items; }

    /// The release with the greatest version (the first of equals), or null when there is none.
    const UpdateFeedItem *newestItem() const;

private:
    QVector<UpdateFeedItem> m_items;
    QString m_errorString;
};

} // namespace Quillmox
