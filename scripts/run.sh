#!/usr/bin/env bash
# Installs what is missing, builds the standalone application and starts it.
set -Eeuo pipefail
# A failed step stops the script and says which one, from whichever file it ran in (a sourced one
# included; -E carries the trap into functions). A command substitution reports through the
# command that used it, not again from its own subshell.
trap 'failed_status=$?; [ "$BASHPID" != "$$" ] || echo "$(basename "$0"): stopped: ${BASH_SOURCE[0]##*/} line $LINENO: \"$BASH_COMMAND\" failed with status $failed_status" >&2' ERR

# The application opens a window: without a display it cannot start, so say so before building.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "run.sh: Quarle needs a display (DISPLAY is not set); on a machine without one, run it on a virtual display: xvfb-run -a scripts/run.sh" >&2
    exit 1
fi

source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

configure build
cmake --build build --target Quarle_Standalone -j "$jobs"
exec build/Quarle_artefacts/RelWithDebInfo/Standalone/Quarle "$@"
