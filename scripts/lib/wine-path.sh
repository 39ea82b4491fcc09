# Sourced after fail-loudly.sh by the scripts that place files in a prefix:
# winepath -u|-w PATH, stopping the script when the path cannot be mapped
# (winepath then prints nothing, and may still exit 0).
wine_path() {
    local path
    path=$(winepath "$1" "$2" 2>/dev/null) && [ -n "$path" ] ||
        fail "winepath $1 cannot map $2 in $WINEPREFIX (remove the prefix to have it made again)"
    echo "$path"
}
