#!/usr/bin/env bash
# The server's database in a backup: a whole backup of a server installation whose data folder is
# nearly empty (so its time is the dump's, checksum and writing included) beside pg_dump -Fc run
# alone on the same database of about GB gigabytes, writing to the same disk. Caches dropped
# before each run (needs root); rounds alternate ours and the peer's.
#   copia_banco.sh [GB] [RODADAS]
set -euo pipefail

source "$(dirname "$0")/medicao.sh"
gigas=${1:-1}
rodadas=${2:-3}
cli="$raiz/build/tools/gerenciador-backup-cli"
ferramenta="$raiz/build/tools/gerenciador-backup-config"
pg_dump=$(ls -d /usr/lib/postgresql/*/bin/pg_dump | sort -V | tail -1)
psql=$(dirname "$pg_dump")/psql

trabalho=$(mktemp -d /var/tmp/copia_banco-XXXXXX)
coproc SERVIDOR { "$raiz/build/tests/servidor_postgres_descartavel"; }
servidor=$SERVIDOR_PID
entrada=${SERVIDOR[1]}
trap 'exec {entrada}>&-; wait "$servidor"; rm -rf "$trabalho"' EXIT
read -r porta usuario senha <&"${SERVIDOR[0]}"

# The peer gets the password as the program does: from a file only its owner reads.
(umask 077 && printf '*:*:*:*:%s\n' "$senha" >"$trabalho/senha")
export PGPASSFILE="$trabalho/senha" PGHOST=127.0.0.1 PGPORT=$porta PGUSER=$usuario PGDATABASE=dados_loja

# About 120 bytes a row on the server's disk: texts that compress about as a shop's do.
linhas=$(awk -v g="$gigas" 'BEGIN { printf "%d", g * 1024 * 1024 * 1024 / 120 }')
echo "Criando o banco de dados ($linhas linhas)..."
"$psql" -X -q -v ON_ERROR_STOP=1 -c "CREATE TABLE vendas AS SELECT g AS id,
    now() - g * interval '1 second' AS quando, md5(g::text) || md5((g * 7)::text) AS texto,
    (random() * 1000)::numeric(10, 2) AS total FROM generate_series(1, $linhas) g"
"$psql" -X -q -c "CHECKPOINT"
tamanho=$("$psql" -X -A -t -c "SELECT pg_size_pretty(pg_database_size('dados_loja'))")

instalacao="$trabalho/instalacao"
mkdir -p "$instalacao/dados" "$trabalho/destino"
echo "uma linha" >"$instalacao/dados/caixa.txt"
"$ferramenta" --pasta "$instalacao" criar >/dev/null
"$ferramenta" --pasta "$instalacao" definir local=False ipserver=127.0.0.1 banco=dados_loja \
    "dados=$instalacao/dados" "portabanco=$porta" "user=$usuario" "pw=-" >/dev/null <<<"$senha"

nossos=()
deles=()
for rodada in $(seq 1 "$rodadas"); do
    rm -rf "$trabalho/destino/"* "$trabalho/destino/.gerenciador-backup" "$trabalho/alone.dump"
    esvazia_cache
    nossos+=("$(cd "$instalacao" && segundos "$cli" backup --destino "$trabalho/destino")")
    tamanho_nosso=$(du -b "$trabalho"/destino/*/banco/*.dump | cut -f1)
    esvazia_cache
    deles+=("$(segundos "$pg_dump" -Fc -f "$trabalho/alone.dump")")
    tamanho_deles=$(stat -c %s "$trabalho/alone.dump")
    echo "rodada $rodada: backup ${nossos[-1]} s ($tamanho_nosso bytes), pg_dump -Fc ${deles[-1]} s ($tamanho_deles bytes)"
done

nosso=$(mediana "${nossos[@]}")
delas=$(mediana "${deles[@]}")
printf '\nBanco de %s, %d rodadas, mediana (menor–maior):\n' "$tamanho" "$rodadas"
printf '  backup com a cópia do banco  %8.3f s  (%s–%s)\n' "$nosso" \
    "$(printf '%s\n' "${nossos[@]}" | sort -n | head -1)" "$(printf '%s\n' "${nossos[@]}" | sort -n | tail -1)"
printf '  pg_dump -Fc sozinho          %8.3f s  (%s–%s)\n' "$delas" \
    "$(printf '%s\n' "${deles[@]}" | sort -n | head -1)" "$(printf '%s\n' "${deles[@]}" | sort -n | tail -1)"
printf '  razão (nosso / pg_dump)      %8s ×   (meta: ≤ 1,10)\n' "$(razao "$nosso" "$delas")"
