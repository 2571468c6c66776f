// Feeds arbitrary bytes through everything a document open and a search do: strict decoding,
// the analysis pipeline, the kit's parse of every section, and find's counting and marking of
// every chunk. Any crash, sanitizer report, hang or disagreement between the counter and the
// marks is a fault.

#include "DocumentAnalysis.h"
#include "FoldedText.h"
#include "MarkdownDocument.h"
#include "MarkdownFuzzing.h"
#include "MarkdownParser.h"
#include "SearchHighlighting.h"
#include "SearchHighlightingParser.h"

#include <cstddef>
#include <cstdint>

using namespace Quillmox;

namespace {

void check(bool condition, const char *what)
{
    if (!condition)
        qFatal("fuzz_pipeline: %s", what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const MarkdownDocumentRead read = readMarkdownDocument(bytes);
    // Invalid UTF-8 stops a real open at decoding; still analyse the replaced text so that the
    // pipeline sees every shape of input.
    const QString text = read.isValid() ? read.document().markdown
                                        : QString::fromUtf8(bytes.constData(), bytes.size());
    const DocumentAnalysis analysis = analyseDocument(text);
    check(!analysis.sections.isEmpty() && analysis.chunks.size() == analysis.sections.size(),
        "one chunk list per section");

    const MarkdownParser parser(QUrl(QStringLiteral("file:///fuzz/doc.md")));
    for (const MarkdownSection &section : analysis.sections) {
        const MarkupParseResult result = parser.parseMarkup(section.markdown.toString());
        check(attributedTextInvariantViolation(result.text()).isEmpty(),
            "parsed section keeps its invariants");
    }

    // The counter and the marks agree on every chunk.
    static const QString queries[] = { QStringLiteral("e"), QStringLiteral(" "),
        QStringLiteral("**"), QString::fromUtf8("\u00e9") };
    for (const auto &chunks : analysis.chunks) {
        for (const MarkdownChunk &chunk : chunks) {
            const QString searchText = chunk.isCodeBlock()
                ? chunk.content.toString()
                : extractPlainText(chunk.markdown.toString(), parser.baseUrl());
            for (const QString &query : queries) {
                const int counted = countMatches(query, searchText);
                if (chunk.isCodeBlock()) {
                    AttributedText code = AttributedText::fromPlainText(chunk.content.toString());
                    check(
                        highlightMatches(code, query, 0) == counted, "code: counted equals marked");
                    continue;
                }
                MarkupParseResult marked = SearchHighlightingParser(parser.baseUrl(), query, 0)
                                               .parseMarkup(chunk.markdown.toString());
                if (!marked.isValid())
                    continue;
                check(
                    marked.text().text() == searchText, "prose: marked text is the searched text");
                AttributedText copy = marked.takeText();
                check(highlightMatches(copy, query, std::nullopt) == counted,
                    "prose: counted equals marked");
            }
        }
    }
    return 0;
}
