#pragma once

#include <QChar>
#include <QStringView>

namespace Quillmox {

/// The run of fence characters that begins a line: the one reading of a fence line that the
/// section splitter and the chunker share, so that both see the same fences in the same text.
/// Characters are compared up to canonical equivalence (U+1FEF GREEK VARIA is a backtick) and
/// counted whole (a backtick carrying a combining mark is another character). What a run opens
/// or closes is each caller's own rule.
struct FenceRun {
    /// "`" or "~" (the ASCII character the run is made of); 0 when the line begins with neither.
    char16_t character = 0;
    /// The number of characters in the run; 0 when there is no run.
    int length = 0;
    /// The UTF-16 offset in the line where the rest after the run begins.
    qsizetype restStart = 0;

    /// Whether a line whose first character after spaces and tabs begins with this code unit
    /// can begin a run; a cheap test that spares most lines the reading.
    static bool mayBeginWith(QChar unit);
    /// The run at the start of a line already trimmed of spaces and tabs.
    static FenceRun read(QStringView trimmedLine);
};

} // namespace Quillmox
