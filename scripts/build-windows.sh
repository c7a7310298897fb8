#!/usr/bin/env bash
# Cross-builds the Windows deliverables from this tree with Debian's MinGW-w64 toolchain: the VST3
# and AAX modules, the Binaural Monitor's VST3 module, Tessaphone Control, tessaphone-convert and
# the Windows test programs.
#
# The third-party libraries that Debian ships only for Linux (libpng, libjpeg-turbo, hidapi, FFTW,
# libsamplerate, FLAC, libsndfile, expat, libmysofa) and GoogleTest are built from Debian's
# source packages, static, into build-windows/deps/prefix; zlib is Debian's MinGW build, Eigen its headers. The
# sources come through a private deb-src list kept in build-windows/deps/apt, so the machine's
# apt setup is not touched. Each library is built once; later runs reuse it (delete
# build-windows/deps to start over).
#
# Artefacts: build-windows/plugin/TessaphoneConverter_artefacts/Release/{VST3,AAX},
# build-windows/monitor (the Binaural Monitor's VST3), build-windows/control,
# build-windows/convert. `scripts/test-windows.sh` tests them under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

build="${TESSAPHONE_WINDOWS_BUILD:-$root/build-windows}"
deps="$build/deps"
prefix="$deps/prefix"
jobs="${JOBS:-$(nproc)}"
triple=x86_64-w64-mingw32
toolchain="$root/cmake/toolchains/mingw-w64-x86_64.cmake"

# --- packages from Debian --------------------------------------------------------------------
packages=(
    cmake ninja-build ccache pkg-config patch dpkg-dev xz-utils make
    juce-modules-source juce-tools googletest
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-tools libz-mingw-w64-dev libeigen3-dev
    wine wine64 xvfb xauth x11-apps x11-utils xdotool imagemagick libsndfile1-dev
)
scripts/install-packages.sh "${packages[@]}"

# --- Debian source packages ------------------------------------------------------------------
sources=(libpng1.6 libjpeg-turbo hidapi fftw3 libsamplerate flac libsndfile expat)
apt_dir="$deps/apt"
src_dir="$deps/src"
apt_options=(
    -o "Dir::Etc::SourceList=/dev/null"
    -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -o "APT::Sandbox::User=root"
)

# The machine's own Debian mirror for the release it runs (whatever its sources list names: a
# local mirror or a proxy then serves the source packages too); TESSAPHONE_DEBIAN_MIRROR
# overrides it. Read from apt's view of its package lists, so both list formats count; awk reads
# to the end so that apt-cache is never cut off mid-write. Debian's own address when apt knows
# of none (no package lists yet).
debian_mirror()
{
    if [ -n "${TESSAPHONE_DEBIAN_MIRROR:-}" ]; then
        echo "$TESSAPHONE_DEBIAN_MIRROR"
        return
    fi
    local codename found
    codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
    found="$(apt-cache policy 2>/dev/null | awk -v want="n=$codename," '
        $1 ~ /^[0-9]+$/ && $2 ~ /^(https?|file):/ { uri = $2; next }
        $1 == "release" && index($2, "o=Debian,") && index($2, want) && index($2, "c=main") && uri != "" && mirror == "" { mirror = uri }
        { uri = "" }
        END { print mirror }' || true)"
    if [ -z "$found" ]; then
        echo "build-windows: no Debian mirror for $codename in apt's lists; using http://deb.debian.org/debian" >&2
        found="http://deb.debian.org/debian"
    fi
    echo "$found"
}

# fetched <source package>: its .dsc is here and so is every file it lists, with the checksum
# it names (a download cut short or refused leaves the .dsc alone).
fetched()
{
    local dsc
    dsc="$(compgen -G "$src_dir/${1}_*.dsc" | head -n 1)" || return 1
    awk '/^Checksums-Sha256:/ { on = 1; next } on && /^ / { print $1 "  " $3; next } { on = 0 }' "$dsc" |
        (cd "$src_dir" && sha256sum --check --status 2>/dev/null)
}

