/*
 * Gives each token kind the one word that names it, lowercase with hyphens between parts, such as
 * "class-name". There is one case per enumerator of TokenKind.
 */
#include "TokenKind.h"

namespace Quillmox {

QLatin1String tokenKindName(TokenKind kind)
{
    // Each name is a string literal, so the returned QLatin1String points at static storage and
    // stays valid after the call.
    switch (kind) {
    case TokenKind::Plain:
        return QLatin1String("plain");
    case TokenKind::Keyword:
        return QLatin1String("keyword");
    case TokenKind::Literal:
        return QLatin1String("literal");
    case TokenKind::Boolean:
        return QLatin1String("boolean");
    case TokenKind::Builtin:
        return QLatin1String("builtin");
    case TokenKind::String:
        return QLatin1String("string");
    case TokenKind::Regex:
        return QLatin1String("regex");
    case TokenKind::Char:
        return QLatin1String("char");
    case TokenKind::Tag:
        return QLatin1String("tag");
    case TokenKind::Number:
        return QLatin1String("number");
    case TokenKind::Url:
        return QLatin1String("url");
    case TokenKind::ClassName:
        return QLatin1String("class-name");
    case TokenKind::Function:
        return QLatin1String("function");
    case TokenKind::FunctionName:
        return QLatin1String("function-name");
    case TokenKind::Variable:
        return QLatin1String("variable");
    case TokenKind::Property:
        return QLatin1String("property");
    case TokenKind::Constant:
        return QLatin1String("constant");
    case TokenKind::Comment:
        return QLatin1String("comment");
    case TokenKind::BlockComment:
        return QLatin1String("block-comment");
    case TokenKind::DocComment:
        return QLatin1String("doc-comment");
    case TokenKind::Mark:
        return QLatin1String("mark");
    case TokenKind::Preprocessor:
        return QLatin1String("preprocessor");
    case TokenKind::Directive:
        return QLatin1String("directive");
    case TokenKind::Attribute:
        return QLatin1String("attribute");
    case TokenKind::AttrName:
        return QLatin1String("attr-name");
    case TokenKind::Inserted:
        return QLatin1String("inserted");
    case TokenKind::Deleted:
        return QLatin1String("deleted");
    }
    // Reached only for a value that matches no enumerator, for example one cast from a stray byte.
    // Such a value still gets a word, the same one as Plain.
    return QLatin1String("plain");
}

} // namespace Quillmox
