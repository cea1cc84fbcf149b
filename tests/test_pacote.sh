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
instalacao_anterior=/caixamestre.antes-do-teste-$$
area=$(mktemp -d)
termina() {
    dpkg --purge gerenciador-backup >/dev/null 2>&1 || true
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
for pasta in /caixamestre/temp "$destino"; do
    [ "$(stat -c '%U:%G %a' "$pasta")" = "root:$grupo 2775" ] || falha "$pasta está $(stat -c '%U:%G %a' "$pasta")"
done
[ "$(stat -c '%U:%G %a' "$configuracao")" = "root:$grupo 640" ] ||
    falha "o arquivo de configuração está $(stat -c '%U:%G %a' "$configuracao")"

for registro in .gerenciador-backup .gerenciador-backup/historico.tsv; do
    [ "$(stat -c %G "$destino/$registro")" = "$grupo" ] || falha "$registro do backup feito como root não é do grupo"
done

echo "== um backup pelo usuário do serviço"
chmod 755 "$area"
chgrp -R "$grupo" "$instalacao"
chmod -R g+rX "$instalacao"
(cd "$instalacao" && setpriv --reuid="$usuario" --regid="$grupo" --init-groups -- \
    sh -c 'umask 0002; exec gerenciador-backup-cli backup') >"$area/backup.log" 2>&1 ||
    falha "o backup do usuário do serviço não terminou bem: $(cat "$area/backup.log")"
[ "$(stat -c %U "$destino/$dia")" = "$usuario" ] || falha "o backup não é do usuário do serviço"
(cd "$destino/$dia" && sha256sum -c --quiet "../.gerenciador-backup/$dia/SHA256SUMS") || falha "o backup não confere"
retrato() { (cd "$destino" && find "$dia" .gerenciador-backup/historico.tsv -printf '%p %s %T@\n' | sort) ; }
antes=$(retrato)

echo "== atualização sobre si mesmo"
systemctl enable gerenciador-backup.timer >/dev/null 2>&1 || falha "systemctl enable recusou o temporizador"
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
! getent passwd "$usuario" >/dev/null || falha "o purge deixou o usuário do serviço"
[ ! -e /etc/systemd/system/timers.target.wants/gerenciador-backup.timer ] || falha "o purge deixou o temporizador ligado"
[ "$(retrato)" = "$antes" ] || falha "o purge mexeu nos backups"
[ -f "$instalacao/path.db" ] || falha "o purge apagou a tabela path.db"
echo "pacote conferido"
