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

# Adds Debian's source packages (deb-src of bookworm's main suite) in a sources file of its own, for
# tools/windeps.sh, which builds libpng and libjpeg-turbo for Windows from them. Only as root;
# the next apt-get update reads it.
tarvo2_add_source_entries() {
    local file=/etc/apt/sources.list.d/tarvo2-deb-src.sources
    if [[ -f "$file" ]]; then
        return 0
    fi
    if [[ $(id -u) -ne 0 ]]; then
        echo "No deb-src entry for bookworm (as root: run tools/windeps.sh once, or add one)" >&2
        return 1
    fi
    cat >"$file" <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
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
        tarvo2_generate_locales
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
    tarvo2_generate_locales
}

# The locales the number-text tests switch to; no test may skip for want of them.
tarvo2_locales() {
    echo de_DE.UTF-8 fr_FR.UTF-8
}

# Generates the locales of tarvo2_locales that are missing (package locales). Only as root.
tarvo2_generate_locales() {
    local wanted=() loc
    for loc in $(tarvo2_locales); do
        if ! locale -a 2>/dev/null | grep -qix "${loc/UTF-8/utf8}"; then
            wanted+=("$loc")
        fi
    done
    if [[ ${#wanted[@]} -eq 0 ]]; then
        return 0
    fi
    if [[ $(id -u) -ne 0 ]]; then
        echo "Missing locales (as root: add them to /etc/locale.gen, then run locale-gen): ${wanted[*]}" >&2
        return 0
    fi
    echo "Generating locales: ${wanted[*]}"
    for loc in "${wanted[@]}"; do
        if ! grep -q "^${loc} UTF-8" /etc/locale.gen 2>/dev/null; then
            echo "${loc} UTF-8" >>/etc/locale.gen
        fi
    done
    locale-gen
}
