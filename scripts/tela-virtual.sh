# Sourced by the scripts that show windows without a desktop: starts a throwaway X server with a
# window manager (so windows get focus and title bars, as on a desktop) and exports DISPLAY.
# The screen is 1366x768 unless TELA_VIRTUAL_TAMANHO says otherwise. The caller's EXIT trap must
# call encerra_tela_virtual.

inicia_tela_virtual() {
    local numero
    for numero in $(seq 90 189); do
        [ -e "/tmp/.X11-unix/X$numero" ] || [ -e "/tmp/.X$numero-lock" ] || break
    done
    export DISPLAY=:$numero
    Xvfb "$DISPLAY" -screen 0 "${TELA_VIRTUAL_TAMANHO:-1366x768}x24" -nolisten tcp >/dev/null 2>&1 &
    TELA_VIRTUAL_SERVIDOR=$!
    until xdpyinfo >/dev/null 2>&1; do sleep 0.05; done
    openbox >/dev/null 2>&1 &
    TELA_VIRTUAL_GERENCIADOR=$!
    sleep 0.5
}

encerra_tela_virtual() {
    kill "${TELA_VIRTUAL_GERENCIADOR:-}" "${TELA_VIRTUAL_SERVIDOR:-}" 2>/dev/null || true
}
