#pragma once

#include <QTypeInfo>
#include <QtGlobal>

namespace Quillmox {

/// One find hit, kept as the place that holds it and its ordinal among that place's hits, not
/// as a text position: each view finds its own hits again while it draws.
struct MatchLocation {
    /// The place of a hit: a frontmatter entry's value, or one chunk of one section.
    struct Scope {
        enum class Kind { Frontmatter, SectionChunk };

        Kind kind = Kind::Frontmatter;
        qint64 entryIndex = 0; ///< frontmatter only
        qint64 sectionIndex = 0; ///< section chunks only
        qint64 chunkIndex = 0; ///< section chunks only

        static Scope frontmatter(qint64 entryIndex)
        {
            return Scope { Kind::Frontmatter, entryIndex, 0, 0 };
        }
        static Scope sectionChunk(qint64 sectionIndex, qint64 chunkIndex)
        {
            return Scope { Kind::SectionChunk, 0, sectionIndex, chunkIndex };
        }

        bool isFrontmatter() const { return kind == Kind::Frontmatter; }
        bool isSectionChunk() const { return kind == Kind::SectionChunk; }

        /// The same case with equal payloads.
        friend bool operator==(const Scope &a, const Scope &b)
        {
            if (a.kind != b.kind)
                return false;
            return a.isFrontmatter()
                ? a.entryIndex == b.entryIndex
                : a.sectionIndex == b.sectionIndex && a.chunkIndex == b.chunkIndex;
        }
        friend bool operator!=(const Scope &a, const Scope &b) { return !(a == b); }
    };

    Scope scope;
    qint64 occurrenceInScope = 0;

    friend bool operator==(const MatchLocation &a, const MatchLocation &b)
    {
        return a.scope == b.scope && a.occurrenceInScope == b.occurrenceInScope;
    }
    friend bool operator!=(const MatchLocation &a, const MatchLocation &b) { return !(a == b); }
};

} // namespace Quillmox

Q_DECLARE_TYPEINFO(Quillmox::MatchLocation::Scope, Q_PRIMITIVE_TYPE);
Q_DECLARE_TYPEINFO(Quillmox::MatchLocation, Q_PRIMITIVE_TYPE);
