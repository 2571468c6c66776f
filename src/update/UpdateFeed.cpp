/*
 * Parses an RSS 2.0 update feed into release items with QXmlStreamReader and picks the newest of
 * them. parse() walks rss, then each channel, then each item, skipping any other element.
 * readItem() fills title, link, description and version from an item's children. Items without a
 * valid version are dropped. An error string is set for a root other than rss, malformed XML, a
 * missing channel, or items none of which has a valid version. A channel with no items gives an
 * empty feed and no error.
 */
#include "UpdateFeed.h"

#include <QXmlStreamReader>

namespace Quillmox {

namespace {

// Feeds put mark-up inside <description> unescaped now and then; keeping the text of child
// elements reads those notes instead of failing on them.
QString elementText(QXmlStreamReader &reader)
{
    return reader.readElementText(QXmlStreamReader::IncludeChildElements);
}

UpdateFeedItem readItem(QXmlStreamReader &reader)
{
    UpdateFeedItem item;
    // Names are matched as qualified names, so a prefixed element such as x:version is skipped
    // like any unknown child.
    while (reader.readNextStartElement()) {
        const QStringRef name = reader.qualifiedName();
        if (name == QLatin1String("title"))
            item.title = elementText(reader).trimmed();
        else if (name == QLatin1String("link"))
            item.link = QUrl(elementText(reader).trimmed(), QUrl::StrictMode);
        else if (name == QLatin1String("description"))
            item.description = elementText(reader).trimmed();
        else if (name == QLatin1String("version"))
            item.version = UpdateVersion::fromString(elementText(reader));
        else
            reader.skipCurrentElement();
    }
    return item;
}

} // namespace

UpdateFeed UpdateFeed::parse(const QByteArray &xml)
{
    UpdateFeed feed;
    QXmlStreamReader reader(xml);
    bool sawChannel = false;
    int itemCount = 0;

    if (reader.readNextStartElement()) {
        // A wrong root returns at once with this message, without reading the rest of the
        // document.
        if (reader.qualifiedName() != QLatin1String("rss")) {
            feed.m_errorString = tr("The update feed is not an RSS document.");
            return feed;
        }
        // Every channel under the root is read, so items from several channels end up in one list.
        while (reader.readNextStartElement()) {
            if (reader.qualifiedName() != QLatin1String("channel")) {
                reader.skipCurrentElement();
                continue;
            }
            sawChannel = true;
            while (reader.readNextStartElement()) {
                if (reader.qualifiedName() != QLatin1String("item")) {
                    reader.skipCurrentElement();
                    continue;
                }
                ++itemCount;
                UpdateFeedItem item = readItem(reader);
                // An item whose version is missing or cannot be parsed is counted but not kept.
                if (item.version.isValid())
                    feed.m_items.append(item);
            }
        }
    }
    // Read to the end so that garbage after the root element is reported too.
    while (!reader.atEnd() && !reader.hasError())
        reader.readNext();

    // An XML error overrides any items read before it: the list is emptied so a half-read feed is
    // never used.
    if (reader.hasError()) {
        feed.m_items.clear();
        // The reader's messages are sentences of their own; ours ends with the position.
        QString reason = reader.errorString().trimmed();
        if (reason.endsWith(QLatin1Char('.')))
            reason.chop(1);
        feed.m_errorString = tr("The update feed is not well-formed XML: %1 (line %2, column %3).")
                                 .arg(reason)
                                 .arg(reader.lineNumber())
                                 .arg(reader.columnNumber());
    } else if (!sawChannel) {
        feed.m_errorString = tr("The update feed has no RSS channel.");
    } else if (itemCount > 0 && feed.m_items.isEmpty()) {
        feed.m_errorString = tr("No release in the update feed has a valid version number.");
    }
    return feed;
}

const UpdateFeedItem *UpdateFeed::newestItem() const
{
    const UpdateFeedItem *newest = nullptr;
    for (const UpdateFeedItem &item : m_items) {
        // Strictly greater, so among equal versions the earliest in the feed wins, and an empty
        // feed gives null. The pointer refers into m_items and holds only while the feed is
        // unchanged.
        if (!newest || item.version > newest->version)
            newest = &item;
    }
    return newest;
}

} // namespace Quillmox
