/*
 * Shrinks a window to its screen's available area, then centres it and pushes it back inside that
 * area.
 */
#include "cabe_na_tela.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

// Room left for the window manager's frame and title around the window.
constexpr int moldura = 40;

} // namespace

void cabe_na_tela(QWidget& janela, const QWidget* dono) {
    const QScreen* tela = dono != nullptr ? dono->screen() : janela.screen();
    if (tela == nullptr)
        return;
    const QRect area = tela->availableGeometry();
    // The minimum size wins over the screen: a height of 500 in an area of 480 becomes 440, unless
    // the minimum is larger.
    const QSize cabe(std::max(janela.minimumWidth(), std::min(janela.width(), area.width() - moldura)),
                     std::max(janela.minimumHeight(), std::min(janela.height(), area.height() - moldura)));
    janela.resize(cabe);
    const QPoint centro = dono != nullptr ? dono->frameGeometry().center() : area.center();
    QRect lugar(QPoint(), cabe + QSize(0, moldura / 2));
    lugar.moveCenter(centro);
    // The inner max keeps the clamp's limits in order when the window is wider than the area; it
    // then sits at the left edge.
    lugar.moveLeft(
        std::clamp(lugar.left(), area.left(), std::max(area.left(), area.right() - lugar.width())));
    lugar.moveTop(std::clamp(lugar.top(), area.top(), std::max(area.top(), area.bottom() - lugar.height())));
    janela.move(lugar.topLeft());
}
