#pragma once

#include <QtGlobal>

#include <cstddef>

namespace Quillmox {

/// The work one parse of Markdown may cost, fixed by the input alone: the same input always gets
/// the same outcome, whatever the machine and however loaded it is. Three meters, each allowed a
/// fixed amount plus an amount per byte of input:
///
/// - nodes: the allocations cmark-gfm makes (tree nodes, delimiters, brackets, buffers). Padding
///   short table rows to a wide header, or reading a mismatched table header again for every
///   delimiter row of a long paragraph, makes millions of them from a few kilobytes.
/// - bytes: the memory cmark-gfm holds at once. Link references expanded thousands of times ask
///   for gigabytes.
/// - scan steps: the bytes and list entries that cmark-gfm 0.29.0.gfm.6 walks again and again
///   without allocating anything: unterminated HTML declarations, processing instructions and
///   CDATA sections (each scans to the end of its paragraph), runs of e-mail autolink text (each
///   "@" scans its run), table rows with many cells (each cell is appended by walking the row's
///   list), and link brackets after unclosed image openers (each link walks back over them).
///   These cost time, not memory, so they are counted from the input before parsing, as an upper
///   bound: a paragraph, a heading and a table cell never reach past a blank line, so each scan
///   is bounded by the stretch of non-blank lines it starts in.
///
/// The nodes and bytes are charged as cmark-gfm allocates; the scan steps are estimated up
/// front. With all three in bounds the time of a parse is bounded too: everything else cmark-gfm
/// does is linear in the input and the nodes. Ordinary documents stay far below every limit.
class ParseWorkBudget {
public:
    explicit ParseWorkBudget(const char *utf8, size_t size);

    /// The most allocations a parse of this input may make.
    size_t nodeLimit() const { return m_nodeLimit; }
    /// The most bytes a parse of this input may hold at once.
    size_t byteLimit() const { return m_byteLimit; }
    /// The most scan steps the input may ask for.
    quint64 scanStepLimit() const { return m_scanStepLimit; }
    /// The scan steps the input asks for, counted up to just past scanStepLimit().
    quint64 scanSteps() const { return m_scanSteps; }
    /// Whether the input's scans fit; when not, the parse is refused before it starts.
    bool scansFit() const { return m_scanSteps <= m_scanStepLimit; }

    /// The upper bound on cmark-gfm's repeated scans of the input described above, counted until
    /// it passes `stopAbove` (the result is then some value above it).
    static quint64 estimateScanSteps(const char *utf8, size_t size, quint64 stopAbove);

private:
    size_t m_nodeLimit = 0;
    size_t m_byteLimit = 0;
    quint64 m_scanStepLimit = 0;
    quint64 m_scanSteps = 0;
};

} // namespace Quillmox
