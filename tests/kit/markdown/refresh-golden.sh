#!/usr/bin/env bash
# Rewrites the golden dumps (data/golden/*.dump) from the parser as it is now. Review the result
# with `git diff` before committing: every change there is a change in what documents show.
# Usage: tests/kit/markdown/refresh-golden.sh [build-dir]   (default: build/test)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:-$root/build/test}
cmake --build "$build" --target kit_markdown_parser -j3
QUILLMOX_UPDATE_GOLDEN=1 QT_QPA_PLATFORM=offscreen "$build/tests/kit/markdown/kit_markdown_parser" golden
git -C "$root" status --short -- tests/kit/markdown/data/golden
