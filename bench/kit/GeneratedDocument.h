/*
 * Builds the text from a fixed 40-word vocabulary, drawn by a seeded pseudo-random generator, so
 * every run yields the same document. Sections are appended whole until the size is reached, so
 * the result ends up a little longer than asked. Every character it emits is ASCII, so the QString
 * length it checks equals the UTF-8 byte count.
 */
#pragma once

// A deterministic Markdown document of about the requested size in bytes of UTF-8 that uses
// every block the look draws: headings, paragraphs with inline roles and links, nested lists,
// task items, quotes, fenced code in a few languages, tables and thematic breaks.

#include <QString>
#include <QStringList>

#include <cstdint>

namespace Quillmox::Bench {

inline QString generatedDocument(int bytes)
{
    static const char *const vocabulary[] = {
        "reading", "column", "document", "viewer", "markdown", "section", "heading", "anchor",
        "paragraph", "quillmox", "render", "layout", "table", "list", "quote", "code", "the",
        "a", "of", "and", "in", "to", "with", "for", "is", "on", "that", "by", "this", "width",
        "window", "find", "match", "zoom", "scale", "font", "line", "break", "text", "view",
    };
    constexpr int words = int(sizeof(vocabulary) / sizeof(vocabulary[0]));
    // The fixed seed makes the document depend only on `bytes` and on the order of calls to
    // `next`, so reordering any draw changes every later word.
    std::uint32_t seed = 12345;
    const auto next = [&seed](int n) {
        // A linear congruential step modulo 2^32; unsigned overflow wraps by definition.
        seed = seed * 1664525u + 1013904223u;
        // Drops the low 8 bits, which cycle with short periods in such a generator, then reduces
        // to 0..n-1; n must be positive.
        return int((seed >> 8) % std::uint32_t(n));
    };
    const auto sentence = [&](int count) -> QString {
        QString s;
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                s += QLatin1Char(' ');
            QString word = QString::fromLatin1(vocabulary[next(words)]);
            // Cases 0 to 3 each come up about once in 24 draws, so roughly one word in six gets
            // bold, emphasis, code or a link, and the rest stay plain.
            switch (next(24)) {
            case 0:
                word = QStringLiteral("**") + word + QStringLiteral("**");
                break;
            case 1:
                word = QLatin1Char('*') + word + QLatin1Char('*');
                break;
            case 2:
                word = QLatin1Char('`') + word + QLatin1Char('`');
                break;
            case 3:
                word = QStringLiteral("[%1](https://example.org/%1)").arg(word);
                break;
            default:
                break;
            }
            s += word;
        }
        return s + QLatin1Char('.');
    };

    QString out;
    out.reserve(bytes + 4096);
    int section = 0;
    // Checked only between sections, so the last section may run past `bytes`; the extra 4096
    // reserved above is slack for that.
    while (out.size() < bytes) {
        ++section;
        out += QStringLiteral("## Section %1: %2\n\n").arg(section).arg(sentence(4));
        for (int p = 0; p < 3; ++p)
            out += sentence(60 + next(60)) + QStringLiteral("\n\n");
        out += QStringLiteral("### Details\n\n");
        for (int i = 0; i < 4; ++i) {
            out += QStringLiteral("- ") + sentence(8 + next(12)) + QLatin1Char('\n');
            if (i == 1)
                out += QStringLiteral("  - ") + sentence(6) + QStringLiteral("\n    - ")
                        + sentence(5) + QLatin1Char('\n');
        }
        out += QStringLiteral("\n1. ") + sentence(10) + QStringLiteral("\n2. ") + sentence(12)
                + QStringLiteral("\n3. [x] ") + sentence(6) + QStringLiteral("\n\n");
        out += QStringLiteral("> ") + sentence(40) + QStringLiteral("\n>\n> ") + sentence(20)
                + QStringLiteral("\n\n");
        static const char *const fences[] = { "cpp", "python", "js", "sh" };
        // The fence language cycles with the section number: section 1 gets "python", section 4
        // gets "cpp".
        out += QStringLiteral("```%1\n").arg(QString::fromLatin1(fences[section % 4]));
        for (int l = 0; l < 8; ++l)
            out += QStringLiteral("    value_%1 = compute(%2, \"%3\"); // %4\n")
                           .arg(l)
                           .arg(next(1000))
                           .arg(QString::fromLatin1(vocabulary[next(words)]))
                           .arg(sentence(4));
        out += QStringLiteral("```\n\n| Name | Kind | Value | Notes |\n|---|:---:|--:|---|\n");
        for (int r = 0; r < 4; ++r)
            out += QStringLiteral("| %1 | %2 | %3 | %4 |\n")
                           .arg(QString::fromLatin1(vocabulary[next(words)]),
                                QString::fromLatin1(vocabulary[next(words)]))
                           .arg(next(100000))
                           .arg(sentence(6));
        out += QStringLiteral("\n") + sentence(40) + QStringLiteral("\n\n---\n\n");
    }
    return out;
}

} // namespace Quillmox::Bench
