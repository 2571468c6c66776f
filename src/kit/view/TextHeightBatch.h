#pragma once

#include "EffectiveStyle.h"
#include "LayoutWorkers.h"
#include "MarkupParseResult.h"
#include "StructuredTextLayout.h"

#include <QFont>
#include <QPalette>
#include <QString>
#include <QVector>

#include <memory>
#include <optional>
#include <vector>

namespace Quillmox {

class MarkupParser;
class StructuredTextView;

/// Measures many Markdown texts at one width in one look, side by side on the layout workers
/// (LayoutWorkers) and the thread that made the batch: each height is the one a
/// StructuredTextView in that look answers from heightForWidth. The same text, look and width
/// give the same height on any thread and with any number of threads.
///
/// Off the GUI thread a text is laid out by a StructuredTextLayout of the thread's own, with
/// fonts of its own. A text that needs what only the GUI thread has is left to the caller
/// (canMeasureOffGuiThread()).
///
/// Workers start on the texts as soon as the batch is made (when the texts are long enough to be
/// worth it); the GUI thread lends a hand when it has time (workFor()) or must have every height
/// now (finish()). A batch that goes away early lets the jobs under way finish on their own.
class TextHeightBatch {
public:
    /// What a view lays its text out in.
    struct Look {
        EffectiveStyle style;
        QFont font;
        qreal dpi = 96;
        QPalette palette;
        /// The look of `view` as it is now.
        static Look of(const StructuredTextView &view);
    };

    struct Job {
        /// The text, parsed with the batch's parser unless `parsed` holds its parse already.
        QString markdown;
        std::optional<MarkupParseResult> parsed;
        /// The height; -1 when the text must be measured on the GUI thread.
        int height = -1;
        /// What earlier layouts of the text in this look learnt about its blocks that fit on one
        /// line (StructuredTextLayout::oneLineBlocks()); the measure adds what it learns.
        StructuredTextLayout::OneLineBlocks oneLineBlocks;
    };

    /// Starts measuring `jobs` at `width`, parsing with `parser` the texts that come unparsed,
    /// on at most `maximumThreads` threads in all, the calling one counted (-1: as many as are
    /// worth it). The parser is used from several threads at once: MarkdownParser may be, a
    /// caching parser may not. Call it from the GUI thread.
    TextHeightBatch(QVector<Job> jobs, const Look &look, int width,
        std::shared_ptr<const MarkupParser> parser, int maximumThreads = -1);
    ~TextHeightBatch();

    int size() const;
    /// Whether a job is measured; then job() holds its parse and its height (or -1).
    bool isDone(int index) const;
    const Job &job(int index) const;
    /// Whether workers measure the batch (else only workFor() and finish() do).
    bool hasWorkers() const;
    /// Measures on the calling thread too, for about `ms` milliseconds.
    void workFor(qint64 ms);
    /// Measures what is left on the calling thread and waits for the rest: then every job is
    /// done.
    void finish();

    /// Whether a text can be laid out off the GUI thread: not with images (their sizes come from
    /// the view's image store), math blocks (the typesetter's fonts and caches are the GUI
    /// thread's) or code blocks coloured while they are laid out (wrapping code: the colouring's
    /// syntax repository is the GUI thread's).
    static bool canMeasureOffGuiThread(const AttributedText &text, const EffectiveStyle &style);

    /// Measures every job now, on at most `maximumThreads` threads in all (-1: as many as are
    /// worth it), and returns when all are done.
    static void measure(QVector<Job> &jobs, const Look &look, int width,
        std::shared_ptr<const MarkupParser> parser, int maximumThreads = -1);

private:
    struct Shared;
    std::shared_ptr<Shared> d;
    std::unique_ptr<LayoutWorkers::Batch> m_batch;
};

} // namespace Quillmox
