#!/usr/bin/env bash
# Installs what the tests need, builds the programs and the tests once, with the options the Debian
# package is built with, and runs every test; as root, the package is then made from that same
# build and tried on this machine (installed, upgraded, removed, purged).
#   testar.sh                  every test (CI)
#   testar.sh --rapido         only the tests that need nothing but this machine (ctest -L rapido):
#                              the developer's loop, in the same build folder
#   testar.sh --sanitizadores  every test but the package's, built with AddressSanitizer and
#                              UndefinedBehaviorSanitizer, in build-sanitizadores/
# The tests' temporary files go to a folder of their own in memory (/dev/shm), removed at the end.
set -euo pipefail

raiz=$(cd "$(dirname "$0")/.." && pwd)
modo=${1:-}
case "$modo" in
    "" | --rapido | --sanitizadores) ;;
    *) echo "uso: testar.sh [--rapido | --sanitizadores]" >&2; exit 2 ;;
esac

"$raiz/scripts/instalar-dependencias.sh" --testes
# shellcheck source=scripts/opcoes-do-pacote.sh
. "$raiz/scripts/opcoes-do-pacote.sh"
compilacao="$raiz/build-testes"
opcoes=("${opcoes_do_pacote[@]}")
if [ "$modo" = --sanitizadores ]; then
    compilacao="$raiz/build-sanitizadores"
    opcoes=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DGB_SANITIZAR=ON)
fi
# ccache spares a developer's rebuilds; on a fresh machine it only costs its look-ups.
command -v ccache >/dev/null && opcoes+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$raiz" -B "$compilacao" "${opcoes[@]}" -DGB_AVISOS_COMO_ERROS=ON >/dev/null
cmake --build "$compilacao" --parallel "$(nproc)"

temporarios=$(mktemp -d /dev/shm/gerenciador-backup-testes.XXXXXX)
trap 'rm -rf "$temporarios"' EXIT
# Tests run some steps as another account, which must reach its own folders below this one.
chmod 1777 "$temporarios"
export TMPDIR="$temporarios"
cd "$compilacao"
case "$modo" in
    --rapido) ctest --output-on-failure --parallel "$(nproc)" -L rapido ;;
    --sanitizadores) ctest --output-on-failure --parallel "$(nproc)" -LE pacote ;;
    *)
        ctest --output-on-failure --parallel "$(nproc)" -LE pacote
        # The package changes the machine itself: alone, after the others.
        ctest --output-on-failure -L pacote
        ;;
esac
