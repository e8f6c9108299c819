#!/usr/bin/env bash
# Fetches MapLibre GL JS (npm package maplibre-gl, BSD-3-Clause), the map
# library of the OpenStreetMap e-map page, into $1 (default
# .deps/maplibre-gl): its browser build and style sheet and its licence,
# pinned by version and sha512 integrity. npm only downloads the tarball (no
# install, no package scripts). Idempotent: a folder already holding this
# version is left as it is. The client's resources take the files from there
# under the names the page loads (orv_app/client/registry/resources.cmake).
set -euo pipefail
cd "$(dirname "$0")/.."
DEST=${1:-.deps/maplibre-gl}
PKG=maplibre-gl
VERSION=4.7.1
SHA512=lgL7XpIwsgICiL82ITplfS7IGwrB1OJIw/pCvprDp2dhmSSEBgmPzYRvwYYYvJGJD7fxUv1Tvpih4nZ6VrLuaA==

if [ "$(cat "$DEST/VERSION" 2>/dev/null)" = "$VERSION $SHA512" ]; then
  exit 0
fi
command -v npm >/dev/null || { echo "fetch-maplibre: npm is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent --ignore-scripts --cache "$work/npm-cache" "$PKG@$VERSION" >/dev/null)
got=$(openssl dgst -sha512 -binary "$work/$PKG-$VERSION.tgz" | base64 -w0)
if [ "$got" != "$SHA512" ]; then
  echo "fetch-maplibre: $PKG-$VERSION.tgz has sha512 $got, expected $SHA512; not unpacked" >&2
  exit 1
fi
tar xzf "$work/$PKG-$VERSION.tgz" -C "$work" package/dist/maplibre-gl.js package/dist/maplibre-gl.css package/LICENSE.txt
mkdir -p "$work/out"
mv "$work"/package/dist/maplibre-gl.js "$work"/package/dist/maplibre-gl.css "$work"/package/LICENSE.txt "$work/out/"
echo "$VERSION $SHA512" >"$work/out/VERSION"
rm -rf "$DEST"
mkdir -p "$(dirname "$DEST")"
mv "$work/out" "$DEST"
