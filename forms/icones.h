#pragma once

#include <QIcon>
#include <QString>
#include <initializer_list>

// One of the program's own icons from its PNG files, one file for each size. They are read as PNG
// by name: letting Qt guess an image's format loads every image plugin installed (JPEG, GIF, ICO)
// to ask each one, which the window's start-up would pay for.
QIcon icone_png(std::initializer_list<QString> arquivos);
