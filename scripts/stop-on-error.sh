# Sourced first by the scripts that run under `set -Eeuo pipefail`: a failed command stops the
# script and says on standard error where it stopped (file, line, exit status) and what that line
# runs, never a silent exit. -E carries the trap into functions, those of sourced files included.
stop_on_error_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

stop_on_error_report() {
    local status=$1 line=$2 command=$3 file=${BASH_SOURCE[1]##*/} text=""
    # A command substitution's subshell inherits the trap; the command that used it reports.
    [ "$BASHPID" = "$$" ] || return 0
    # The line as written names the step better than the command last run: a function that
    # failed reports at its caller, where that command is its own "return 1". Every script that
    # sources this one lives beside it.
    [ -f "$stop_on_error_dir/$file" ] \
        && text=$(sed -n -E "${line}{s/^[[:space:]]+//;p}" "$stop_on_error_dir/$file" 2>/dev/null)
    echo "$(basename "$0"): stopped at $file line $line, status $status: ${text:-$command}" >&2
}
trap 'stop_on_error_report $? "$LINENO" "$BASH_COMMAND"' ERR
