#pragma once

#include <QFile>
#include <QString>

namespace Quillmox::Bench {

/// A deterministic Markdown document of about `targetBytes` bytes that mixes everything a real
/// document has: frontmatter, headings (with repeats and explicit anchors), paragraphs with inline
/// markup and links, nested lists, task lists, tables, quotes and fenced code.
inline QString generatedDocument(int targetBytes = 1 << 20)
{
    QString text;
    text.reserve(targetBytes + 4096);
    text += QStringLiteral("---\ntitle: Generated document\nauthor: \"Bench\"\nsummary: >\n  "
                           "folded\n  value\n---\n\n");
    int n = 0;
    while (text.size() < targetBytes) {
        const QString i = QString::number(n);
        text += QStringLiteral("# Chapter ") + i + QStringLiteral("\n\n");
        text += QStringLiteral(
                    "Some **strong** and *emphasised* text with `code`, a [link](#chapter-")
            + i
            + QStringLiteral(
                ") and ~~struck~~ words. Café, naïve, Ελληνικά and 日本語 appear too, ")
            + QStringLiteral(
                "so that the text is not plain ASCII everywhere. A second sentence makes ")
            + QStringLiteral(
                "the paragraph long enough to wrap over several lines in the column.\n\n");
        text += QStringLiteral("## <a name=\"anchor-") + i + QStringLiteral("\"></a>Details\n\n");
        text += QStringLiteral(
            "- item one\n  - nested item\n    - deeper item\n- [x] done task\n- [ ] open task\n\n");
        text += QStringLiteral("1. first\n2. second\n3. third\n\n");
        text += QStringLiteral("> A quote with *emphasis*.\n>\n> > Nested quote.\n\n");
        text += QStringLiteral("| Name | Value | Notes |\n|:-----|------:|:-----:|\n| a | 1 | "
                               "first |\n| b | 2 | second |\n\n");
        text += QStringLiteral("```cpp\nint main()\n{\n    return ") + i
            + QStringLiteral(";\n}\n```\n\n");
        text += QStringLiteral("### Details\n\nRepeated headings get numbered anchors.\n\n---\n\n");
        ++n;
    }
    return text;
}

/// The text of a file of the source tree, or the empty text when it cannot be read.
inline QString sourceFile(const QString &relativePath)
{
    QFile file(QStringLiteral(QUILLMOX_SOURCE_DIR "/") + relativePath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace Quillmox::Bench
