/*
 * Measures the heights of many Markdown texts at one width, with the same layout steps a view
 * uses. The constructor moves the jobs into a Shared object and hands it to LayoutWorkers. Each
 * worker captures a shared_ptr to that object, so jobs still under way keep it alive after the
 * batch is gone. Each thread keeps one StructuredTextLayout in its ThreadLayout state and reuses
 * it for every job it takes. The accessors and workFor()/finish() forward to the LayoutWorkers
 * batch; job() should only be read once isDone() reports that index as done.
 */
#include "TextHeightBatch.h"
#include "MarkupParser.h"
#include "MathBlocks.h"
#include "StructuredTextLayout.h"
#include "StructuredTextView.h"

#include <cmath>

namespace Quillmox {

// What the jobs read and write, kept alive by the workers that run them.
struct TextHeightBatch::Shared {
    std::vector<Job> jobs;
    Look look;
    int width = 0;
    std::shared_ptr<const MarkupParser> parser;

    void measure(std::unique_ptr<StructuredTextLayout> &layout, Job &job) const
    {
        // Parses only when the caller did not supply a parse. A null parser counts as a failed
        // parse, so the job then measures as empty text.
        if (!job.parsed) {
            job.parsed = parser ? parser->parseMarkup(job.markdown)
                                : MarkupParseResult::failure(QString());
        }
        // A text that cannot be parsed shows as nothing (StructuredTextView::parse()).
        const AttributedText empty;
        const AttributedText &text = job.parsed->isValid() ? job.parsed->text() : empty;
        // Checked after parsing, so job() still holds a parse for a job measured at zero width.
        if (width <= 0) {
            job.height = 0;
            return;
        }
        // -1 tells the caller to measure this text on the GUI thread. The parse is kept, so it
        // need not be parsed again.
        if (!canMeasureOffGuiThread(text, look.style)) {
            job.height = -1;
            return;
        }
        // Built on the first job this thread measures; later jobs on the same thread reuse it and
        // only replace the text.
        if (!layout) {
            // The layout's fonts are its own: DocumentFonts derives each from the look's font by
            // setting its size, which gives the copy a font engine cache of this thread (QFont
            // objects are not to be shaped with on two threads at once).
            layout = std::make_unique<StructuredTextLayout>();
            layout->setStyle(look.style, look.font, look.dpi);
            layout->setPalette(look.palette);
        }
        layout->setText(text);
        // Feeds in what earlier layouts learnt about one-line blocks, then stores the updated set
        // back on the job.
        layout->setOneLineBlocks(job.oneLineBlocks);
        layout->layout(width);
        // Rounded up, so 120.3 becomes 121, the whole pixels a view must give.
        job.height = int(std::ceil(layout->height()));
        job.oneLineBlocks = layout->oneLineBlocks();
    }
};

TextHeightBatch::Look TextHeightBatch::Look::of(const StructuredTextView &view)
{
    // What the view hands its layout (see StructuredTextView::applyStyle()).
    return Look { view.environment().resolved(), view.font(), qreal(view.logicalDpiY()),
        view.palette() };
}

TextHeightBatch::TextHeightBatch(QVector<Job> jobs, const Look &look, int width,
    std::shared_ptr<const MarkupParser> parser, int maximumThreads)
    : d(std::make_shared<Shared>())
{
    qint64 characters = 0;
    d->jobs.reserve(std::size_t(jobs.size()));
    for (Job &job : jobs) {
        characters += job.markdown.size();
        d->jobs.push_back(std::move(job));
    }
    d->look = look;
    d->width = width;
    d->parser = std::move(parser);
    // The thread count is chosen from the total Markdown length across all jobs, so a few short
    // texts need not start workers.
    int threads = LayoutWorkers::threadsFor(characters);
    if (maximumThreads > 0)
        threads = std::min(threads, maximumThreads);
    struct ThreadLayout {
        std::unique_ptr<StructuredTextLayout> layout;
    };
    m_batch = LayoutWorkers::start<ThreadLayout>(
        int(d->jobs.size()), threads - 1, [shared = d](ThreadLayout &state, int index) {
            shared->measure(state.layout, shared->jobs[std::size_t(index)]);
        });
}

TextHeightBatch::~TextHeightBatch() = default;

int TextHeightBatch::size() const
{
    return int(d->jobs.size());
}

bool TextHeightBatch::isDone(int index) const
{
    return m_batch->isDone(index);
}

const TextHeightBatch::Job &TextHeightBatch::job(int index) const
{
    return d->jobs[std::size_t(index)];
}

bool TextHeightBatch::hasWorkers() const
{
    return m_batch->workers() > 0;
}

void TextHeightBatch::workFor(qint64 ms)
{
    m_batch->workFor(ms);
}

void TextHeightBatch::finish()
{
    m_batch->finish();
}

bool TextHeightBatch::canMeasureOffGuiThread(
    const AttributedText &text, const EffectiveStyle &style)
{
    if (!text.images().isEmpty())
        return false;
    for (const AttributedText::Block &block : text.blocks()) {
        if (MathBlocks::isMathBlock(block))
            return false;
        if (block.kind == AttributedText::Block::Kind::CodeBlock
            && style.overflowMode == OverflowMode::Wrap)
            return false;
    }
    return true;
}

void TextHeightBatch::measure(QVector<Job> &jobs, const Look &look, int width,
    std::shared_ptr<const MarkupParser> parser, int maximumThreads)
{
    // The batch takes the jobs by move; once it is finished, they are moved back into the emptied
    // vector in their original order.
    TextHeightBatch batch(std::move(jobs), look, width, std::move(parser), maximumThreads);
    batch.finish();
    jobs.clear();
    jobs.reserve(batch.size());
    for (Job &job : batch.d->jobs)
        jobs.append(std::move(job));
}

} // namespace Quillmox
