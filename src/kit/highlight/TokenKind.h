#pragma once

#include <QLatin1String>

namespace Quillmox {

/// The kinds of token that code colouring tells apart: one value per word of the code palette.
/// Kinds on the same palette row share a colour and weight; they stay apart here so that the
/// mapping from the tokenizer's styles can say what each stretch of code is. Plain is text of
/// no listed kind (operators, punctuation, names), drawn in the palette's foreground.
enum class TokenKind : unsigned char {
    Plain,
    Keyword,
    Literal,
    Boolean,
    Builtin,
    String,
    Regex,
    Char,
    Tag,
    Number,
    Url,
    ClassName,
    Function,
    FunctionName,
    Variable,
    Property,
    Constant,
    Comment,
    BlockComment,
    DocComment,
    Mark,
    Preprocessor,
    Directive,
    Attribute,
    AttrName,
    Inserted,
    Deleted,
};

/// The word that names the kind ("keyword", "class-name", "doc-comment" ...); "plain" for Plain.
QLatin1String tokenKindName(TokenKind kind);

} // namespace Quillmox
