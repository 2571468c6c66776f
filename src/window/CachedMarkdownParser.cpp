#include "CachedMarkdownParser.h"

namespace Quillmox {

CachedMarkdownParser::CachedMarkdownParser(const QUrl &baseUrl) : m_parser(baseUrl) { }

CachedMarkdownParser::CachedMarkdownParser(MarkdownParser parser) : m_parser(std::move(parser)) { }

MarkupParseResult CachedMarkdownParser::parseMarkup(const QString &markdown) const
{
    const auto found = m_results.constFind(markdown);
    if (found != m_results.cend())
        return *found;
    MarkupParseResult result = m_parser.parseMarkup(markdown);
    m_results.insert(markdown, result);
    return result;
}

std::optional<MarkupParseResult> CachedMarkdownParser::cached(const QString &markdown) const
{
    const auto found = m_results.constFind(markdown);
    if (found == m_results.cend())
        return std::nullopt;
    return *found;
}

void CachedMarkdownParser::insert(const QString &markdown, const MarkupParseResult &result) const
{
    m_results.insert(markdown, result);
}

void CachedMarkdownParser::keepOnly(const QSet<QString> &markdowns)
{
    for (auto it = m_results.begin(); it != m_results.end();) {
        if (markdowns.contains(it.key()))
            ++it;
        else
            it = m_results.erase(it);
    }
}

} // namespace Quillmox
