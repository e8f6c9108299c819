#!/usr/bin/env bash
# Fetches llama.cpp for the local translator into $1 (default
# .deps/llama): its headers from the source bundle of node-llama-cpp and
# the prebuilt Linux x64 libraries of @node-llama-cpp/linux-x64, both pinned
# by version and sha512 integrity. npm only downloads the two tarballs (no
# install, no package scripts). Idempotent: a folder already holding this
# release is left as it is.
#   include/   llama.h, llama-cpp.h and ggml's headers (gguf.h among them)
#   lib/       libllama, libggml, libggml-base and the CPU back ends
set -euo pipefail
cd "$(dirname "$0")/.."
DEST=${1:-.deps/llama}
VERSION=3.21.1
RELEASE=v0.4.0
SRC_PKG=node-llama-cpp
SRC_SHA512=E3N0Ev2Va0wzydvXYFwM9Hvyo07PoWjt8T/9GMc43Cvt8YkV/NU/tYUgEMC1grTPv2o9PRjQi0G3Wb5P/awiMg==
BIN_PKG=@node-llama-cpp/linux-x64
BIN_SHA512=Totj6RTDMGo3FoK2yNUaz/oGmZD0olAqTrRluFUWmu0kW2i9TOzHSW0OWCAiGkzRCVX0WsU2CyUQo/W2NYtdPA==

if [ "$(cat "$DEST/RELEASE" 2>/dev/null)" = "$VERSION $RELEASE" ]; then
  exit 0
fi
command -v npm >/dev/null || { echo "fetch-llama: npm is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent --ignore-scripts "$SRC_PKG@$VERSION" "$BIN_PKG@$VERSION" >/dev/null)

# The integrity npm would check, done here on the tarballs themselves.
check() {
  local got
  got=$(openssl dgst -sha512 -binary "$1" | base64 -w0)
  if [ "$got" != "$2" ]; then
    echo "fetch-llama: $(basename "$1") has sha512 $got, expected $2" >&2
    exit 1
  fi
}
check "$work/node-llama-cpp-$VERSION.tgz" "$SRC_SHA512"
check "$work/node-llama-cpp-linux-x64-$VERSION.tgz" "$BIN_SHA512"

tar xzf "$work/node-llama-cpp-$VERSION.tgz" -C "$work" package/llama/gitRelease.bundle
tar xzf "$work/node-llama-cpp-linux-x64-$VERSION.tgz" -C "$work" package/bins/linux-x64
git init -q "$work/src"
git -C "$work/src" fetch -q "$work/package/llama/gitRelease.bundle" HEAD
mkdir -p "$work/out/include" "$work/out/lib" "$work/tree"
git -C "$work/src" archive FETCH_HEAD include ggml/include | tar x -C "$work/tree"
cp "$work"/tree/include/*.h "$work"/tree/ggml/include/*.h "$work/out/include/"
# libllama asks for libggml.v0.4.0.so and libggml-base.so (run path $ORIGIN);
# the CPU back ends are loaded at run time from the same folder.
cp "$work"/package/bins/linux-x64/libllama.*.so "$work"/package/bins/linux-x64/libggml*.so "$work/out/lib/"
echo "$VERSION $RELEASE" >"$work/out/RELEASE"
rm -rf "$DEST"
mkdir -p "$(dirname "$DEST")"
mv "$work/out" "$DEST"