fetch_sources()
{
    local wanted=()
    for s in "${sources[@]}"; do
        fetched "$s" || wanted+=("$s")
    done
    [ ${#wanted[@]} -eq 0 ] && return 0

    local mirror codename
    mirror="$(debian_mirror)"
    codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
    echo "build-windows: source packages from $mirror ($codename)"
    mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$src_dir"
    cat > "$apt_dir/sources.list.d/debian-src.sources" <<EOF
Types: deb-src
URIs: $mirror
Suites: $codename
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    apt-get "${apt_options[@]}" update
    (cd "$src_dir" && apt-get "${apt_options[@]}" source --download-only "${wanted[@]}")
}

# libmysofa: the mirrors serve no archive of the release's own source package (1.3.1), only the
# upstream archive of the next release's (1.3.3, Debian trixie), fetched from the same pool by
# name through apt's own downloader (so apt's proxy settings apply), which checks it against the
# checksum trixie's source index gives for it. It is built as released (the mirrors serve no
# archive of Debian's patches for it either).
mysofa_archive="libmysofa_1.3.3+dfsg.orig.tar.xz"
mysofa_sha256="6c922f696a690fc8f18ac453dccf6dba905886da08a2e510653a69649bb75f70"
fetch_mysofa()
{
    local file="$src_dir/$mysofa_archive"
    if [ -f "$file" ] && echo "$mysofa_sha256  $file" | sha256sum --check --status; then
        return 0
    fi
    mkdir -p "$src_dir"
    rm -f "$file"
    local url
    url="$(debian_mirror)/pool/main/libm/libmysofa/${mysofa_archive//+/%2b}"
    echo "build-windows: $url"
    if ! /usr/lib/apt/apt-helper -o "APT::Sandbox::User=root" -o "Acquire::Source-Symlinks=false" download-file "$url" "$file" "SHA256:$mysofa_sha256"; then
        rm -f "$file" "$file.FAILED"
        echo "build-windows: could not fetch $mysofa_archive with SHA-256 $mysofa_sha256; a mirror that" \
            "carries Debian 13's pool can be named with TESSAPHONE_DEBIAN_MIRROR=URL" >&2
        exit 1
    fi
}

# unpack <source package>: unpacks it with Debian's patches applied; prints the folder.
unpack()
{
    local dsc
    dsc="$(compgen -G "$src_dir/${1}_*.dsc" | head -n 1)"
    local dir="$deps/work/$1"
    rm -rf "$dir"
    mkdir -p "$deps/work"
    dpkg-source --no-check -x "$dsc" "$dir" >&2
    echo "$dir"
}

# built <name>: true when the library was built by an earlier run with the same recipe.
built() { [ -f "$deps/stamps/$1" ] && [ "$(cat "$deps/stamps/$1")" = "$2" ]; }
mark_built() { mkdir -p "$deps/stamps"; echo "$2" > "$deps/stamps/$1"; }

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.ccache}"
cmake_dep()
{
    local name="$1" src="$2"
    shift 2
    local bdir="$deps/build/$name"
    rm -rf "$bdir"
    cmake -S "$src" -B "$bdir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTESSAPHONE_WINDOWS_DEPS="$prefix" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
        -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@"
    cmake --build "$bdir" --parallel "$jobs"
    cmake --install "$bdir"
}

build_dependencies()
{
    fetch_sources
    mkdir -p "$prefix"
    local dir recipe

    recipe="libpng 1.6.39 static"
    if ! built libpng "$recipe"; then
        dir="$(unpack libpng1.6)"
        cmake_dep libpng "$dir" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON
        mark_built libpng "$recipe"
    fi

    # With its internal header, as Debian installs it: the framework's JPEG loader includes it.
    recipe="libjpeg-turbo 2.1.5 static, no SIMD, jpegint.h, boolean"
    if ! built libjpeg "$recipe"; then
        dir="$(unpack libjpeg-turbo)"
        cmake_dep libjpeg "$dir" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF
        install -m 0644 "$dir/jpegint.h" "$prefix/include/"
        # The framework includes the header inside a namespace of its own and wants the type
        # boolean there, also when the system's rpcndr.h has declared it already.
        sed -i 's|^#ifndef __RPCNDR_H__.*|#if 1 /* declared even after rpcndr.h (the same type) */|' "$prefix/include/jconfig.h"
        mark_built libjpeg "$recipe"
    fi

    recipe="hidapi 0.13.1 static, Windows back-end"
    if ! built hidapi "$recipe"; then
        dir="$(unpack hidapi)"
        cmake_dep hidapi "$dir" -DHIDAPI_BUILD_HIDTEST=OFF
        mark_built hidapi "$recipe"
    fi

    # Single precision with SSE2, AVX and AVX2 kernels (chosen at run time), static.
    recipe="fftw 3.3.10 float sse2 avx avx2 static"
    if ! built fftw "$recipe"; then
        dir="$(unpack fftw3)"
        (
            cd "$dir"
            ./configure --host=$triple --prefix="$prefix" --enable-float --enable-sse2 --enable-avx --enable-avx2 \
                --enable-static --disable-shared --disable-fortran --disable-doc --with-our-malloc \
                CC="ccache $triple-gcc-posix" CFLAGS="-O2"
            make -j"$jobs"
            make install
        )
        mark_built fftw "$recipe"
    fi

    # The resampling of filter responses to the processing rate.
    recipe="libsamplerate 0.2.2 static"
    if ! built libsamplerate "$recipe"; then
        dir="$(unpack libsamplerate)"
        cmake_dep libsamplerate "$dir" -DBUILD_TESTING=OFF -DLIBSAMPLERATE_EXAMPLES=OFF -DLIBSAMPLERATE_INSTALL=ON
        mark_built libsamplerate "$recipe"
    fi

    recipe="flac 1.4.2 static, no Ogg"
    if ! built flac "$recipe"; then
        dir="$(unpack flac)"
        cmake_dep flac "$dir" -DWITH_OGG=OFF -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
            -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF
        # A static libFLAC's users must say so, or its header declares the functions as DLL imports.
        sed -i 's/^Cflags: .*/& -DFLAC__NO_DLL/' "$prefix/lib/pkgconfig/flac.pc"
        mark_built flac "$recipe"
    fi

    # The formats that need no codec library (WAV, RF64, Wave64, AIFF, CAF, ...).
    recipe="libsndfile 1.2.0 static, no external codecs"
    if ! built libsndfile "$recipe"; then
        dir="$(unpack libsndfile)"
        cmake_dep libsndfile "$dir" -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF -DBUILD_PROGRAMS=OFF \
            -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DENABLE_CPACK=OFF -DINSTALL_PKGCONFIG_MODULE=ON
        mark_built libsndfile "$recipe"
    fi

    # The XML reader of stored states and iXML chunks (the library sits in expat/ of the source).
    recipe="expat 2.5.0 static, XML_DTD 1"
    if ! built expat "$recipe"; then
        dir="$(unpack expat)"
        # Debian's security patches test `XML_DTD == 1`, as its own (autotools) build defines it;
        # the CMake build defines it empty.
        sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' "$dir/expat/expat_config.h.cmake"
        cmake_dep expat "$dir/expat" -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
            -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF -DEXPAT_BUILD_PKGCONFIG=ON
        mark_built expat "$recipe"
    fi

    # SOFA sets for the binaural decoder, with the toolchain's zlib; its default set is installed
    # beside it (share/libmysofa/default.sofa) for the deliverables to carry.
    recipe="libmysofa 1.3.3 static, MinGW zlib"
    if ! built libmysofa "$recipe"; then
        fetch_mysofa
        dir="$deps/work/libmysofa"
        rm -rf "$dir"
        mkdir -p "$dir"
        tar -xJf "$src_dir/$mysofa_archive" -C "$dir" --strip-components=1 --exclude='*/tests/*'
        cmake_dep libmysofa "$dir" -DBUILD_TESTS=OFF -DBUILD_STATIC_LIBS=ON -DCODE_COVERAGE=OFF -DADDRESS_SANITIZE=OFF
        mark_built libmysofa "$recipe"
    fi

    recipe="googletest $(dpkg-query -W -f='${Version}' googletest) static"
    if ! built googletest "$recipe"; then
        cmake_dep googletest /usr/src/googletest -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
        mark_built googletest "$recipe"
    fi
}

start=$(date +%s)
build_dependencies
echo "build-windows: dependencies ready in $(( $(date +%s) - start )) s"

# --- the project -----------------------------------------------------------------------------
start=$(date +%s)
# The framework's CMake package as Debian installs it (the cross build cannot find it by itself).
juce_config="$(dpkg -L juce-modules-source 2>/dev/null | grep '/JUCEConfig.cmake$' | head -n 1 || true)"
if [ -z "$juce_config" ] || [ ! -f "$juce_config" ]; then
    echo "build-windows: JUCEConfig.cmake not found among the files of juce-modules-source (is the package installed?)" >&2
    exit 1
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTESSAPHONE_WINDOWS_DEPS="$prefix" \
    -DJUCE_DIR="$(dirname "$juce_config")" -DEigen3_DIR=/usr/share/eigen3/cmake \
    -DTESSAPHONE_BUILD_BENCHMARKS=OFF -DTESSAPHONE_BUILD_FILTER_TOOLS=OFF
cmake --build "$build" --parallel "$jobs"
echo "build-windows: project built in $(( $(date +%s) - start )) s"
