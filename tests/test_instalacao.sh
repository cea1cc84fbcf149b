#!/usr/bin/env bash
# The installation rules, run into a throwaway DESTDIR with the prefix chosen at install time: the
# programs, the menu entry started in the installation folder, the scheduled backup's units naming
# the programs where they went, and the settings file, never replacing one already there.
#   test_instalacao.sh PASTA_DE_COMPILACAO PASTA_DA_INSTALACAO
set -euo pipefail

compilacao=$1
instalacao=$2
area=$(mktemp -d)
trap 'rm -rf "$area"' EXIT
falha() { echo "FALHOU: $*" >&2; exit 1; }

# Each row: the prefix given at install time and where the units must go.
while read -r prefixo unidades; do
    destino="$area/$prefixo"
    DESTDIR="$destino" cmake --install "$compilacao" --prefix "$prefixo" >/dev/null
    for programa in gerenciador-backup gerenciador-backup-config gerenciador-backup-cli; do
        [ -x "$destino$prefixo/bin/$programa" ] || falha "falta $programa em $prefixo/bin"
    done
    entrada="$destino$prefixo/share/applications/gerenciador-backup.desktop"
    grep -qx "Path=$instalacao" "$entrada" || falha "a entrada do menu não começa em $instalacao"
    grep -qx "Exec=gerenciador-backup" "$entrada" || falha "a entrada do menu não chama o programa"
    servico="$destino$unidades/gerenciador-backup.service"
    grep -qx "ExecStart=$prefixo/bin/gerenciador-backup-cli backup" "$servico" ||
        falha "com --prefix $prefixo, o serviço chama $(grep ExecStart "$servico")"
    [ -f "$destino$unidades/gerenciador-backup.timer" ] || falha "falta o temporizador em $unidades"
    # The operators' folders are made on the machine (the package's scripts), never into DESTDIR.
    [ ! -e "$destino$instalacao" ] || falha "a instalação pôs $instalacao em DESTDIR"
done <<LINHAS
/usr /lib/systemd/system
/usr/local /usr/local/lib/systemd/system
/opt/gb /opt/gb/lib/systemd/system
LINHAS

configuracao="$area/usr/etc/xdg/gerenciador-backup/gerenciador-backup.ini"
[ "$(stat -c %a "$configuracao")" = 640 ] || falha "o arquivo de configuração não é só do dono e do grupo"
if grep -v '^;' "$configuracao" | grep -q '='; then falha "o arquivo de configuração muda um padrão"; fi
printf '[tabelas]\nsenha1=da-loja\n' > "$configuracao"
DESTDIR="$area/usr" cmake --install "$compilacao" --prefix /usr >/dev/null
grep -qx "senha1=da-loja" "$configuracao" || falha "a instalação trocou o arquivo de configuração que havia"
echo "instalação conferida"
