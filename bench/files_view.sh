#!/usr/bin/env bash
# The files view offscreen: a save folder of COUNT files (first paint, one search letter,
# scrolling) and PHOTOS photos of 12 megapixels (first thumbnails cold and warm, peak memory),
# each beside the stock Qt way.
source "$(dirname "$0")/common.sh"
COUNT=${COUNT:-100000}
PHOTOS=${PHOTOS:-500}
# The photos are hard links of one: each has a name (and thumbnail) of its own, at no disk cost.
"$BUILD_DIR/bench/files_view_bench" "$WORK" "$COUNT" "$PHOTOS"
