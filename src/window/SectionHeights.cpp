#include "SectionHeights.h"
#include "ChunkedSectionView.h"
#include "DocumentContent.h"
#include "HighlightedCodeBlock.h"
#include "LayoutMetrics.h"
#include "SectionStyle.h"
#include "StructuredTextView.h"
#include "TextHeightBatch.h"

#include <QHash>
#include <QSet>

#include <cmath>

namespace Quillmox {

/// Kept for about a document of a few megabytes: beyond that, what a resize saves is not worth a
/// byte per byte of the document.
struct SectionHeights::OneLineStore {
    static constexpr qsizetype blockBudget = 1 << 18;
    QHash<quint64, StructuredTextLayout::OneLineBlocks> sections; // by oneLineKey()
    qsizetype blocks = 0;

    void insert(quint64 key, const StructuredTextLayout::OneLineBlocks &learnt)
    {
        auto found = sections.find(key);
        if (found != sections.end()) {
            blocks += learnt.size() - found->size();
            *found = learnt;
        } else if (blocks + learnt.size() <= blockBudget) {
            blocks += learnt.size();
            sections.insert(key, learnt);
        }
    }

    void keepOnly(const QSet<quint64> &keys)
    {
        for (auto it = sections.begin(); it != sections.end();) {
            if (keys.contains(it.key())) {
                ++it;
            } else {
                blocks -= it->size();
                it = sections.erase(it);
            }
        }
    }
};

namespace {

/// What the one-line blocks learnt of a section's text are kept under: a hash of the text rather
/// than the text, so a long document is not held twice over. Two texts sharing a key would only
/// cost a guess that the layout corrects when it draws the text.
quint64 oneLineKey(const QString &markdown)
{
    return (quint64(qHash(markdown, 0)) << 32) | quint64(qHash(markdown, 0x9e3779b9u));
}

// Section heights measured by a TextHeightBatch; each parse it made goes into the window's parse
// cache when its height is taken, as the measuring view's own parse would have.
class BatchedSectionHeights : public ReadingColumn::PendingHeights {
public:
    BatchedSectionHeights(std::unique_ptr<TextHeightBatch> batch,
        std::shared_ptr<CachedMarkdownParser> parses,
        std::shared_ptr<SectionHeights::OneLineStore> oneLine, QVector<quint64> oneLineKeys,
        QVector<bool> parsedBefore)
        : m_batch(std::move(batch)), m_parses(std::move(parses)), m_oneLine(std::move(oneLine)),
          m_oneLineKeys(std::move(oneLineKeys)), m_parsedBefore(std::move(parsedBefore)),
          m_taken(m_parsedBefore.size(), false)
    {
    }

