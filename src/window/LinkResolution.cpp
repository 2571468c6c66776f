/*
 * Turns link URLs into what the window does with them: percent-decoding, taking the fragment as an
 * anchor, resolving a path against the document's own file, and matching an anchor name to the
 * sections' ids. linkAction() joins the pieces: a link with a fragment that names no other file
 * scrolls to that anchor, while a link to another local file opens it. Anchor names are compared
 * after ICU normalization, ignoring case.
 */
#include "LinkResolution.h"
#include "MarkdownDocument.h"

#include <QDir>
#include <QFileInfo>

#include <unicode/stringoptions.h>
#include <unicode/unorm2.h>

namespace Quillmox {

static int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

std::optional<QString> percentDecoded(QStringView text)
{
    // Text without escapes is returned as it is.
    if (!text.contains(QLatin1Char('%')))
        return text.toString();
    QByteArray bytes;
    bytes.reserve(int(text.size()));
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] != QLatin1Char('%')) {
            // Characters outside the escapes are taken as they are, whole code points at a time.
            qsizetype next = i + 1;
            // Runs of unescaped characters are converted together, so surrogate pairs stay whole.
            while (next < text.size() && text[next] != QLatin1Char('%'))
                ++next;
            bytes += text.mid(i, next - i).toUtf8();
            i = next;
            continue;
        }
        // An escape needs two characters after the '%': "%4" at the end fails.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // Each escape is one byte: "%2F" is 2 * 16 + 15 = 47.
        bytes += char(high * 16 + low);
        i += 3;
    }
    // Escapes that form invalid UTF-8 make the whole decoding fail.
    if (!isValidUtf8(bytes))
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

std::optional<QString> fragmentAnchor(const QUrl &url)
{
    if (!url.hasFragment())
        return std::nullopt;
    const QString fragment = url.fragment(QUrl::FullyEncoded);
    if (fragment.isEmpty())
        return std::nullopt;
    // A fragment that fails to decode is used in its encoded form.
    return percentDecoded(fragment).value_or(fragment);
}

QUrl standardizedFileURL(const QUrl &url)
{
    if (!url.isLocalFile())
        return url;
    // Made absolute and cleaned, so "a/./b/../c" and "a/c" compare equal.
    return QUrl::fromLocalFile(QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath()));
}

std::optional<QUrl> resolveLinkTarget(const QUrl &url, const QUrl &fileURL)
{
    const QString path = url.path(QUrl::FullyDecoded);
    // An empty path (a link with only a fragment) has no file target.
    if (path.isEmpty())
        return std::nullopt;
    if (url.isLocalFile())
        return QUrl::fromLocalFile(path);
    // Other schemes, and a document without a local file to resolve against, give no target.
    if (!url.scheme().isEmpty() || fileURL.isEmpty() || !fileURL.isLocalFile())
        return std::nullopt;
    if (QDir::isAbsolutePath(path))
        return standardizedFileURL(QUrl::fromLocalFile(path));
    const QString folder = QFileInfo(fileURL.toLocalFile()).path();
    // Relative to the document's folder: a document at /d/x.md and a link "y.md" give /d/y.md.
    return standardizedFileURL(QUrl::fromLocalFile(folder + QLatin1Char('/') + path));
}

LinkAction linkAction(const QUrl &url, const QUrl &fileURL)
{
    LinkAction action;
    const std::optional<QString> anchor = fragmentAnchor(url);
    if (!anchor)
        return action;
    // Links with any other scheme than file get the default-constructed action.
    if (!url.scheme().isEmpty() && !url.isLocalFile())
        return action;
    const std::optional<QUrl> target = resolveLinkTarget(url, fileURL);
    // A link with no file target, or whose target is the document itself once both are
    // standardized, scrolls within the document.
    if (!target
        || (!fileURL.isEmpty()
            && standardizedFileURL(*target).toString(QUrl::FullyEncoded)
                == standardizedFileURL(fileURL).toString(QUrl::FullyEncoded))) {
        action.kind = LinkAction::Kind::ScrollToAnchor;
        action.anchor = *anchor;
        return action;
    }
    // An anchor in another file opens that file; the anchor itself is not kept.
    action.kind = LinkAction::Kind::OpenFile;
    action.target = *target;
    return action;
}

static bool equalIgnoringCase(const QString &a, const QString &b)
{
    UErrorCode status = U_ZERO_ERROR;
    const int order = unorm_compare(reinterpret_cast<const UChar *>(a.utf16()), a.size(),
        reinterpret_cast<const UChar *>(b.utf16()), b.size(),
        U_COMPARE_IGNORE_CASE | U_FOLD_CASE_DEFAULT, &status);
    // If ICU fails, Qt's case-insensitive comparison decides.
    if (U_FAILURE(status))
        return a.compare(b, Qt::CaseInsensitive) == 0;
    return order == 0;
}

std::optional<QString> anchorTarget(const QString &name, const QVector<MarkdownSection> &sections)
{
    // Names are decoded as fragments are, keeping the raw name if decoding fails.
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
