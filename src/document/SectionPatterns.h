#pragma once

#include <QStringView>
#include <QtGlobal>

namespace Quillmox {

/// Where one match of a section pattern lies in a text, as UTF-16 offsets. For an empty anchor
/// element, captureStart and captureEnd delimit its id value; other patterns leave them at -1.
/// A default-constructed match is invalid (no match).
struct PatternMatch {
    qsizetype start = -1;
    qsizetype end = -1;
    qsizetype captureStart = -1;
    qsizetype captureEnd = -1;

    bool isValid() const { return start >= 0; }
};

// Hand-written matchers for the three patterns of the section splitter. Each finds exactly the
// match that ICU's regular-expression engine finds for its pattern (leftmost, greedy with
// backtracking), but in time linear in the text, whatever the text holds:
//
//   empty anchor element, case-insensitive:
//       <a\s+[^>]*(?:name|id)\s*=\s*['"]?([^'"\s>]+)['"]?[^>]*>\s*</a>
//   tag:             <[^>]+>
//   closing hashes:  \s+#+\s*$
//
// A backtracking engine spends time quadratic in the text on a body full of "<a " without ">",
// because the [^>]* of every start runs to the end; here every start that shares the same ">"
// is decided at once.

/// ICU's \s: the code points with the Unicode White_Space property. (ICU documents the class as
/// tab, LF, FF, CR and category Z, but its engine also matches VT and NEL, and we follow the
/// engine.)
bool isPatternWhiteSpace(char32_t c);

/// The leftmost empty anchor element that starts at or after `from`, with its id value as the
/// capture; invalid when there is none. The id is the value of the element's last name or id
/// attribute, as the greedy [^>]* before the attribute name decides.
PatternMatch findEmptyAnchor(QStringView text, qsizetype from = 0);

/// The leftmost tag-like run "<...>" that starts at or after `from`; invalid when there is none.
PatternMatch findHtmlTag(QStringView text, qsizetype from = 0);

/// The closing hashes of an ATX heading at the end of the text (white space, hashes, optional
/// white space); invalid when the text has none.
PatternMatch findClosingHashes(QStringView text);

} // namespace Quillmox
