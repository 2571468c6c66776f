#pragma once

#include "ReadingColumn.h"

#include <QFont>
#include <QPointer>
#include <QString>

#include <memory>

class QWidget;

namespace Quillmox {

class DocumentContent;
class StructuredTextView;
struct LayoutMetrics;
struct MarkdownSection;

/// The heights of a document's sections that have no view of their own, in the look the reading
/// column gives its views: one at a time on a hidden view (chunk by chunk while find has a
/// query), or many side by side on the layout threads. What the layouts learn about blocks that
/// fit on one line is kept for the next width (a resize), for about a document of a few
/// megabytes. Reads the window's one parse cache; GUI thread only.
class SectionHeights {
public:
    explicit SectionHeights(const DocumentContent &content);
    ~SectionHeights();

    /// The height of `section` at `width`; with `searching`, chunk by chunk as find shows it
    /// (marks never change a height).
    qreal measure(const MarkdownSection &section, const LayoutMetrics &metrics, int width,
        QWidget *parent, double zoom, bool searching);
    /// Starts measuring `sections` side by side on the layout threads.
    std::unique_ptr<ReadingColumn::PendingHeights> startMeasuring(
        const QVector<MarkdownSection> &sections, const LayoutMetrics &metrics, int width,
        QWidget *parent, double zoom);
    /// A rough height from the count of wrapped lines, for a section not measured yet.
    static qreal estimated(const MarkdownSection &section, qreal width, qreal em);
    /// Forgets what was learnt of texts the document no longer has.
    void documentDidChange();

    struct OneLineStore; // what layouts learnt of each text's one-line blocks

private:
    StructuredTextView *measuringView(const LayoutMetrics &metrics, QWidget *parent, double zoom);

    const DocumentContent &m_content;
    QPointer<StructuredTextView> m_view;
    qreal m_viewTableWidth = -1;
    double m_viewZoom = -1;
    QFont m_codeFont;
    double m_codeFontZoom = -1;
    std::shared_ptr<OneLineStore> m_oneLine;
    QString m_oneLineLook;
};

} // namespace Quillmox
