/*
 * Feeds arbitrary bytes through the Markdown parser and then through StructuredTextLayout. It lays
 * the text out at two widths, paints each width in slices, scrolls its scroll boxes, and runs hit
 * tests and cursor moves from every block. It ends with both selection export forms over the whole
 * text. No result is checked: the run only has to get through, and the function always returns 0.
 */
#include "ViewFuzzing.h"
#include "MarkdownParser.h"
#include "SelectionExport.h"
#include "StructuredTextLayout.h"
#include "StyleEnvironment.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace Quillmox {

int fuzzStructuredTextLayout(const uint8_t *data, size_t size)
{
    const MarkdownParser parser(QUrl(QStringLiteral("file:///fuzz/document.md")));
    // Input is capped at 1 MiB (1 << 20 bytes). fromRawData wraps the fuzzer's buffer without
    // copying it.
    const MarkupParseResult result = parser.parseUtf8(QByteArray::fromRawData(
        reinterpret_cast<const char *>(data), int(std::min<size_t>(size, 1 << 20))));
    if (!result.isValid())
        return 0;
    const AttributedText &text = result.text();

    StructuredTextLayout layout;
    StyleEnvironment environment = StyleEnvironment::fromStyleSet(StyleSet::gitHub());
    // The table overflow style and Scroll mode are set on top of the GitHub style set, so that
    // overflowing content takes the layout's scrolling path.
    environment.tableStyle = TableStyle::overflow(1.39);
    environment.overflowMode = OverflowMode::Scroll;
    layout.setStyle(environment.resolved(), QGuiApplication::font(), 96);
    layout.setText(text);

    QImage canvas(300, 400, QImage::Format_ARGB32_Premultiplied);
    for (const qreal width : { 120.0, 820.0 }) {
        layout.layout(width);
        // The painter is shifted up by top, so each pass draws the next 400-pixel slice into the
        // same canvas: for a height of 900 the passes start at 0, 400 and 800.
        for (qreal top = 0; top < layout.height(); top += canvas.height()) {
            QPainter painter(&canvas);
            painter.translate(0, -top);
            layout.paint(painter, QRectF(0, top, width, canvas.height()), { 0, text.length() });
        }
        // An offset of 1e9 is far beyond any content width, so each box is pushed as far as its
        // range allows.
        for (int box = 0; box < layout.scrollBoxCount(); ++box)
            layout.scrollBy(box, 1e9);
        const QVector<BlockGeometry> boxes = layout.geometry();
        for (const BlockGeometry &g : boxes) {
            // Each block's centre gives a position that the word, block and cursor-move queries
            // start from; their results are discarded.
            const int position = layout.positionAt(g.rect.center());
            layout.linkAt(g.rect.topLeft());
            layout.wordAt(position);
            layout.blockAt(position);
            for (auto move : { StructuredTextLayout::Move::NextWord,
                     StructuredTextLayout::Move::PreviousCharacter,
                     StructuredTextLayout::Move::LineDown, StructuredTextLayout::Move::LineUp,
                     StructuredTextLayout::Move::LineEnd })
                layout.moved(position, move);
        }
    }
    SelectionExport::plainText(text, 0, text.length());
    SelectionExport::html(text, 0, text.length());
    return 0;
}

} // namespace Quillmox
