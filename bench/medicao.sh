# Sourced by the benchmarks that time copies: what they all need.

raiz=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
fixtures="$raiz/bench/fixtures"
programa=${PROGRAMA:-"$raiz/build/bench/copia_bench"} # another build's, to set two side by side

# Writes what is pending and drops the page cache (needs root), so the next run reads the disk.
esvazia_cache() {
    sync
    echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || echo "aviso: o cache de páginas não pôde ser esvaziado" >&2
    sleep 2 # let the disk work of what came before settle
}

# The seconds a command takes, its output thrown away.
segundos() {
    local inicio fim
    inicio=$(date +%s%N)
    "$@" >/dev/null
    fim=$(date +%s%N)
    awk -v a="$inicio" -v b="$fim" 'BEGIN { printf "%.3f", (b - a) / 1e9 }'
}

razao() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; }

minimo() { printf '%s\n' "$@" | sort -n | head -1; }
maximo() { printf '%s\n' "$@" | sort -n | tail -1; }

mediana() { printf '%s\n' "$@" | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
