#!/bin/sh
# Builds Google Benchmark as a Release library into PREFIX (once; later runs find it there).
# Debian's libbenchmark is built without NDEBUG and warns that its timings may be affected, so
# the benchmarks link a Release build made from the same Debian source package. The source is
# fetched with apt through a private source list and state folder: the system's apt setup is
# left as it is. Prints nothing but errors; exits 0 when PREFIX holds the library.
#
#   bench/release-benchmark.sh PREFIX
set -eu

prefix=$1
if [ -f "$prefix/lib/cmake/benchmark/benchmarkConfig.cmake" ]; then exit 0; fi

work=$prefix.src
rm -rf "$work"
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/parts" "$work/get"
cat >"$work/parts/source.sources" <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
apt_private() {
  apt-get -qq -o Dir::State::Lists="$work/lists" -o Dir::Etc::SourceList=/dev/null \
    -o Dir::Etc::SourceParts="$work/parts" -o Dir::Cache="$work/cache" "$@"
}
apt_private update >/dev/null
(cd "$work/get" && apt_private source --download-only benchmark >/dev/null 2>&1)
orig=$(ls "$work"/get/benchmark_*.orig.tar.* | head -n 1)
tar -xf "$orig" -C "$work"
src=$(find "$work" -maxdepth 1 -type d -name 'benchmark-*' | head -n 1)

cmake -S "$src" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DBENCHMARK_ENABLE_TESTING=OFF \
  -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF \
  -DBENCHMARK_INSTALL_DOCS=OFF >/dev/null
cmake --build "$work/build" >/dev/null
cmake --install "$work/build" >/dev/null
rm -rf "$work"
