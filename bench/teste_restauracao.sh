#!/usr/bin/env bash
# The restore test (a restore into a scratch folder, then every table opened and quick-checked)
# against a real restore of the same day (`restaurar --sim`), on the small files' fixture with 20
# encrypted tables of about 8 MB beside them, in the same rounds, with the page cache dropped before
# each run (needs root for that). The goal: the checks add reads, not copies (≤ 1.3 ×).
#   teste_restauracao.sh [RODADAS]
set -euo pipefail

source "$(dirname "$0")/medicao.sh"
rodadas=${1:-3}
area="$fixtures/teste-restauracao"
cli="$raiz/build/tools/gerenciador-backup-cli"
ferramenta="$raiz/build/tools/gerenciador-backup-config"
cmake --build "$raiz/build" --target cria_tabelas gerenciador-backup-cli gerenciador-backup-config >/dev/null

"$raiz/bench/gera_fixtures.sh" "$fixtures" >/dev/null
trap 'rm -rf "$area"' EXIT
rm -rf "$area"
mkdir -p "$area/instalacao" "$area/backups"
cp -a "$fixtures/pequenos" "$area/dados"
"$raiz/build/bench/cria_tabelas" "$area/dados/tabelas" 20 100000
"$ferramenta" --pasta "$area/instalacao" criar >/dev/null
"$ferramenta" --pasta "$area/instalacao" definir "dados=$area/dados" local=True >/dev/null
(cd "$area/instalacao" && "$cli" backup --destino "$area/backups" >/dev/null)
printf 'dados: %s em %s arquivos\n' "$(du -sh "$area/dados" | cut -f1)" "$(find "$area/dados" -type f | wc -l)"
razoes=()
for ((rodada = 1; rodada <= rodadas; rodada++)); do
    esvazia_cache
    teste=$(segundos sh -c "cd '$area/instalacao' && '$cli' testar-restauracao --destino '$area/backups' >/dev/null && sync")
    rm -rf "$area"/dados.antes-da-restauracao-*
    esvazia_cache
    restauracao=$(segundos sh -c "cd '$area/instalacao' && '$cli' restaurar --sim --destino '$area/backups' >/dev/null && sync")
    razao=$(razao "$teste" "$restauracao")
    razoes+=("$razao")
    printf 'rodada %d: teste de restauração %6.2f s   restaurar --sim %6.2f s   razão %.2f\n' \
        "$rodada" "$teste" "$restauracao" "$razao"
done
printf 'ratio test/restore: %.2f (min %.2f, max %.2f)\n' "$(mediana "${razoes[@]}")" \
    "$(printf '%s\n' "${razoes[@]}" | sort -n | head -1)" "$(printf '%s\n' "${razoes[@]}" | sort -n | tail -1)"
