# Sourced by every script: stop at the first command that fails and say
# which (script, line, command) with its exit code; `fail MESSAGE` stops
# with a message of the script's own, `usage ARGUMENTS` with its usage.
set -Eeuo pipefail
script_name=${0##*/}

fail() {
    echo "$script_name: $*" >&2
    exit 1
}

usage() {
    echo "usage: $0 $*" >&2
    exit 2
}

# Reported once, by the script itself: a failure inside $(...) or a
# pipeline shows as the command that contained it.
trap 'status=$?
[ "$BASH_SUBSHELL" -ne 0 ] ||
    echo "$script_name: failed (exit $status) at line $LINENO: $BASH_COMMAND" >&2
exit "$status"' ERR
