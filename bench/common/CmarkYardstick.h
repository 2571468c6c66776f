#pragma once

#include <QByteArray>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

namespace Quillmox::Bench {

/// The yardstick of the model's benchmarks: cmark-gfm parsing UTF-8 with the GitHub extensions
/// the kit uses, the whole tree built and freed.
inline void parseWithCmarkGfm(const QByteArray &bytes)
{
    cmark_gfm_core_extensions_ensure_registered();
    cmark_parser *parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    for (const char *name : { "table", "strikethrough", "autolink", "tasklist" }) {
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    }
    cmark_parser_feed(parser, bytes.constData(), size_t(bytes.size()));
    cmark_node *document = cmark_parser_finish(parser);
    cmark_node_free(document);
    cmark_parser_free(parser);
}

} // namespace Quillmox::Bench
