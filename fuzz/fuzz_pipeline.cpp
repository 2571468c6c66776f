// Feeds arbitrary bytes through everything a document open does: strict decoding, then the whole
// analysis pipeline. Any crash, sanitizer report or hang is a fault.

#include "DocumentAnalysis.h"
#include "MarkdownDocument.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const Quillmox::MarkdownDocumentRead read = Quillmox::readMarkdownDocument(bytes);
    // Invalid UTF-8 stops a real open at decoding; still analyse the replaced text so that the
    // pipeline sees every shape of input.
    const QString text = read.isValid() ? read.document().markdown : QString::fromUtf8(bytes);
    const Quillmox::DocumentAnalysis analysis = Quillmox::analyseDocument(text);
    if (analysis.sections.isEmpty() || analysis.chunks.size() != analysis.sections.size())
        __builtin_trap();
    return 0;
}
