#!/usr/bin/env bash
# Builds the Debian package of a shop machine from this tree and prints where it is:
#   empacotar.sh [PASTA_DE_COMPILACAO]    (build-pacote/, se omitida)
set -euo pipefail

raiz=$(cd "$(dirname "$0")/.." && pwd)
compilacao=${1:-"$raiz/build-pacote"}
programas=(gerenciador-backup gerenciador-backup-config gerenciador-backup-cli)

"$raiz/scripts/instalar-dependencias.sh" --pacote
# Debian's hardening for what runs as root and as the service user: fortified functions, stack
# protection, read-only relocations bound at start.
bandeira() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cmake -S "$raiz" -B "$compilacao" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS="$(bandeira CPPFLAGS) $(bandeira CXXFLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(bandeira LDFLAGS)" \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
# Only the programs and their manual pages are built: the package holds nothing else.
cmake --build "$compilacao" --parallel "$(nproc)" --target "${programas[@]}" paginas_de_manual
rm -f "$compilacao"/*.deb
(cd "$compilacao" && cpack -G DEB >/dev/null)
ls "$compilacao"/*.deb
