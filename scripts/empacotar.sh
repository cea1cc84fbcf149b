#!/usr/bin/env bash
# Builds the Debian package of a shop machine from this tree and prints where it is:
#   empacotar.sh [PASTA_DE_COMPILACAO]    (build-pacote/, se omitida)
# A folder configured already (the tests' build, made with the same options) is packed as it is,
# its programs built once for the tests and the package.
set -euo pipefail

raiz=$(cd "$(dirname "$0")/.." && pwd)
compilacao=${1:-"$raiz/build-pacote"}
programas=(gerenciador-backup gerenciador-backup-config gerenciador-backup-cli)

"$raiz/scripts/instalar-dependencias.sh" --pacote
if [ ! -f "$compilacao/CMakeCache.txt" ]; then
    # shellcheck source=scripts/opcoes-do-pacote.sh
    . "$raiz/scripts/opcoes-do-pacote.sh"
    cmake -S "$raiz" -B "$compilacao" "${opcoes_do_pacote[@]}" -DBUILD_TESTING=OFF -DGB_AVISOS_COMO_ERROS=OFF >/dev/null
fi
# Only the programs and their manual pages: the package holds nothing else.
cmake --build "$compilacao" --parallel "$(nproc)" --target "${programas[@]}" paginas_de_manual
rm -f "$compilacao"/*.deb "$compilacao"/*.ddeb
(cd "$compilacao" && cpack -G DEB >/dev/null)
ls "$compilacao"/*.deb
