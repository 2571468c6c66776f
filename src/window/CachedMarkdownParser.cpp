/*
 * Caches Markdown parse results by text, dropping the ones used longest ago to stay within a byte
 * budget. m_results maps each text to its result, its size estimate and an iterator into m_uses, a
 * list of the same texts with the latest use first. Every lookup, insertion and removal keeps the
 * two containers and m_heldBytes in step.
 */
#include "CachedMarkdownParser.h"

namespace Quillmox {

namespace {

/// What a text and its parse hold, with the cache's own bookkeeping for them.
qsizetype entryBytes(const QString &markdown, const MarkupParseResult &result)
{
    // Example: a 1000-character text whose result holds 4000 bytes and has no error message counts
    // 96 + 2000 + 4000 = 6096 bytes.
    constexpr qsizetype bookkeeping = 96;
    return bookkeeping + markdown.size() * qsizetype(sizeof(QChar)) + result.text().heldBytes()
        + result.errorMessage().size() * qsizetype(sizeof(QChar));
}

} // namespace

CachedMarkdownParser::CachedMarkdownParser(const QUrl &baseUrl, qsizetype budget)
    : m_parser(baseUrl), m_budget(budget)
{
}

CachedMarkdownParser::CachedMarkdownParser(MarkdownParser parser, qsizetype budget)
    : m_parser(std::move(parser)), m_budget(budget)
{
}

MarkupParseResult CachedMarkdownParser::parseMarkup(const QString &markdown) const
{
    if (std::optional<MarkupParseResult> found = cached(markdown))
        return *std::move(found);
    MarkupParseResult result = m_parser.parseMarkup(markdown);
    keep(markdown, result);
    return result;
}

std::optional<MarkupParseResult> CachedMarkdownParser::cached(const QString &markdown) const
{
    const auto found = m_results.find(markdown);
    if (found == m_results.end())
        return std::nullopt;
    // splice() moves the node to the front without invalidating the iterator the entry keeps.
    m_uses.splice(m_uses.begin(), m_uses, found->use);
    return found->result;
}

void CachedMarkdownParser::insert(const QString &markdown, const MarkupParseResult &result) const
{
    const auto found = m_results.find(markdown);
    // Dropping the old entry first keeps keep() from leaving a second list node and a stale byte
    // count for the same text.
    if (found != m_results.end())
        forget(found);
    keep(markdown, result);
}

// Expects markdown not to be kept yet; both callers ensure it, parseMarkup() by a cache miss and
// insert() by forgetting the old entry.
void CachedMarkdownParser::keep(const QString &markdown, const MarkupParseResult &result) const
{
    m_uses.push_front(markdown);
    const qsizetype bytes = entryBytes(markdown, result);
    m_results.insert(markdown, Entry { result, bytes, m_uses.begin() });
    m_heldBytes += bytes;
    // The results used longest ago go first; the one just kept stays whatever it holds.
    while (m_heldBytes > m_budget && m_uses.size() > 1)
        forget(m_results.find(m_uses.back()));
}

void CachedMarkdownParser::keepOnly(const QSet<QString> &markdowns)
{
    for (auto it = m_results.begin(); it != m_results.end();) {
        if (markdowns.contains(it.key())) {
            ++it;
            continue;
        }
        m_heldBytes -= it->bytes;
        m_uses.erase(it->use);
        // erase() returns the next iterator; this pass only removes texts and evicts nothing for
        // the budget.
        it = m_results.erase(it);
    }
}

void CachedMarkdownParser::forget(QHash<QString, Entry>::iterator entry) const
{
    m_heldBytes -= entry->bytes;
    // The list node goes before the hash entry, because erasing the entry invalidates entry.
    m_uses.erase(entry->use);
    m_results.erase(entry);
}

} // namespace Quillmox
