#!/usr/bin/env bash
# Installs the dependencies, builds the program and starts it in the demo installation (demo/).
set -euo pipefail

raiz=$(cd "$(dirname "$0")/.." && pwd)
"$raiz/scripts/instalar-dependencias.sh"
"$raiz/scripts/compilar.sh" "$raiz/build"
mkdir -p "$raiz/demo"
cd "$raiz/demo"
exec "$raiz/build/app/gerenciador-backup"
