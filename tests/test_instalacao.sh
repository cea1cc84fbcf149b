#!/usr/bin/env bash
# The installation rules, run into a throwaway DESTDIR: the programs, the menu entry started in the
# installation folder, and the operators' folders (temp and the default backup destination).
#   test_instalacao.sh PASTA_DE_COMPILACAO PASTA_DA_INSTALACAO
set -euo pipefail

compilacao=$1
instalacao=$2
destino=$(mktemp -d)
trap 'rm -rf "$destino"' EXIT

DESTDIR="$destino" cmake --install "$compilacao" --prefix /usr >/dev/null

falha() { echo "FALHOU: $*" >&2; exit 1; }
for programa in gerenciador-backup gerenciador-backup-config gerenciador-backup-cli; do
    [ -x "$destino/usr/bin/$programa" ] || falha "falta $programa"
done
entrada="$destino/usr/share/applications/gerenciador-backup.desktop"
grep -qx "Path=$instalacao" "$entrada" || falha "a entrada do menu não começa em $instalacao"
grep -qx "Exec=gerenciador-backup" "$entrada" || falha "a entrada do menu não chama o programa"
for pasta in temp backup_dados; do
    [ -d "$destino$instalacao/$pasta" ] || falha "falta a pasta $instalacao/$pasta"
done
echo "instalação conferida"
