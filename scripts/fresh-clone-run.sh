#!/usr/bin/env bash
# The README's first command as a new user meets it: `git clone` of SOURCE_DIR's committed HEAD,
# then `scripts/run.sh` in the clone, on a virtual display with a paced dummy JACK server and a new
# home folder. run.sh must install what is missing, configure, build and open the application's
# window; Ctrl+C (SIGINT) then quits it with status 0.
#
# The clone's build shares the caller's compiler cache (common.sh makes cached objects independent
# of the folder), so after the release build it only links. Everything it writes stays in one
# temporary folder that is removed at the end, the clone and its build folder with it. run.sh
# starts the application as the calling user: as root the editor writes its machine-wide settings
# under /var (see headless-session.sh). Root keeps its own compiler cache (an ordinary user could
# not share it), so under root the run gets a private mount namespace in which /var is an overlay
# whose changes land in the temporary folder.
# Usage: fresh-clone-run.sh SOURCE_DIR
set -u
source_dir=$1
# The clone builds the application; nothing is copied for another user.
app=

source "$(dirname "${BASH_SOURCE[0]}")/headless-session.sh"

# The caller's cache, found before HOME moves to the temporary folder.
export CCACHE_DIR=${CCACHE_DIR:-$(ccache -k cache_dir)}

headless_prepare fresh-clone-run
# Every compilation of the clone's build, for the summary of cache hits below.
export CCACHE_STATSLOG=$work/ccache-stats.log

# The whole run (run.sh, its build, then the application it becomes) is one process group, so
# that a failure stops the build too before the folder goes.
run_pid=""
trap '[ -z "$run_pid" ] || kill -9 -- "-$run_pid" 2>/dev/null; headless_cleanup' EXIT

git clone --quiet "$source_dir" "$work/clone" > "$work/clone.log" 2>&1 \
    || { cat "$work/clone.log"; fail "git clone of $source_dir failed"; }
echo "fresh-clone-run: a clone of $source_dir at $(git -C "$work/clone" log --oneline -1)"

headless_seed_host_settings
headless_start 1280x1024x24

run=(env "${launch_signals[@]}" HOME="$HOME" DISPLAY="$DISPLAY" JACK_DEFAULT_SERVER="$JACK_DEFAULT_SERVER" JACK_NO_AUDIO_RESERVATION=1
     scripts/run.sh)
if [ "$(id -u)" -eq 0 ]; then
    mkdir -p "$work/var-changes" "$work/var-overlay-work"
    run=(unshare --mount --propagation private
         sh -c 'mount -t overlay overlay -o "lowerdir=/var,upperdir=$1,workdir=$2" /var && shift 2 && exec "$@"'
         sh "$work/var-changes" "$work/var-overlay-work" "${run[@]}")
fi

# setsid makes the run a process group of its own without a fork: run.sh, and the application it
# executes in its place, keep this process id.
started=$SECONDS
(cd "$work/clone" && exec setsid "${run[@]}") > "$work/app.log" 2>&1 &
run_pid=$!
app_pid=$run_pid

# The build comes first: the wait is long enough for one from an empty cache on a busy machine.
# It stops early when run.sh ended, which is told apart afterwards.
build_limit=1200
wait_for "$build_limit" headless_window_or_exit "$run_pid"
if ! kill -0 "$run_pid" 2>/dev/null; then
    wait "$run_pid"
    rc=$?
    app_pid=""
    fail "scripts/run.sh exited with status $rc after $((SECONDS - started)) s, with no window"
fi
xdotool search --onlyvisible --name '^Quarle$' 2>/dev/null | grep -q . \
    || fail "no window named Quarle appeared within $build_limit s of starting scripts/run.sh"
echo "fresh-clone-run: the window is mapped $((SECONDS - started)) s after scripts/run.sh started"
echo "fresh-clone-run: the compiler cache during the clone's build:"
ccache --show-log-stats 2>&1 | sed -n -E 's/^ *(Hits|Misses|Cacheable calls|Uncacheable calls|Errors):/    &/p'

headless_quit INT "the application started by scripts/run.sh"
run_pid=""
echo "fresh-clone-run: PASS"
