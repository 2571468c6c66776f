/*
 * Changes the selection's ends and answers per-unit questions about it. Both queries work on the
 * document-ordered start and end rather than on anchor and focus.
 */
#include "DocumentSelection.h"

#include <algorithm>

namespace Quillmox {

void DocumentSelection::select(const SelectionPoint &anchor, const SelectionPoint &focus)
{
    m_active = true;
    m_anchor = anchor;
    m_focus = focus;
}

void DocumentSelection::extendTo(const SelectionPoint &focus)
{
    // With nothing active the focus becomes the anchor too, so the result is a caret at the focus.
    if (!m_active)
        m_anchor = focus;
    m_active = true;
    m_focus = focus;
}

void DocumentSelection::clear()
{
    m_active = false;
    m_anchor = m_focus = SelectionPoint();
}

std::optional<std::pair<int, int>> DocumentSelection::rangeIn(
    const SelectionUnit &unit, int length) const
{
    if (isEmpty())
        return std::nullopt;
    const SelectionPoint first = start();
    const SelectionPoint last = end();
    if (unit < first.unit || last.unit < unit)
        return std::nullopt;
    // A negative length counts as 0; an offset of unitEnd clamps to the length, so in a
    // 12-character unit it gives 12.
    length = std::max(0, length);
    const int from = unit == first.unit ? std::clamp(first.offset, 0, length) : 0;
    const int to = unit == last.unit ? std::clamp(last.offset, 0, length) : length;
    // A caret gives none here, and so does an end unit whose clamped range collapses (a start at
    // offset 12 of a 12-character unit).
    if (to <= from)
        return std::nullopt;
    return std::make_pair(from, to);
}

QVector<SelectionUnit> DocumentSelection::unitsTouched(const QVector<SelectionUnit> &units) const
{
    QVector<SelectionUnit> touched;
    if (isEmpty())
        return touched;
    const SelectionUnit first = start().unit;
    const SelectionUnit last = end().unit;
    // lower_bound requires units in document order; the loop then stops at the first unit past the
    // end.
    const auto from = std::lower_bound(units.cbegin(), units.cend(), first);
    for (auto it = from; it != units.cend() && !(last < *it); ++it)
        touched.append(*it);
    return touched;
}

} // namespace Quillmox
