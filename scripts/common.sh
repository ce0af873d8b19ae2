# Shared by the run and test scripts: installs what is missing and sets up a cached, parallel build.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
# A failed install stops the calling script at once, with apt's own error above this line.
bash scripts/install-deps.sh || { echo "$(basename "$0"): installing the packages failed" >&2; exit 1; }

export CCACHE_BASEDIR=$root
export CCACHE_SLOPPINESS=time_macros
# The builds carry debug information, for which ccache by default also hashes the build folder's
# path: a fresh clone elsewhere would then miss every cached object.
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
jobs=$(nproc)

# configure BUILD_DIR [cmake options...]
configure() {
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache "$@" > "$dir.configure.log" 2>&1 \
        || { cat "$dir.configure.log"; return 1; }
}
