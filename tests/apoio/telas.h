#pragma once

#include <QString>

class QWidget;

// Moves a window to the middle of the offscreen screen of this name (tests/apoio/telas.json).
void move_para_a_tela(QWidget* janela, const QString& nome);
