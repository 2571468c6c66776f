#pragma once

#include <QString>
#include <QStringView>
#include <QVector>

namespace Quillmox {

/// A text made from a stretch of another, shared text without a copy of its own: the characters
/// [start, end) of a source, where a few stretches may be left out or written as one LF. The
/// document model hands out the body, the sections and the chunks of a document as slices of the
/// document's text, so a document holds its characters once however it is cut; only a consumer
/// that needs a QString makes one (toString()), for as long as it needs it.
///
/// A plain value: copies share the source, which never changes (QString is copied on write).
class TextSlice {
public:
    /// A stretch [start, end) of the source that the slice does not show as it is: left out, or,
    /// with `lineFeed`, shown as one LF (a line break of another kind).
    struct Edit {
        int start = 0;
        int end = 0;
        bool lineFeed = false;

        friend bool operator==(const Edit &a, const Edit &b)
        {
            return a.start == b.start && a.end == b.end && a.lineFeed == b.lineFeed;
        }
    };

    /// The empty text.
    TextSlice() = default;
    /// The whole text as it is, shared.
    TextSlice(const QString &text); // NOLINT: a text is a slice of itself
    /// The characters [start, end) of the source with the edits made; the edits lie inside the
    /// stretch, in order, without overlapping.
    TextSlice(const QString &source, int start, int end, QVector<Edit> edits = {});
    /// The characters [start, end) of the source with every line break that is not a lone LF (CR
    /// LF, CR, VT, FF, NEL, LINE SEPARATOR, PARAGRAPH SEPARATOR) written as one LF.
    static TextSlice withLfBreaks(const QString &source, int start, int end);

    /// The number of characters (UTF-16 code units).
    int size() const;
    bool isEmpty() const { return size() == 0; }
    /// The characters as a QString: the source itself (shared) when the slice is all of it as it
    /// is, a copy of the characters otherwise.
    QString toString() const;

    /// Whether the characters are one stretch of the source as it is.
    bool isContiguous() const { return m_edits.isEmpty(); }
    /// The characters as a view into the source, valid while the slice lives; only for a
    /// contiguous slice (the empty view otherwise).
    QStringView contiguousView() const;
    /// The characters [position, position + length) (clipped to the slice) as a slice of the
    /// same source.
    TextSlice mid(int position, int length) const;

    const QString &source() const { return m_source; }
    int sourceStart() const { return m_start; }
    int sourceEnd() const { return m_end; }
    const QVector<Edit> &edits() const { return m_edits; }

    friend bool operator==(const TextSlice &a, const TextSlice &b);
    friend bool operator!=(const TextSlice &a, const TextSlice &b) { return !(a == b); }
    friend bool operator==(const TextSlice &a, QStringView b);
    friend bool operator!=(const TextSlice &a, QStringView b) { return !(a == b); }
    friend bool operator==(const TextSlice &a, const QString &b) { return a == QStringView(b); }
    friend bool operator!=(const TextSlice &a, const QString &b) { return !(a == b); }

private:
    /// Where the character at `position` (or, for an end, the end of the one before it) is in
    /// the source. A left-out stretch there is skipped by a start and kept out of an end.
    int sourcePosition(int position, bool forStart) const;

    QString m_source;
    int m_start = 0;
    int m_end = 0;
    QVector<Edit> m_edits;
};

} // namespace Quillmox
