/*
 * Centres the window in the named screen's free area; an unknown name leaves it in place.
 */
#include "telas.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void move_para_a_tela(QWidget* janela, const QString& nome) {
    for (QScreen* tela : QGuiApplication::screens())
        if (tela->name() == nome)
            janela->move(tela->availableGeometry().center() - janela->rect().center());
}
