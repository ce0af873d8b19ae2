#!/usr/bin/env bash
# Installs what is missing, builds the standalone application and starts it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

mkdir -p build
configure build
cmake --build build --target Quarle_Standalone -j "$jobs"
exec build/Quarle_artefacts/RelWithDebInfo/Standalone/Quarle "$@"
