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

# configure BUILD_DIR [NAME=VALUE...]: configures BUILD_DIR for one set of options, every one of
# them given to CMake each time, so that a folder left from an earlier run keeps no stale cache
# value. The NAMEs, with the release build's values as defaults:
#   compiler=gcc       gcc or clang
#   sanitize=          QUARLE_SANITIZE: empty, "address;undefined", "undefined" or "thread"
#   fuzz=OFF           QUARLE_FUZZ
#   bench=ON           QUARLE_BUILD_BENCH
# CMake cannot change the compiler of a configured folder: one configured with another compiler is
# emptied first.
configure() {
    local dir=$1; shift
    local compiler=gcc sanitize="" fuzz=OFF bench=ON arg
    for arg in "$@"; do
        case "$arg" in
            compiler=*) compiler=${arg#*=} ;;
            sanitize=*) sanitize=${arg#*=} ;;
            fuzz=*)     fuzz=${arg#*=} ;;
            bench=*)    bench=${arg#*=} ;;
            *) echo "configure: unknown option $arg" >&2; return 1 ;;
        esac
    done
    local cc cxx
    case "$compiler" in
        gcc)   cc=gcc;   cxx=g++ ;;
        clang) cc=clang; cxx=clang++ ;;
        *) echo "configure: unknown compiler $compiler" >&2; return 1 ;;
    esac
    cc=$(command -v "$cc") && cxx=$(command -v "$cxx") \
        || { echo "configure: $compiler is not installed" >&2; return 1; }

    # The compilers a configured folder was made with, compared by the programs they run (the
    # default c++ and g++ are one program). A folder never configured (a fresh clone) has no cache
    # to read: the callers run under `set -e -o pipefail`, where a failed read would end them.
    local cache=$dir/CMakeCache.txt lang requested cached
    for lang in C CXX; do
        [ "$lang" = C ] && requested=$cc || requested=$cxx
        cached=""
        if [ -f "$cache" ]; then
            cached=$(sed -n -E "/^CMAKE_${lang}_COMPILER:[A-Z]+=/{s///p;q}" "$cache")
        fi
        if [ -n "$cached" ] && [ "$(readlink -f "$cached")" != "$(readlink -f "$requested")" ]; then
            echo "configure: $dir was configured with $cached; emptying it for $requested"
            rm -rf "$dir"
            break
        fi
        # The same program under the name the cache holds, so CMake sees no change.
        [ -z "$cached" ] || { [ "$lang" = C ] && cc=$cached || cxx=$cached; }
    done
    mkdir -p "$dir"

    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
        -DQUARLE_BUILD_TESTS=ON -DQUARLE_SANITIZE="$sanitize" -DQUARLE_FUZZ="$fuzz" -DQUARLE_BUILD_BENCH="$bench" \
        > "$dir.configure.log" 2>&1 \
        || { cat "$dir.configure.log"; return 1; }
}
