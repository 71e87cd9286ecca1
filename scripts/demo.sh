#!/usr/bin/env bash
# Builds the SDK and runs the demo against a simulated camera.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DORVICA_BUILD_TESTS=OFF
cmake --build build/release -j "$(nproc)"
export ORVICA_SIM=${ORVICA_SIM:-3020}
exec build/release/examples/orvica_hello
