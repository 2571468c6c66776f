#include "ParseWorkBudget.h"

#include <algorithm>
#include <cstring>

namespace Quillmox {

namespace {

// Each meter allows a fixed amount, enough for any ordinary document, plus an amount per byte
// of input. Ordinary Markdown makes about one allocation per byte and holds a few tens of
// bytes per byte of input; its scans cost next to nothing.
constexpr size_t baseNodes = size_t(1) << 20;
constexpr size_t nodesPerByte = 16;
constexpr size_t baseBytes = size_t(64) * 1024 * 1024;
constexpr size_t bytesPerByte = 160;
constexpr size_t maximumBytes = size_t(2) * 1024 * 1024 * 1024;
constexpr quint64 baseScanSteps = quint64(1) << 28;
constexpr quint64 scanStepsPerByte = 64;

// What one step of each scan costs, in units of about one byte scanned: following a list of
// scattered records costs more per step than running along bytes.
constexpr quint64 emailStepCost = 2;
constexpr quint64 listStepCost = 4;
constexpr quint64 bracketStepCost = 5;

// The limit of cmark-gfm's e-mail autolink pass: it follows at most this many "@" of one text.
constexpr quint64 emailScansPerText = 1001;

size_t saturatingAdd(size_t a, size_t b)
{
    return a > size_t(-1) - b ? size_t(-1) : a + b;
}

size_t saturatingMul(size_t a, size_t b)
{
    return b != 0 && a > size_t(-1) / b ? size_t(-1) : a * b;
}

bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

bool isEmailCharacter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
        || c == '+' || c == '-' || c == '_' || c == '@';
}

// Where a text next occurs at or after a position. The positions asked for only grow, and a
// search is made only when the last one found lies behind the position asked for, so the
// searches cover disjoint stretches and a whole pass stays linear.
class NextOccurrence {
public:
    NextOccurrence(const char *data, size_t size, const char *needle)
        : m_data(data), m_size(size), m_needle(needle), m_length(std::strlen(needle))
    {
    }

