/*
 * Turns a clicked link into a LinkAction and maps anchor names to section ids. fragmentAnchor
 * extracts the anchor, resolveLinkTarget maps the link's path to a local file beside the document,
 * and standardizedFileURL makes two file URLs comparable, so a link back to the open document
 * scrolls instead of reopening it. anchorTarget then finds the section id an anchor name leads to.
 * All functions are free and keep no state.
 */
#include "LinkResolution.h"
#include "TextUnits.h"

#include <QDir>
#include <QFileInfo>

namespace Quillmox {

std::optional<QString> fragmentAnchor(const QUrl &url)
{
    if (!url.hasFragment())
        return std::nullopt;
    // Taken fully encoded so that percentDecoded decodes it exactly once; when decoding fails, the
    // encoded text is kept as the anchor.
    const QString fragment = url.fragment(QUrl::FullyEncoded);
    if (fragment.isEmpty())
        return std::nullopt;
    return percentDecoded(fragment).value_or(fragment);
}

QUrl standardizedFileURL(const QUrl &url)
{
    if (!url.isLocalFile())
        return url;
    // The path is made absolute first, then cleanPath removes "." and ".." segments and doubled
    // slashes: /d/./x/../a.md becomes /d/a.md.
    return QUrl::fromLocalFile(QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath()));
}

std::optional<QUrl> resolveLinkTarget(const QUrl &url, const QUrl &fileURL)
{
    const QString path = url.path(QUrl::FullyDecoded);
    if (path.isEmpty())
        return std::nullopt;
    // A file: URL keeps its decoded path unstandardised; rebuilding it from the path alone drops
    // any query and fragment.
    if (url.isLocalFile())
        return QUrl::fromLocalFile(path);
    if (!url.scheme().isEmpty() || fileURL.isEmpty() || !fileURL.isLocalFile())
        return std::nullopt;
    if (QDir::isAbsolutePath(path))
        return standardizedFileURL(QUrl::fromLocalFile(path));
    // The document's own folder: for /docs/guide.md and the link img/x.md, the result is
    // /docs/img/x.md.
    const QString folder = QFileInfo(fileURL.toLocalFile()).path();
    return standardizedFileURL(QUrl::fromLocalFile(folder + QLatin1Char('/') + path));
}

LinkAction linkAction(const QUrl &url, const QUrl &fileURL)
{
    LinkAction action;
    const std::optional<QString> anchor = fragmentAnchor(url);
    if (!anchor)
        return action;
    if (!url.scheme().isEmpty() && !url.isLocalFile())
        return action;
    const std::optional<QUrl> target = resolveLinkTarget(url, fileURL);
    // Both sides are standardised and compared as fully encoded strings, so /d/./a.md#x in a
    // document at /d/a.md scrolls rather than opening a second window.
    if (!target
        || (!fileURL.isEmpty()
            && standardizedFileURL(*target).toString(QUrl::FullyEncoded)
                == standardizedFileURL(fileURL).toString(QUrl::FullyEncoded))) {
        action.kind = LinkAction::Kind::ScrollToAnchor;
        action.anchor = *anchor;
        return action;
    }
    action.kind = LinkAction::Kind::OpenFile;
    action.target = *target;
    return action;
}

std::optional<QString> anchorTarget(const QString &name, const QVector<MarkdownSection> &sections)
{
    const QString wanted = percentDecoded(name).value_or(name);
    // An exact match is also a match ignoring case, so one test per id finds the first of either.
    for (const MarkdownSection &section : sections) {
        for (const QString &id : section.anchorIDs) {
            if (id == wanted || equalIgnoringCase(id, wanted))
                return id;
        }
    }
    return std::nullopt;
}

} // namespace Quillmox
