#!/usr/bin/env bash
# Installs the dependencies, builds with the sanitizers on and runs every test, then builds the
# Debian package and tries it on this machine.
set -euo pipefail

raiz=$(cd "$(dirname "$0")/.." && pwd)
"$raiz/scripts/instalar-dependencias.sh" --testes
"$raiz/scripts/compilar.sh" "$raiz/build-testes" -DGB_SANITIZAR=ON
cd "$raiz/build-testes"
ctest --output-on-failure --parallel "$(nproc)"
# The Debian package, installed on this machine with apt and taken away again: only as root.
if [ "$(id -u)" -eq 0 ]; then
    "$raiz/tests/test_pacote.sh"
else
    echo "Teste do pacote Debian pulado: ele instala e remove o pacote, e precisa do root."
fi
