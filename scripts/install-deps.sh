#!/usr/bin/env bash
# Installs what building, running and testing Quarle needs on Debian 12. Safe to run again:
# apt-get is only called when a package is missing.
set -Eeuo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/stop-on-error.sh"

packages=(
    # build
    juce-modules-source cmake ninja-build g++ clang libclang-rt-14-dev pkg-config ccache
    # JUCE's Linux back ends
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libgl-dev
    # the XML parser that reads saved states and preset files
    libexpat1-dev
    # tests and benchmarks
    libgtest-dev libgmock-dev libbenchmark-dev
    # headless application runs: virtual display, paced dummy audio device, screenshots
    xvfb xauth xdotool x11-apps imagemagick fonts-dejavu-core jackd2
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    echo "Installing: ${missing[*]}"
    # Another apt-get or an automatic update may hold the package lock: wait for it (up to ten
    # minutes) instead of failing at once.
    apt=(env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600)
    $sudo "${apt[@]}" update -q
    $sudo "${apt[@]}" install -y -q --no-install-recommends "${missing[@]}"
fi