    // The first occurrence at or after `from`, or the size when there is none.
    size_t at(size_t from)
    {
        if (!m_searched || m_found < from) {
            const char *end = m_data + m_size;
            m_found = size_t(
                std::search(m_data + std::min(from, m_size), end, m_needle, m_needle + m_length)
                - m_data);
            m_searched = true;
        }
        return m_found;
    }

private:
    const char *m_data;
    size_t m_size;
    const char *m_needle;
    size_t m_length;
    size_t m_found = 0;
    bool m_searched = false;
};

// Whether a line could be a table's delimiter row under a paragraph: only pipes, hyphens, colons
// and blanks, with a hyphen and a pipe or colon. A line of hyphens alone under a paragraph is a
// setext underline instead.
bool looksLikeDelimiterRow(const char *line, size_t length)
{
    bool hyphen = false;
    bool pipeOrColon = false;
    for (size_t i = 0; i < length; ++i) {
        switch (line[i]) {
        case '-':
            hyphen = true;
            break;
        case '|':
        case ':':
            pipeOrColon = true;
            break;
        case ' ':
        case '\t':
            break;
        default:
            return false;
        }
    }
    return hyphen && pipeOrColon;
}

bool isPlainImageText(char c)
{
    switch (c) {
    case '[':
    case ']':
    case '`':
    case '<':
    case '>':
    case '\\':
    case '(':
    case ')':
    case '"':
    case '\'':
    case '\n':
    case '\r':
        return false;
    default:
        return true;
    }
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

} // namespace

ParseWorkBudget::ParseWorkBudget(const char *utf8, size_t size)
    : m_nodeLimit(saturatingAdd(baseNodes, saturatingMul(size, nodesPerByte))),
      m_byteLimit(
          std::min(saturatingAdd(baseBytes, saturatingMul(size, bytesPerByte)), maximumBytes)),
      m_scanStepLimit(baseScanSteps + quint64(size) * scanStepsPerByte)
{
    m_scanSteps = estimateScanSteps(utf8, size, m_scanStepLimit);
}

quint64 ParseWorkBudget::estimateScanSteps(const char *data, size_t size, quint64 stopAbove)
{
    const auto lineEnd = [data, size](size_t from) {
        while (from < size && !isLineEnd(data[from]))
            ++from;
        return from;
    };
    // The start of the line after the one that ends at `end` (CR LF is one line end).
    const auto nextLine = [data, size](size_t end) {
        if (end < size && data[end] == '\r' && end + 1 < size && data[end + 1] == '\n')
            return end + 2;
        return std::min(end + 1, size);
    };
    const auto isBlank = [data](size_t from, size_t to) {
        for (; from < to; ++from) {
            if (data[from] != ' ' && data[from] != '\t')
                return false;
        }
        return true;
    };

    NextOccurrence declarationEnd(data, size, ">");
    NextOccurrence instructionEnd(data, size, "?>");
    NextOccurrence cdataEnd(data, size, "]]>");

    quint64 steps = 0;
    size_t position = 0;
    while (position < size) {
        const size_t firstEnd = lineEnd(position);
        if (isBlank(position, firstEnd)) {
            position = nextLine(firstEnd);
            continue;
        }
        // One stretch of non-blank lines: every paragraph, heading and table cell lies within
        // one, and so does every scan counted below.
        const size_t stretchStart = position;
        size_t stretchEnd = position;
        while (stretchEnd < size) {
            const size_t end = lineEnd(stretchEnd);
            if (isBlank(stretchEnd, end))
                break;
            stretchEnd = nextLine(end);
        }

        quint64 imageOpeners = 0;
        size_t closedImageBracket = size_t(-1);
        quint64 rowStepsBefore = 0;
        quint64 emailRunLength = 0;
        quint64 emailRunAts = 0;
        const auto endEmailRun = [&] {
            if (emailRunAts > 0)
                steps += std::min(emailRunAts, emailScansPerText) * emailRunLength * emailStepCost;
            emailRunLength = 0;
            emailRunAts = 0;
        };
        for (size_t line = stretchStart; line < stretchEnd;) {
            const size_t end = lineEnd(line);
            quint64 pipes = 0;
            for (size_t i = line; i < end; ++i) {
                const auto c = static_cast<unsigned char>(data[i]);
                if (isEmailCharacter(c)) {
                    ++emailRunLength;
                    emailRunAts += c == '@';
                } else {
                    endEmailRun();
                }
                switch (c) {
                case '|':
                    ++pipes;
                    break;
                case '!': {
                    if (i + 1 >= end || data[i + 1] != '[')
                        break;
                    // An image closed on the spot leaves no opener behind. Its text must hold
                    // nothing that could start or end a code span, tag, autolink or link
                    // destination, so that its bracket is surely the one that closes it.
                    size_t j = i + 2;
                    while (j < end && isPlainImageText(data[j]))
                        ++j;
                    if (j < end && data[j] == ']')
                        closedImageBracket = j;
                    else
                        ++imageOpeners;
                    break;
                }
                case ']':
                    // A link walks back over every image opener still open.
                    if (i != closedImageBracket)
                        steps += imageOpeners * bracketStepCost;
                    break;
                case '<': {
                    // A declaration, processing instruction or CDATA section is scanned up to
                    // its end, or to the end of its paragraph when it has none. (An unclosed
                    // comment is scanned once, not again for every "<!--".)
                    size_t stop;
                    if (i + 1 < end && data[i + 1] == '?')
                        stop = instructionEnd.at(i + 2);
                    else if (size - i >= 9 && std::memcmp(data + i, "<![CDATA[", 9) == 0)
                        stop = cdataEnd.at(i + 9);
                    else if (i + 2 < end && data[i + 1] == '!' && isAsciiLetter(data[i + 2]))
                        stop = declarationEnd.at(i + 2);
                    else
                        break;
                    steps += quint64(std::min(stop, stretchEnd) - i);
                    break;
                }
                default:
                    break;
                }
            }
            endEmailRun();
            // Each cell of a row is appended by walking the row's list of cells, and a delimiter
            // row under an open paragraph reads every line of the paragraph again as a row.
            const quint64 rowSteps = (pipes + 1) * (pipes + 1) / 2 * listStepCost;
            steps += rowSteps;
            if (line > stretchStart && looksLikeDelimiterRow(data + line, end - line))
                steps += rowStepsBefore + (line - stretchStart);
            rowStepsBefore += rowSteps;
            if (steps > stopAbove)
                return steps;
            line = nextLine(end);
        }
        position = stretchEnd;
    }
    return steps;
}

} // namespace Quillmox
