#pragma once

#include "aplicacao.h"

#include <QTest>

// A test main that runs the test object inside the program's own application object, so the
// default error display, translations and title are the program's.
#define GB_TESTE_COM_APLICACAO(Classe)                                                                       \
    int main(int argc, char* argv[]) {                                                                       \
        Aplicacao aplicacao(argc, argv);                                                                     \
        aplicacao.defineTitulo(QStringLiteral("Gerenciador de BACKUP"));                                     \
        Classe teste;                                                                                        \
        return QTest::qExec(&teste, argc, argv);                                                             \
    }
