# Sourced by run.sh and test.sh: installs .ci/packages.txt with apt when needed.
# Skips apt when every package is installed already, or when not root.

tarvo2_packages() {
    sed -e 's/#.*//' -e 's/[[:space:]]//g' "$(dirname "${BASH_SOURCE[0]}")/packages.txt" | grep -v '^$'
}

# Adds to dpkg the architectures that packages are named with (":i386"), so apt finds them.
tarvo2_add_architectures() {
    local arch
    for arch in $(tarvo2_packages | sed -n 's/.*:\([a-z0-9]*\)$/\1/p' | sort -u); do
        if [[ "$arch" != "$(dpkg --print-architecture)" ]] \
            && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
            dpkg --add-architecture "$arch"
        fi
    done
}

tarvo2_install_packages() {
    local missing=()
    local pkg
    while read -r pkg; do
        if [[ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$pkg" 2>/dev/null)" != ii* ]]; then
            missing+=("$pkg")
        fi
    done < <(tarvo2_packages)

    if [[ ${#missing[@]} -eq 0 ]]; then
        return 0
    fi
    if [[ $(id -u) -ne 0 ]]; then
        echo "Missing packages (install them as root): ${missing[*]}" >&2
        return 0
    fi

    echo "Installing: ${missing[*]}"
    tarvo2_add_architectures
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $(tarvo2_packages)
}
