# Shared by the bench scripts (sourced, not run): the checks and the tool
# installation that every script does the same way. Expects $repo to be set.

die() {
    echo "error: $*" >&2
    exit 1
}

# Outputs of a bench run never land inside the repository.
kempt_check_scratch() {
    case "$1" in
    "$repo" | "$repo"/*) die "SCRATCH must lie outside the repository" ;;
    esac
}

apt_updated=0
# Installs Debian package $2 when command $1 is missing. Returns non-zero when
# the command is still missing afterwards.
ensure_tool() {
    local tool="$1" package="$2"
    command -v "$tool" >/dev/null 2>&1 && return 0
    if [[ "${NO_INSTALL:-0}" == 1 ]] || ! command -v apt-get >/dev/null 2>&1 || [[ $EUID -ne 0 ]]; then
        return 1
    fi
    echo "installing $package ..." >&2
    if [[ $apt_updated == 0 ]]; then
        apt-get update -qq >/dev/null 2>&1 || true
        apt_updated=1
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$package" >/dev/null 2>&1 || true
    command -v "$tool" >/dev/null 2>&1
}
