#!/usr/bin/env bash
# Installs the dependencies, builds with the sanitizers on and runs every test.
set -euo pipefail

raiz=$(cd "$(dirname "$0")/.." && pwd)
"$raiz/scripts/instalar-dependencias.sh" --testes
"$raiz/scripts/compilar.sh" "$raiz/build-testes" -DGB_SANITIZAR=ON
cd "$raiz/build-testes"
ctest --output-on-failure --parallel "$(nproc)"
