#!/usr/bin/env bash
# The daily sending to the off-site copy against restic run by hand: a 10,000-file backup with 2 %
# of its files changed each round, sent by `gerenciador-backup-cli externo enviar` to one
# repository and by `restic backup` of the same backup folder to another (the same flags a careful
# hand would give: the last snapshot as parent, ctime ignored; then, timed apart, the same keep
# rules our sending applies), the page cache dropped before each run (needs root). Prints the
# times side by side and each repository's growth beside the bytes that changed.
#   externo.sh [RODADAS]
set -euo pipefail

source "$(dirname "$0")/medicao.sh"
rodadas=${1:-3}
area="$fixtures/externo"
cli="$raiz/build/tools/gerenciador-backup-cli"
ferramenta="$raiz/build/tools/gerenciador-backup-config"
rm -rf "$area"
mkdir -p "$area/instalacao" "$area/backups" "$area/configuracao/gerenciador-backup"
trap 'rm -rf "$area"' EXIT

python3 - "$area/dados" <<'PY'
import os, random, sys
raiz = sys.argv[1]
sorteio = random.Random(2026)
for numero in range(10000):
    pasta = os.path.join(raiz, "loja%02d" % (numero % 20), "tabela%02d" % (numero // 20 % 10))
    os.makedirs(pasta, exist_ok=True)
    with open(os.path.join(pasta, "registro%05d.dat" % numero), "wb") as arquivo:
        arquivo.write(os.urandom(sorteio.randint(100, 16384)))
PY
head -c 32 /dev/urandom | base64 > "$area/senha"
chmod 600 "$area/senha"
cat > "$area/configuracao/gerenciador-backup/gerenciador-backup.ini" <<INI
[externo]
repositorio=$area/repo-nosso
arquivo_senha=$area/senha
enviar_apos_backup=false
verificar_a_cada_dias=0
INI
"$ferramenta" --pasta "$area/instalacao" criar >/dev/null
"$ferramenta" --pasta "$area/instalacao" definir "dados=$area/dados" local=True >/dev/null
export RESTIC_PASSWORD_FILE="$area/senha"
restic -q -r "$area/repo-nosso" init >/dev/null
restic -q -r "$area/repo-mao" init >/dev/null
maquina=$(hostname)

cli_no() { (cd "$area/instalacao" && "$cli" --configuracao "$area/configuracao" "$@" --destino "$area/backups"); }
a_mao() {
    local pai
    pai=$(restic -r "$area/repo-mao" snapshots --json --host "$maquina" --latest 1 |
        python3 -c 'import json,sys; s=json.load(sys.stdin); print(s[-1]["id"] if s else "")')
    (cd "$area/backups/$dia" && restic -r "$area/repo-mao" backup --json --host "$maquina" --tag gerenciador-backup \
        --ignore-ctime ${pai:+--parent "$pai"} . >/dev/null)
}
# What our sending does after the upload, by hand too: the keep rules applied.
esquece_a_mao() {
    restic -r "$area/repo-mao" forget --host "$maquina" --tag gerenciador-backup --keep-daily 30 \
        --keep-monthly 12 --group-by host >/dev/null
}
tamanho() { du -sb "$1" | cut -f1; }

cli_no backup >/dev/null
dia=$(ls "$area/backups" | grep -E '^[0-9]{2}\.[0-9]{2}\.[0-9]{4}$')
cli_no externo enviar >/dev/null
a_mao

razoes=()
completos=()
for ((rodada = 1; rodada <= rodadas; rodada++)); do
    mudados=$(python3 - "$area/dados" "$rodada" <<'PY'
import os, random, sys
raiz, rodada = sys.argv[1], int(sys.argv[2])
arquivos = sorted(os.path.join(p, n) for p, _, ns in os.walk(raiz) for n in ns)
sorteio = random.Random(rodada)
total = 0
for caminho in sorteio.sample(arquivos, len(arquivos) // 50):
    dados = os.urandom(os.path.getsize(caminho))
    total += len(dados)
    with open(caminho, "wb") as arquivo:
        arquivo.write(dados)
print(total)
PY
)
    sleep 2 # the changed files settle, so the backup copies them as changed
    cli_no backup >/dev/null
    antes_nosso=$(tamanho "$area/repo-nosso")
    antes_mao=$(tamanho "$area/repo-mao")
    esvazia_cache
    nosso=$(segundos cli_no externo enviar)
    esvazia_cache
    mao=$(segundos a_mao)
    esquecer=$(segundos esquece_a_mao)
    razao=$(razao "$nosso" "$mao")
    razoes+=("$razao")
    completo=$(razao "$nosso" "$(awk -v a="$mao" -v b="$esquecer" 'BEGIN { print a + b }')")
    completos+=("$completo")
    printf 'rodada %d: nosso envio %6.2f s   restic à mão: backup %6.2f s + forget %5.2f s   razão %.2f (%.2f com o forget)   mudou %s; o repositório cresceu %s (nosso), %s (à mão)\n' \
        "$rodada" "$nosso" "$mao" "$esquecer" "$razao" "$completo" "$(numfmt --to=iec "$mudados")" \
        "$(numfmt --to=iec $(($(tamanho "$area/repo-nosso") - antes_nosso)))" \
        "$(numfmt --to=iec $(($(tamanho "$area/repo-mao") - antes_mao)))"
done
resumo() {
    printf '%s: %.2f (min %.2f, max %.2f)\n' "$1" "$(mediana "${@:2}")" "$(printf '%s\n' "${@:2}" | sort -n | head -1)" \
        "$(printf '%s\n' "${@:2}" | sort -n | tail -1)"
}
resumo "ratio sending/restic backup by hand" "${razoes[@]}"
resumo "ratio sending/restic backup + forget by hand" "${completos[@]}"
