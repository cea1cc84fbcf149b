#!/usr/bin/env bash
# The Debian package on this machine, as a shop machine gets it: made from a build of this tree
# (the tests' own, when given, so the programs are built once), checked by lintian, installed with
# apt, one backup made by the service user into the installation's backup folder, the timer
# enabled and the settings changed, upgraded over itself, removed and purged. The settings survive
# the upgrade; the backups and the settings table survive everything. Needs root (else it is
# skipped, exit 77) and a machine where the package is not installed. What it finds of an earlier
# installation that a purge leaves by design (the installation folder, the operators' group) is
# put back as it was at the end, and what it makes is taken away.
#   test_pacote.sh [PASTA_DE_COMPILACAO]
set -euo pipefail

raiz=$(cd "$(dirname "$0")/.." && pwd)
compilacao=${1:-"$raiz/build-pacote"}
falha() { echo "FALHOU: $*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "o teste do pacote instala e remove um pacote: só como root"; exit 77; }
if dpkg-query -W -f='${Status}' gerenciador-backup 2>/dev/null | grep -q "installed"; then
    falha "o pacote gerenciador-backup já está instalado nesta máquina; o teste não mexe nele"
fi

grupo=caixamestre
usuario=gerenciador-backup
destino=/caixamestre/backup_dados
configuracao=/etc/xdg/gerenciador-backup/gerenciador-backup.ini
dia=$(date +%d.%m.%Y)
grupo_existia=$(getent group "$grupo" >/dev/null && echo sim || echo nao)
usuario_existia=$(getent passwd "$usuario" >/dev/null && echo sim || echo nao)
instalacao_anterior=/caixamestre.antes-do-teste-$$
area=$(mktemp -d)
termina() {
    dpkg --purge gerenciador-backup >/dev/null 2>&1 || true
    # The package keeps its service account on purge; the test takes away the one it made.
    [ "$usuario_existia" = sim ] || userdel "$usuario" 2>/dev/null || true
    [ "$grupo_existia" = sim ] || groupdel "$grupo" 2>/dev/null || true
    if [ -e "$instalacao_anterior" ]; then
        rm -rf /caixamestre
        mv "$instalacao_anterior" /caixamestre
    fi
    rm -rf "$area"
}
trap termina EXIT
export DEBIAN_FRONTEND=noninteractive
# A machine where the package was installed and purged keeps the installation folder and its
# backups, by design: the test starts from a machine that never had the package, and gives them back.
if [ -e /caixamestre ]; then
    mv /caixamestre "$instalacao_anterior"
fi

pacote=$("$raiz/scripts/empacotar.sh" "$compilacao" | tail -n 1)
[ "$(basename "$pacote")" = gerenciador-backup_4.2.0.1_amd64.deb ] || falha "o pacote se chama $(basename "$pacote")"
echo "== lintian"
lintian --fail-on error "$pacote" || falha "lintian achou erros"
# The debug symbols, in a package of their own, name every program's build.
simbolos="$(dirname "$pacote")/gerenciador-backup-dbgsym_4.2.0.1_amd64.ddeb"
[ -f "$simbolos" ] || falha "falta o pacote de símbolos $(basename "$simbolos")"
[ "$(dpkg-deb -c "$simbolos" | grep -c '/usr/lib/debug/.build-id/.*\.debug$')" -ge 3 ] ||
    falha "o pacote de símbolos não tem os três programas: $(dpkg-deb -c "$simbolos")"

# A backup made as root before the package, in a backup folder that is nobody's group yet (on a
# machine that has no backup folder): its records are root's, and become the operators' group's.
instalacao="$area/instalacao"
mkdir -p "$instalacao/dados/vendas"
echo "cliente 1" > "$instalacao/dados/clientes.dat"
head -c 300000 /dev/urandom > "$instalacao/dados/vendas/12.dat"
ferramentas="$(dirname "$pacote")/tools"
"$ferramentas/gerenciador-backup-config" --pasta "$instalacao" criar --protegida >/dev/null
"$ferramentas/gerenciador-backup-config" --pasta "$instalacao" definir "dados=$instalacao/dados" local=True >/dev/null
if [ ! -e "$destino" ]; then
    mkdir -p "$destino"
    (cd "$instalacao" && "$ferramentas/gerenciador-backup-cli" backup >"$area/backup.log" 2>&1) ||
        falha "o backup como root antes do pacote falhou: $(cat "$area/backup.log")"
fi

echo "== instalação"
apt-get install -y "$pacote" >"$area/apt.log" 2>&1 || falha "apt não instalou o pacote: $(tail -n 5 "$area/apt.log")"
[ "$(gerenciador-backup-cli --versao)" = "gerenciador-backup-cli 4.2.0.1" ] || falha "--versao: $(gerenciador-backup-cli --versao)"
for programa in gerenciador-backup gerenciador-backup-config gerenciador-backup-cli; do
    [ "$(command -v "$programa")" = "/usr/bin/$programa" ] || falha "$programa não está em /usr/bin"
    [ -f "/usr/share/man/man1/$programa.1.gz" ] || falha "falta a página de manual de $programa"
done
grep -qx "ExecStart=/usr/bin/gerenciador-backup-cli backup" /lib/systemd/system/gerenciador-backup.service ||
    falha "o serviço não chama /usr/bin/gerenciador-backup-cli"
[ ! -e /etc/systemd/system/timers.target.wants/gerenciador-backup.timer ] || falha "o temporizador veio ligado"
id -nG "$usuario" | grep -qw "$grupo" || falha "o usuário do serviço não está no grupo $grupo"
[ "$(stat -c '%U:%G %a' /caixamestre/temp)" = "root:$grupo 2775" ] ||
    falha "/caixamestre/temp está $(stat -c '%U:%G %a' /caixamestre/temp)"
# The backup folder, and the backup made in it before the package, are the service's alone.
[ "$(stat -c '%U:%G %a' "$destino")" = "$usuario:$grupo 2750" ] || falha "$destino está $(stat -c '%U:%G %a' "$destino")"
[ -z "$(find "$destino" ! -user "$usuario" -print -quit)" ] || falha "há em $destino o que não é do usuário do serviço"
[ -z "$(find "$destino" ! -type l -perm /022 -print -quit)" ] || falha "há em $destino o que o grupo ou outros podem mudar"
[ -f /usr/share/polkit-1/rules.d/gerenciador-backup.rules ] || falha "falta a regra do polkit"
# The companion by the clock starts with every desktop session; the chain's Prometheus takes the rules.
grep -qx "Exec=gerenciador-backup --bandeja" /etc/xdg/autostart/gerenciador-backup-bandeja.desktop ||
    falha "a bandeja não começa com a sessão"
regras=/usr/share/gerenciador-backup/prometheus/gerenciador-backup.rules.yml
if command -v promtool >/dev/null; then
    promtool check rules "$regras" >/dev/null || falha "as regras do Prometheus não valem"
else
    [ -f "$regras" ] || falha "faltam as regras do Prometheus"
fi
[ "$(stat -c '%U:%G %a' "$configuracao")" = "root:$grupo 640" ] ||
    falha "o arquivo de configuração está $(stat -c '%U:%G %a' "$configuracao")"

for registro in .gerenciador-backup .gerenciador-backup/historico.tsv; do
    [ "$(stat -c %G "$destino/$registro")" = "$grupo" ] || falha "$registro do backup feito como root não é do grupo"
done

echo "== um backup pelo usuário do serviço"
chmod 755 "$area"
chgrp -R "$grupo" "$instalacao"
chmod -R g+rX "$instalacao"
backup_do_servico() {
    (cd "$instalacao" && setpriv --reuid="$usuario" --regid="$grupo" --init-groups --inh-caps=+dac_read_search \
        --ambient-caps=+dac_read_search -- sh -c 'umask 0027; exec gerenciador-backup-cli backup') >"$area/backup.log" 2>&1 ||
        falha "o backup do usuário do serviço não terminou bem: $(cat "$area/backup.log")"
    [ "$(stat -c %U "$destino/$dia")" = "$usuario" ] || falha "o backup não é do usuário do serviço"
    (cd "$destino/$dia" && sha256sum -c --quiet "../.gerenciador-backup/$dia/SHA256SUMS") || falha "o backup não confere"
    diff -r "$instalacao/dados" "$destino/$dia" >/dev/null || falha "o backup não é igual aos dados"
}
backup_do_servico
[ "$(stat -c %a "$destino/.gerenciador-backup/trava")" = 600 ] || falha "a trava pode ser aberta pelo grupo"
[ "$(stat -c %a "$destino/.gerenciador-backup/$dia/SHA256SUMS")" = 640 ] || falha "a lista de checksums não é 0640"
[ -z "$(find "$destino/$dia" ! -type l -perm /022 -print -quit)" ] || falha "uma cópia pode ser mudada pelo grupo"
retrato() { (cd "$destino" && find . -printf '%p %s %T@ %m %U\n' | sort) ; }

echo "== outro operador do grupo tenta mudar os backups"
# An operator of the group other than the service: it reads the backups and changes nothing of them.
# The off-site password an earlier version left to the group becomes the service's at the upgrade.
senha=/etc/xdg/gerenciador-backup/externo.senha
echo "senha-de-teste" > "$senha"
chown root:"$grupo" "$senha"
chmod 640 "$senha"
dpkg -i "$pacote" >"$area/dpkg.log" 2>&1 || falha "a reinstalação falhou: $(tail -n 5 "$area/dpkg.log")"
[ "$(stat -c '%U %a' "$senha")" = "$usuario 600" ] || falha "a senha da cópia externa está $(stat -c '%U %a' "$senha")"
outro=operador-teste-$$
useradd --no-create-home --shell /bin/sh -G "$grupo" "$outro"
trap 'userdel "$outro" 2>/dev/null || true; termina' EXIT
antes=$(retrato)
como_outro() { setpriv --reuid="$outro" --regid="$outro" --init-groups -- sh -c "$1" >/dev/null 2>&1; }
como_outro "cat '$destino/$dia/vendas/12.dat' >/dev/null && ls '$destino/.gerenciador-backup/$dia' >/dev/null" ||
    falha "o outro operador não lê os backups"
(cd "$destino/$dia" && setpriv --reuid="$outro" --regid="$outro" --init-groups -- \
    sha256sum -c --quiet "../.gerenciador-backup/$dia/SHA256SUMS") || falha "o outro operador não confere o backup"
amanha=$(date -d tomorrow +%d.%m.%Y)
for tentativa in "printf x >> '$destino/$dia/vendas/12.dat'" \
                 "rm -rf '$destino/$dia'" \
                 "mv '$destino/$dia' '$destino/$dia.x'" \
                 "mkdir '$destino/$amanha'" \
                 "echo x > /tmp/forjada-$$ && mv -f /tmp/forjada-$$ '$destino/.gerenciador-backup/$dia/SHA256SUMS'" \
                 "rm -f '$destino/.gerenciador-backup/$dia/alterados'" \
                 "flock -n '$destino/.gerenciador-backup/trava' true" \
                 "cat '$destino/.gerenciador-backup/trava'" \
                 "cat '$senha'" \
                 "printf x >> '$destino/.gerenciador-backup/historico.tsv'" \
                 "cd '$instalacao' && gerenciador-backup-cli backup --destino '$destino'"; do
    ! como_outro "$tentativa" || falha "o outro operador conseguiu: $tentativa"
done
# Its own command line is told whose the folder is, and nothing is made there.
dito=$(cd "$instalacao" && setpriv --reuid="$outro" --regid="$outro" --init-groups -- \
    gerenciador-backup-cli backup --destino "$destino" 2>&1) && falha "o backup do outro operador não foi recusado"
grep -q "é do serviço de backup, o único que grava nela" <<<"$dito" || falha "a recusa não diz por quê: $dito"
# Ransomware in the operator's account: every file overwritten, everything removed. Nothing changes.
como_outro "find '$destino' -type f -exec sh -c 'printf x >\"\$1\"' _ {} \\; ; rm -rf '$destino'/* '$destino'/.gerenciador-backup" || true
[ "$(retrato)" = "$antes" ] || falha "o outro operador mudou os backups"
rm -f /tmp/forjada-$$
# A table only root reads: the service reads it all the same.
echo "cliente 2" > "$instalacao/dados/clientes.dat"
chmod 600 "$instalacao/dados/clientes.dat"
backup_do_servico
antes=$(retrato)

echo "== agendar e desligar o backup automático"
horario=/etc/systemd/system/gerenciador-backup.timer.d/horario.conf
gerenciador-backup-config agendar 21:30 >"$area/agendar.log" 2>&1 || falha "agendar falhou: $(cat "$area/agendar.log")"
[ "$(systemctl is-enabled gerenciador-backup.timer 2>/dev/null)" = enabled ] || falha "agendar não ligou o temporizador"
[ "$(systemctl is-enabled gerenciador-backup-teste.timer 2>/dev/null)" = enabled ] ||
    falha "agendar não ligou o teste de restauração"
grep -qx "OnCalendar=\*-\*-\* 21:30:00" "$horario" || falha "agendar gravou: $(cat "$horario")"
saida=$(systemd-analyze verify /lib/systemd/system/gerenciador-backup.timer 2>&1) || true
if grep -q "gerenciador-backup.timer" <<<"$saida"; then falha "o temporizador agendado não passa: $saida"; fi
gerenciador-backup-config agendar 25:00 >/dev/null 2>&1 && falha "agendar aceitou 25:00"
setpriv --reuid=nobody --regid=nogroup --clear-groups -- gerenciador-backup-config agendar 20:00 >/dev/null 2>&1 &&
    falha "agendar aceitou um usuário comum"
grep -qx "OnCalendar=\*-\*-\* 21:30:00" "$horario" || falha "uma recusa mudou o horário"
gerenciador-backup-config desligar >/dev/null || falha "desligar falhou"
[ "$(systemctl is-enabled gerenciador-backup.timer 2>/dev/null)" = disabled ] || falha "desligar não desligou"
[ "$(systemctl is-enabled gerenciador-backup-teste.timer 2>/dev/null)" = disabled ] ||
    falha "desligar não desligou o teste de restauração"

echo "== atualização sobre si mesmo"
gerenciador-backup-config agendar 22:00 >/dev/null || falha "agendar recusou o temporizador"
gerenciador-backup-config configurar manter=7 >/dev/null
dpkg -i "$pacote" >"$area/dpkg.log" 2>&1 || falha "a atualização falhou: $(tail -n 5 "$area/dpkg.log")"
gerenciador-backup-config configurar | grep -qx "manter = 7" || falha "a atualização perdeu a configuração"
[ -L /etc/systemd/system/timers.target.wants/gerenciador-backup.timer ] || falha "a atualização desligou o temporizador"
[ "$(retrato)" = "$antes" ] || falha "a atualização mexeu nos backups"

echo "== remoção"
apt-get remove -y gerenciador-backup >"$area/apt.log" 2>&1 || falha "apt não removeu: $(tail -n 5 "$area/apt.log")"
[ ! -e /usr/bin/gerenciador-backup-cli ] || falha "a remoção deixou o programa"
[ -f "$configuracao" ] || falha "a remoção (sem purge) apagou a configuração"
[ "$(retrato)" = "$antes" ] || falha "a remoção mexeu nos backups"

echo "== purge"
apt-get purge -y gerenciador-backup >"$area/apt.log" 2>&1 || falha "apt não fez o purge: $(tail -n 5 "$area/apt.log")"
[ ! -e "$configuracao" ] || falha "o purge deixou a configuração"
[ ! -e "$horario" ] || falha "o purge deixou o horário do backup automático"
# The service account stays, so the backups it made never belong to a number no account has.
getent passwd "$usuario" >/dev/null || falha "o purge apagou o usuário do serviço, dono dos backups"
[ -z "$(find "$destino" -nouser -print -quit)" ] || falha "o purge deixou backups de um usuário que não existe"
[ ! -e /etc/systemd/system/timers.target.wants/gerenciador-backup.timer ] || falha "o purge deixou o temporizador ligado"
[ "$(retrato)" = "$antes" ] || falha "o purge mexeu nos backups"
[ -f "$instalacao/path.db" ] || falha "o purge apagou a tabela path.db"
echo "pacote conferido"
