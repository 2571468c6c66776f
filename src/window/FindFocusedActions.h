#pragma once

#include <functional>

namespace Quillmox {

/// What a document window offers the Find menu: its three find actions, bound to the live window
/// that made the record, and whether its match list had hits when the record was made. The window
/// makes a fresh record whenever it is asked (ContentView::findFocusedActions) and says when
/// `hasMatches` may have changed; the menu follows the active document window and keeps no copy
/// longer than it needs.
struct FindFocusedActions {
    /// Shows the find bar (the window's showFindBar).
    std::function<void()> openFindBar;
    /// The next hit, the target scrolled to the top (goToNextMatchFromMenu).
    std::function<void()> findNext;
    /// The previous hit, the target scrolled to the top (goToPreviousMatchFromMenu).
    std::function<void()> findPrevious;
    /// Whether the window's match list was not empty when the record was made.
    bool hasMatches = false;
};

} // namespace Quillmox
