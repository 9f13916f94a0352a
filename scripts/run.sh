#!/usr/bin/env bash
# Installs what is missing, builds the release configuration and fits the shipped rating example.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release
cmake --build --preset release --target sdtfit
build/release/apps/sdtfit/sdtfit rating examples/rating-example.in
