/*
 * Builds failed parse results whose user-facing error message is never empty.
 */
#include "MarkupParseResult.h"

#include <QCoreApplication>

namespace Quillmox {

MarkupParseResult MarkupParseResult::failure(const QString &errorMessage)
{
    // Default construction leaves the result invalid with an empty text, as a failure needs.
    MarkupParseResult r;
    r.m_error = errorMessage.isEmpty()
        ? QCoreApplication::translate("Quillmox::MarkupParser", "The Markdown could not be read.")
        : errorMessage;
    return r;
}

} // namespace Quillmox
