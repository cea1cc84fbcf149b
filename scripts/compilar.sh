#!/usr/bin/env bash
# Configures and builds the project: compilar.sh PASTA_DE_COMPILACAO [opções do cmake...]
set -euo pipefail

raiz=$(cd "$(dirname "$0")/.." && pwd)
pasta=${1:-"$raiz/build"}
shift || true

cmake -S "$raiz" -B "$pasta" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$pasta" --parallel "$(nproc)"