    std::optional<qreal> height(int index) override
    {
        if (!m_batch->isDone(index))
            return std::nullopt;
        const TextHeightBatch::Job &job = m_batch->job(index);
        if (!m_taken[index]) {
            m_taken[index] = true;
            if (!m_parsedBefore[index] && job.parsed)
                m_parses->insert(job.markdown, *job.parsed);
            if (!job.oneLineBlocks.isEmpty())
                m_oneLine->insert(m_oneLineKeys[index], job.oneLineBlocks);
        }
        return qreal(job.height);
    }
    bool isMeasuredElsewhere() const override { return m_batch->hasWorkers(); }
    void workFor(qint64 ms) override { m_batch->workFor(ms); }
    void finish() override { m_batch->finish(); }

private:
    std::unique_ptr<TextHeightBatch> m_batch;
    std::shared_ptr<CachedMarkdownParser> m_parses;
    std::shared_ptr<SectionHeights::OneLineStore> m_oneLine;
    QVector<quint64> m_oneLineKeys; // by job
    QVector<bool> m_parsedBefore;
    QVector<bool> m_taken;
};

} // namespace

SectionHeights::SectionHeights(const DocumentContent &content) : m_content(content) { }

SectionHeights::~SectionHeights()
{
    delete m_view;
}

StructuredTextView *SectionHeights::measuringView(
    const LayoutMetrics &metrics, QWidget *parent, double zoom)
{
    if (!m_view || m_view->parentWidget() != parent) {
        delete m_view;
        m_view = new StructuredTextView(QString(), m_content.parses(), parent);
        m_view->hide();
        m_view->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_view->setFocusPolicy(Qt::NoFocus);
        m_viewTableWidth = -1;
    }
    if (metrics.tableRelativeWidth != m_viewTableWidth || zoom != m_viewZoom) {
        m_view->setEnvironment(sectionEnvironment(metrics, zoom));
        m_viewTableWidth = metrics.tableRelativeWidth;
        m_viewZoom = zoom;
    }
    return m_view;
}

qreal SectionHeights::measure(const MarkdownSection &section, const LayoutMetrics &metrics,
    int width, QWidget *parent, double zoom, bool searching)
{
    StructuredTextView *view = measuringView(metrics, parent, zoom);
    view->setParser(m_content.parses());
    if (!searching) {
        view->setMathNumbering(m_content.mathNumberingOf(section.id));
        view->setMarkdown(section.markdown.toString());
        view->ensureParsed();
        return view->heightForWidth(width);
    }
    // Chunk by chunk, without marks: marks never change a height.
    if (zoom != m_codeFontZoom) {
        m_codeFont = HighlightedCodeBlock::codeFontFor(
            parent->font(), sectionEnvironment(metrics, zoom), parent->logicalDpiY());
        m_codeFontZoom = zoom;
    }
    QVector<int> heights;
    const QVector<MarkdownChunk> chunks = m_content.chunksOfSection(section.id);
    heights.reserve(chunks.size());
    for (const MarkdownChunk &chunk : chunks) {
        if (chunk.isCodeBlock()) {
            heights.append(HighlightedCodeBlock::heightFor(chunk.content.toString(), m_codeFont));
        } else {
            view->setMarkdown(chunk.markdown.toString());
            view->ensureParsed();
            heights.append(view->heightForWidth(width));
        }
    }
    return ChunkedSectionView::stackedHeight(heights);
}

std::unique_ptr<ReadingColumn::PendingHeights> SectionHeights::startMeasuring(
    const QVector<MarkdownSection> &sections, const LayoutMetrics &metrics, int width,
    QWidget *parent, double zoom)
{
    // In the measuring view's look, from the parses the window has; the others are made on the
    // way by the cache's own parser, which (unlike the cache) works on any thread. What earlier
    // measures learnt of each text's one-line blocks holds for this look only.
    const TextHeightBatch::Look look
        = TextHeightBatch::Look::of(*measuringView(metrics, parent, zoom));
    const QString lookKey = look.font.key() + QLatin1Char('|') + QString::number(look.dpi)
        + QLatin1Char('|') + QString::number(look.style.fontScale);
    if (!m_oneLine || lookKey != m_oneLineLook) {
        m_oneLine = std::make_shared<OneLineStore>();
        m_oneLineLook = lookKey;
    }
    const std::shared_ptr<CachedMarkdownParser> &parses = m_content.parses();
    QVector<TextHeightBatch::Job> jobs(sections.size());
    QVector<quint64> keys(sections.size());
    QVector<bool> parsedBefore(sections.size());
    for (int i = 0; i < sections.size(); ++i) {
        jobs[i].markdown = sections[i].markdown.toString();
        jobs[i].parsed = parses->cached(jobs[i].markdown);
        keys[i] = oneLineKey(jobs[i].markdown);
        jobs[i].oneLineBlocks = m_oneLine->sections.value(keys[i]);
        parsedBefore[i] = jobs[i].parsed.has_value();
    }
    auto batch = std::make_unique<TextHeightBatch>(std::move(jobs), look, width,
        std::shared_ptr<const MarkupParser>(parses, &parses->parser()));
    return std::make_unique<BatchedSectionHeights>(
        std::move(batch), parses, m_oneLine, std::move(keys), std::move(parsedBefore));
}

void SectionHeights::documentDidChange()
{
    if (!m_oneLine)
        return;
    QSet<quint64> keys;
    for (const MarkdownSection &section : m_content.documentSections())
        keys.insert(oneLineKey(section.markdown.toString()));
    m_oneLine->keepOnly(keys);
}

qreal SectionHeights::estimated(const MarkdownSection &section, qreal width, qreal em)
{
    const qreal charactersPerLine = std::max<qreal>(8, width / (0.5 * em));
    qreal lines = 0;
    qsizetype start = 0;
    QString copy;
    const QStringView text = section.markdown.isContiguous()
        ? section.markdown.contiguousView()
        : QStringView(copy = section.markdown.toString());
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        const qsizetype length = end - start;
        lines += length == 0 ? 0.5 : std::ceil(qreal(length) / charactersPerLine);
        start = end + 1;
    }
    return lines * em * 1.5;
}

} // namespace Quillmox
