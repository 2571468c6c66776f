#pragma once

#include "MarkdownSection.h"
#include "PercentDecoding.h"

#include <QString>
#include <QStringView>
#include <QUrl>
#include <QVector>

#include <optional>

namespace Quillmox {

/// What a click on a link in the document does, decided without any widget: scroll this window
/// to an anchor, open another local file with its default application, or leave the link to the
/// system's default handling.
struct LinkAction {
    enum class Kind { SystemAction, ScrollToAnchor, OpenFile };

    Kind kind = Kind::SystemAction;
    /// ScrollToAnchor: the anchor name from the link's fragment (decoded once).
    QString anchor;
    /// OpenFile: the file, without query or fragment.
    QUrl target;
};

/// The decision for a link in a document whose file is `fileURL` (empty when it has none):
/// - no fragment, or an empty one: SystemAction;
/// - a scheme other than file: SystemAction;
/// - a fragment that resolves to no file (a bare "#name", or a relative link in a document
///   without a file), or to the document's own file once both are standardised: ScrollToAnchor;
/// - a fragment on another file: OpenFile, the fragment dropped.
LinkAction linkAction(const QUrl &url, const QUrl &fileURL);

/// The link's fragment, percent-decoded when that succeeds and as written otherwise; no value
/// when the link has no fragment or an empty one.
std::optional<QString> fragmentAnchor(const QUrl &url);

/// The file a link points at: a file link's path alone; a relative path resolved against the
/// folder of `fileURL` and standardised. No value for an empty path, another scheme, or a
/// relative path when `fileURL` is empty.
std::optional<QUrl> resolveLinkTarget(const QUrl &url, const QUrl &fileURL);

/// The file URL with an absolute path whose "." and ".." segments are resolved (symbolic links
/// are left alone). Anything that is not a local file is returned unchanged.
QUrl standardizedFileURL(const QUrl &url);

/// The anchor id a name scrolls to: the name is percent-decoded once more (kept when that fails),
/// then the first id of the sections, in document order, that equals it ignoring case (full case
/// folding, canonically equivalent texts equal). No value when no id matches.
std::optional<QString> anchorTarget(const QString &name, const QVector<MarkdownSection> &sections);

} // namespace Quillmox
