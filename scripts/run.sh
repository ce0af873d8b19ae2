#!/usr/bin/env bash
# Installs what is missing, builds the standalone application and starts it.
set -Eeuo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/stop-on-error.sh"

# The application opens a window: without a display it cannot start, so say so before building.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: Quarle needs a display (DISPLAY is not set); on a machine without one, run it on a virtual display: xvfb-run -a scripts/run.sh" >&2
    exit 1
fi

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

configure build
cmake --build build --target Quarle_Standalone -j "$jobs"
exec build/Quarle_artefacts/RelWithDebInfo/Standalone/Quarle "$@"
