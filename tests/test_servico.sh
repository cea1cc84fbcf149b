#!/usr/bin/env bash
# The scheduled backup as the system would run it: the installed service and timer pass
# systemd-analyze verify, and the service's command line, run as an unprivileged user of the
# operators' group in the service's working directory, makes a complete backup.
#   test_servico.sh PASTA_DE_COMPILACAO
set -euo pipefail

compilacao=$1
area=$(mktemp -d)
trap 'rm -rf "$area"' EXIT
falha() { echo "FALHOU: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "precisa do superusuário (setpriv)"; exit 77; }

DESTDIR="$area/raiz" cmake --install "$compilacao" >/dev/null
unidades=$(dirname "$(find "$area/raiz" -name gerenciador-backup.service)")
servico="$unidades/gerenciador-backup.service"
valor() { sed -n "s/^$1=//p" "$servico"; }
comando=$(valor ExecStart)
programa=${comando%% *}
[ -x "$area/raiz$programa" ] || falha "o serviço chama $programa, que não foi instalado"

# systemd checks the programs the units name: a copy of them pointing into the installation made,
# the templates the window starts as one instance each.
mkdir "$area/unidades"
na_instalacao() { sed "s|^ExecStart=|ExecStart=$area/raiz|; s|^ExecStopPost=+|ExecStopPost=+$area/raiz|" "$1"; }
na_instalacao "$servico" > "$area/unidades/gerenciador-backup.service"
cp "$unidades/gerenciador-backup.timer" "$unidades/gerenciador-backup-teste.timer" "$area/unidades/"
[ -f "$unidades/gerenciador-backup-teste.service" ] || falha "falta a unidade gerenciador-backup-teste.service"
na_instalacao "$unidades/gerenciador-backup-teste.service" > "$area/unidades/gerenciador-backup-teste.service"
grep -qx "ExecStart=.*/gerenciador-backup-cli testar-restauracao --se-devido" "$unidades/gerenciador-backup-teste.service" ||
    falha "o teste de restauração não chama testar-restauracao --se-devido"
for tarefa in verificar restaurar testar; do
    [ -f "$unidades/gerenciador-backup-$tarefa@.service" ] || falha "falta a unidade gerenciador-backup-$tarefa@.service"
    na_instalacao "$unidades/gerenciador-backup-$tarefa@.service" \
        > "$area/unidades/gerenciador-backup-$tarefa@05.03.2021.service"
done
saida=$(systemd-analyze verify "$area"/unidades/* 2>&1) || falha "systemd-analyze verify: $saida"
# Only what it says of our units counts: a machine without a running systemd has remarks of its own.
if grep -q "gerenciador-backup" <<<"$saida"; then falha "systemd-analyze verify: $saida"; fi
# The backup reads the whole data folder and nothing more than that; the verification needs no power;
# only the restore is root, for the owners it gives back; none may gain privileges.
linha() { sed -n "s/^$2=//p" "$unidades/$1"; }
[ "$(linha gerenciador-backup.service AmbientCapabilities)" = CAP_DAC_READ_SEARCH ] &&
    [ "$(linha gerenciador-backup.service CapabilityBoundingSet)" = CAP_DAC_READ_SEARCH ] ||
    falha "o backup não tem só a capacidade de ler tudo"
[ -z "$(linha gerenciador-backup-verificar@.service CapabilityBoundingSet)" ] || falha "a verificação tem capacidades"
[ "$(linha gerenciador-backup-restaurar@.service User)" = root ] || falha "a restauração não é do root"
for unidade in gerenciador-backup.service gerenciador-backup-verificar@.service gerenciador-backup-restaurar@.service; do
    [ "$(linha "$unidade" NoNewPrivileges)" = yes ] && [ "$(linha "$unidade" ProtectSystem)" = full ] ||
        falha "$unidade sem NoNewPrivileges ou ProtectSystem"
    [ "$(linha "$unidade" RuntimeDirectoryMode)" = 0750 ] || falha "$unidade não deixa o grupo ler o seu estado"
done
# After every run, however it ended, the metrics are written as root where the node exporter reads.
for unidade in gerenciador-backup.service gerenciador-backup-verificar@.service gerenciador-backup-restaurar@.service \
    gerenciador-backup-testar@.service gerenciador-backup-teste.service; do
    [ "$(linha "$unidade" ExecStopPost)" = "+$(dirname "$programa")/gerenciador-backup-cli metricas" ] &&
        [ "$(linha "$unidade" Environment | grep -c GERENCIADOR_BACKUP_METRICAS_PELA_UNIDADE=1)" = 1 ] ||
        falha "$unidade não grava as métricas no fim"
done
[ -f "$(find "$area/raiz" -path '*/polkit-1/rules.d/gerenciador-backup.rules')" ] || falha "falta a regra do polkit"
grep -qx "Persistent=true" "$unidades/gerenciador-backup.timer" || falha "o temporizador não recupera um dia perdido"
[ "$(valor User)" != root ] && [ -n "$(valor User)" ] || falha "o serviço rodaria como root"
[ "$(valor Type)" = oneshot ] || falha "o serviço não é oneshot"

# A test installation shaped as the installation rules make it: a group of operators owns the
# backup folder (setgid, group-writable) and may read the settings table; the user is nobody.
grupo=nogroup
instalacao="$area/instalacao"
mkdir -p "$instalacao/dados/vendas" "$instalacao/backup_dados"
echo "cliente 1" > "$instalacao/dados/clientes.dat"
echo "venda 1" > "$instalacao/dados/vendas/12.dat"
"$area/raiz$(dirname "$programa")/gerenciador-backup-config" --pasta "$instalacao" criar >/dev/null
"$area/raiz$(dirname "$programa")/gerenciador-backup-config" --pasta "$instalacao" definir \
    "dados=$instalacao/dados" local=True >/dev/null
chmod 755 "$area"
chgrp -R "$grupo" "$instalacao"
chmod 2775 "$instalacao" "$instalacao/backup_dados"
chmod 0640 "$instalacao/path.db"
chmod -R a+rX "$instalacao/dados"

# The service's own command line; only the destination, which the build fixes below the real
# installation folder, points into the test installation.
# The metrics go to a folder of root's, as the node exporter's is: the service's account leaves
# them to the unit's last step.
cd "$instalacao"
mkdir -p "$area/configuracao/gerenciador-backup" "$area/metricas"
printf '[avisos]\npasta_metricas=%s\n' "$area/metricas" >"$area/configuracao/gerenciador-backup/gerenciador-backup.ini"
chmod -R a+rX "$area/configuracao"
codigo=0
setpriv --reuid=nobody --regid="$grupo" --clear-groups -- env GERENCIADOR_BACKUP_METRICAS_PELA_UNIDADE=1 \
    sh -c "umask $(valor UMask); exec $area/raiz$comando --destino '$instalacao/backup_dados' --configuracao '$area/configuracao'" \
    >"$area/saida" 2>&1 || codigo=$?
[ "$codigo" -eq 0 ] || falha "o serviço terminou com $codigo: $(cat "$area/saida")"
dia=$(date +%d.%m.%Y)
cmp -s "$instalacao/dados/vendas/12.dat" "$instalacao/backup_dados/$dia/vendas/12.dat" || falha "o backup não está completo"
[ "$(stat -c %U "$instalacao/backup_dados/$dia")" = nobody ] || falha "o backup não foi feito pelo usuário do serviço"
grep -q "	completo	" "$instalacao/backup_dados/.gerenciador-backup/historico.tsv" || falha "o histórico não tem o backup"
! grep -q "aviso: não entregue" "$instalacao/backup_dados/.gerenciador-backup/historico.tsv" ||
    falha "o serviço tentou gravar as métricas: $(cat "$instalacao/backup_dados/.gerenciador-backup/historico.tsv")"
"$area/raiz$(dirname "$programa")/gerenciador-backup-cli" metricas --destino "$instalacao/backup_dados" \
    --configuracao "$area/configuracao" || falha "as métricas não foram gravadas"
grep -q "^gerenciador_backup_last_attempt_ok{.*} 1$" "$area/metricas/gerenciador_backup.prom" ||
    falha "as métricas não dizem o backup: $(cat "$area/metricas/gerenciador_backup.prom")"
[ "$(stat -c %a "$area/metricas/gerenciador_backup.prom")" = 644 ] || falha "o node exporter não pode ler as métricas"
echo "serviço conferido"
