#!/usr/bin/env bash
# The polkit rule the installation ships, as Debian's polkitd reads it, on a system bus of the
# test's own: a member of the operators' group may start and stop exactly the backup service's
# units (the day's backup, a verification, a restore of a day), and nothing else of systemd; an
# account outside the group may not even those. Needs root (else skipped, exit 77), polkitd and
# dbus-daemon. What it adds to the machine (the rule, the group if missing, two accounts) goes at
# the end.
#   test_polkit.sh PASTA_DE_COMPILACAO GRUPO_DOS_OPERADORES USUARIO_DO_SERVICO
set -euo pipefail

compilacao=$1
grupo=$2
servico=$3
polkitd=/usr/lib/polkit-1/polkitd
falha() { echo "FALHOU: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "precisa do superusuário"; exit 77; }
command -v pkcheck >/dev/null && command -v dbus-daemon >/dev/null && [ -x "$polkitd" ] ||
    { echo "faltam o polkitd ou o dbus-daemon"; exit 77; }

area=$(mktemp -d)
chmod 755 "$area" # polkitd drops to its own account, which must reach the bus
regra=/etc/polkit-1/rules.d/50-teste-gerenciador-backup-$$.rules
membro=operador-polkit-$$
estranho=estranho-polkit-$$
grupo_existia=$(getent group "$grupo" >/dev/null && echo sim || echo nao)
termina() {
    [ -n "${onibus:-}" ] && kill "$onibus" 2>/dev/null
    [ -n "${autoridade:-}" ] && kill "$autoridade" 2>/dev/null
    [ -n "${sujeitos:-}" ] && kill $sujeitos 2>/dev/null
    rm -f "$regra"
    userdel "$membro" 2>/dev/null || true
    userdel "$estranho" 2>/dev/null || true
    [ "$grupo_existia" = sim ] || groupdel "$grupo" 2>/dev/null || true
    rm -rf "$area"
}
trap termina EXIT

DESTDIR="$area/raiz" cmake --install "$compilacao" >/dev/null
cp "$(find "$area/raiz" -path '*/polkit-1/rules.d/gerenciador-backup.rules')" "$regra"
[ "$grupo_existia" = sim ] || groupadd --system "$grupo"
useradd --no-create-home --shell /bin/sh -G "$grupo" "$membro"
useradd --no-create-home --shell /bin/sh "$estranho"

cat > "$area/onibus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$area/onibus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$area/onibus.conf" --nofork --nopidfile 2>/dev/null &
onibus=$!
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=$area/onibus
for _ in $(seq 50); do [ -S "$area/onibus" ] && break; sleep 0.1; done
"$polkitd" --no-debug >"$area/polkitd.log" 2>&1 &
autoridade=$!
# Ready once it answers for root, whom the defaults allow everything.
for _ in $(seq 50); do
    timeout 5 pkcheck --action-id org.freedesktop.systemd1.manage-units --process $$ --detail unit x.service \
        --detail verb start >/dev/null 2>&1 && break
    sleep 0.2
done

pode_raiz() { timeout 5 pkcheck --action-id org.freedesktop.systemd1.manage-units --process $$ --detail unit x.service --detail verb start; }
pode_raiz >/dev/null 2>&1 || falha "o polkitd não respondeu: $(cat "$area/polkitd.log"; pode_raiz 2>&1)"
# A process of each account, for polkit to judge.
setpriv --reuid="$membro" --regid="$membro" --init-groups -- sleep 60 &
do_membro=$!
setpriv --reuid="$estranho" --regid="$estranho" --init-groups -- sleep 60 &
do_estranho=$!
sujeitos="$do_membro $do_estranho"
sleep 0.3
pode() { # processo unidade verbo
    timeout 10 pkcheck --action-id org.freedesktop.systemd1.manage-units --process "$1" --detail unit "$2" \
        --detail verb "$3" >/dev/null 2>&1
}
for unidade in "$servico.service" "$servico-verificar@05.03.2021.service" "$servico-restaurar@31.12.2026.service" \
               "$servico-testar@13.12.2026.service"; do
    for verbo in start stop; do
        pode "$do_membro" "$unidade" "$verbo" || falha "o membro do grupo não pode $verbo $unidade: $(cat "$area/polkitd.log")"
        ! pode "$do_estranho" "$unidade" "$verbo" || falha "quem não é do grupo pode $verbo $unidade"
    done
done
for recusa in "$servico.service restart" "$servico.service enable" "ssh.service start" \
              "$servico-restaurar@;rm -rf.service start" "$servico-verificar@05.03.2021.service.d start" \
              "$servico-restaurar@1.1.2026.service start" "$servico.timer stop" \
              "$servico-testar@13.12.2026.service restart" "$servico-teste.service start"; do
    # shellcheck disable=SC2086
    ! pode "$do_membro" $recusa || falha "o membro do grupo pode: $recusa"
done
echo "regra do polkit conferida"
