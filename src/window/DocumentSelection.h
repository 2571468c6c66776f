#pragma once

#include <QVector>

#include <limits>
#include <optional>
#include <utility>

namespace Quillmox {

/// A piece of the document with selectable text of its own, named by where it stands: a
/// frontmatter value, a whole section, or one chunk of a section (while find draws the sections
/// chunk by chunk). Units compare in document order: the frontmatter's values first, then the
/// sections, each section's chunks in order.
struct SelectionUnit {
    enum class Kind { FrontmatterValue, Section, SectionChunk };

    Kind kind = Kind::Section;
    int index = 0; // the entry, or the section
    int chunk = -1; // the chunk (section chunks only)

    static SelectionUnit frontmatterValue(int entry)
    {
        return { Kind::FrontmatterValue, entry, -1 };
    }
    static SelectionUnit section(int section) { return { Kind::Section, section, -1 }; }
    static SelectionUnit sectionChunk(int section, int chunk)
    {
        return { Kind::SectionChunk, section, chunk };
    }

    friend bool operator==(const SelectionUnit &a, const SelectionUnit &b)
    {
        return a.kind == b.kind && a.index == b.index && a.chunk == b.chunk;
    }
    friend bool operator!=(const SelectionUnit &a, const SelectionUnit &b) { return !(a == b); }
    friend bool operator<(const SelectionUnit &a, const SelectionUnit &b)
    {
        const bool aFront = a.kind == Kind::FrontmatterValue;
        const bool bFront = b.kind == Kind::FrontmatterValue;
        if (aFront != bFront)
            return aFront;
        if (a.index != b.index)
            return a.index < b.index;
        return a.chunk < b.chunk;
    }
};

/// One end of a selection: a position (UTF-16, in the unit's rendered text) in a unit.
/// `unitEnd` stands for the end of the unit's text, whatever its length.
struct SelectionPoint {
    static constexpr int unitEnd = std::numeric_limits<int>::max();

    SelectionUnit unit;
    int offset = 0;

    friend bool operator==(const SelectionPoint &a, const SelectionPoint &b)
    {
        return a.unit == b.unit && a.offset == b.offset;
    }
    friend bool operator!=(const SelectionPoint &a, const SelectionPoint &b) { return !(a == b); }
    friend bool operator<(const SelectionPoint &a, const SelectionPoint &b)
    {
        return a.unit == b.unit ? a.offset < b.offset : a.unit < b.unit;
    }
};

/// The one selection of a document window: from an anchor (where it began) to a focus (where it
/// is extended), across as many units as lie between. Every unit between the two ends is selected
/// whole, whether a view shows it or not. An anchor without a selected character (a click) is a
/// caret that keys and Shift+click extend.
class DocumentSelection {
public:
    bool isActive() const { return m_active; }
    /// No character is selected (none at all, or a caret).
    bool isEmpty() const { return !m_active || m_anchor == m_focus; }

    SelectionPoint anchor() const { return m_anchor; }
    SelectionPoint focus() const { return m_focus; }
    /// The two ends in document order.
    SelectionPoint start() const { return m_focus < m_anchor ? m_focus : m_anchor; }
    SelectionPoint end() const { return m_focus < m_anchor ? m_anchor : m_focus; }

    /// Begins anew from `anchor` to `focus` (a caret when they are equal).
    void select(const SelectionPoint &anchor, const SelectionPoint &focus);
    /// Moves the focus, keeping the anchor; begins at `focus` when nothing is active.
    void extendTo(const SelectionPoint &focus);
    void clear();

    /// The selected part [first, second) of a unit whose text has `length` characters; none when
    /// the unit lies outside the selection or none of its characters is selected.
    std::optional<std::pair<int, int>> rangeIn(const SelectionUnit &unit, int length) const;
    /// The units of `units` (in document order) that the selection touches, in order.
    QVector<SelectionUnit> unitsTouched(const QVector<SelectionUnit> &units) const;

    friend bool operator==(const DocumentSelection &a, const DocumentSelection &b)
    {
        return a.m_active == b.m_active
            && (!a.m_active || (a.m_anchor == b.m_anchor && a.m_focus == b.m_focus));
    }
    friend bool operator!=(const DocumentSelection &a, const DocumentSelection &b)
    {
        return !(a == b);
    }

private:
    bool m_active = false;
    SelectionPoint m_anchor;
    SelectionPoint m_focus;
};

} // namespace Quillmox
