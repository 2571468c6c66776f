#include "MarkdownParser.h"

namespace Quillmox {

MarkupParseResult MarkdownParser::parseMarkup(const QString &markdown) const
{
    return parseUtf8(markdown.toUtf8());
}

MarkupParseResult MarkdownParser::parseUtf8(const QByteArray &) const
{
    return MarkupParseResult::failure(QString());
}

} // namespace Quillmox
