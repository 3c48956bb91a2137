# Sourced by the test scripts. center runs $program with a private home
# ($home) and the Center's folders under $work, the mock of the checkout
# ($source) and the distribution files of the build ($build).
center() {
  env -i \
    "HOME=$home" \
    "XDG_DATA_HOME=$home/.local/share" \
    "XDG_CONFIG_HOME=$home/.config" \
    "XDG_CACHE_HOME=$home/.cache" \
    "QL_CENTER_DIR=$work/center" \
    "QL_CENTER_LOG=$work/logs/Center.log" \
    "QL_CENTER_CACHE=$work/cache" \
    "QL_CENTER_DIST=$build/dist/dist" \
    "QL_CENTER_STAGED=$build/dist/staged" \
    "QL_CENTER_MOCK=$source/server/mock/mock_server.py" \
    "QL_CENTER_SCRATCH=$work/scratch" \
    "PATH=/usr/bin:/bin" \
    "$program" "$@"
}
