#pragma once

class QWidget;

// Fits a resizable window to the available area of its owner's screen (a small screen, or a large
// scale, leaves less room than the window was drawn for) and centres it over the owner, inside
// that area. Call before the window shows.
void cabe_na_tela(QWidget& janela, const QWidget* dono);
