# Sourced by the scripts that show windows without a desktop: starts a throwaway X server with a
# window manager (so windows get focus and title bars, as on a desktop) and exports DISPLAY. The
# window manager is fluxbox, which draws the border icons a window asks for (openbox draws its
# own whatever a window asks), with a settings folder of its own, not the account's.
# The screen is 1366x768 unless TELA_VIRTUAL_TAMANHO says otherwise; with TELA_VIRTUAL_BARRA set,
# the desktop has a task bar with a notification area (the icons by the clock) and a clock. The
# caller's EXIT trap must call encerra_tela_virtual.

inicia_tela_virtual() {
    # The server picks a free display number itself and says which: two scripts starting at once
    # never share one.
    local numero_escolhido
    numero_escolhido=$(mktemp)
    Xvfb -displayfd 3 -screen 0 "${TELA_VIRTUAL_TAMANHO:-1366x768}x24" -br -nolisten tcp \
        3>"$numero_escolhido" >/dev/null 2>&1 &
    TELA_VIRTUAL_SERVIDOR=$!
    until [ -s "$numero_escolhido" ]; do sleep 0.02; done
    export DISPLAY=:$(tr -d '[:space:]' <"$numero_escolhido")
    rm -f "$numero_escolhido"
    until xdpyinfo >/dev/null 2>&1; do sleep 0.05; done
    TELA_VIRTUAL_AJUSTES=$(mktemp -d)
    # A black desktop, which a screenshot crops away, without a toolbar unless one is asked for.
    mkdir "$TELA_VIRTUAL_AJUSTES/.fluxbox"
    printf 'background: none\n' >"$TELA_VIRTUAL_AJUSTES/.fluxbox/overlay"
    printf '%s\n' "session.screen0.toolbar.visible: $([ -n "${TELA_VIRTUAL_BARRA:-}" ] && echo true || echo false)" \
        "session.screen0.toolbar.tools: systemtray, clock" "session.screen0.toolbar.widthPercent: 30" \
        "session.screen0.toolbar.placement: BottomRight" \
        "session.styleOverlay: $TELA_VIRTUAL_AJUSTES/.fluxbox/overlay" >"$TELA_VIRTUAL_AJUSTES/.fluxbox/init"
    HOME=$TELA_VIRTUAL_AJUSTES fluxbox >/dev/null 2>&1 &
    TELA_VIRTUAL_GERENCIADOR=$!
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do sleep 0.05; done
}

encerra_tela_virtual() {
    kill "${TELA_VIRTUAL_GERENCIADOR:-}" "${TELA_VIRTUAL_SERVIDOR:-}" 2>/dev/null || true
    [ -n "${TELA_VIRTUAL_AJUSTES:-}" ] && rm -rf "$TELA_VIRTUAL_AJUSTES"
    return 0
}
