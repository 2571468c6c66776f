#pragma once

#include "OverflowMode.h"
#include "StyleSet.h"

namespace Quillmox {

/// Everything a view draws with once its environment is resolved: no field is left open.
struct EffectiveStyle {
    StyleSet styles = StyleSet::gitHub();
    OverflowMode overflowMode = OverflowMode::Wrap;
    /// The factor on the body font; every em length follows it, point lengths do not.
    qreal fontScale = 1;
    bool textSelection = false;
};

} // namespace Quillmox
