#pragma once

namespace Quillmox {

/// Which of the Find menu's items can act, from what the active document window offers: with no
/// document window in front none can; "Find…" can with one; "Find Next" and "Find Previous" only
/// when that window's find has hits.
struct FindCommandState {
    bool canFind = false;
    bool canFindNext = false;
    bool canFindPrevious = false;

    /// The state for no active document window (hasWindow false; hasMatches is then ignored), or
    /// for one whose find actions say hasMatches.
    static constexpr FindCommandState of(bool hasWindow, bool hasMatches)
    {
        return { hasWindow, hasWindow && hasMatches, hasWindow && hasMatches };
    }

    friend constexpr bool operator==(const FindCommandState &a, const FindCommandState &b)
    {
        return a.canFind == b.canFind && a.canFindNext == b.canFindNext
            && a.canFindPrevious == b.canFindPrevious;
    }
};

} // namespace Quillmox
