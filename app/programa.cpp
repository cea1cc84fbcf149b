#include "programa.h"

#include "aplicacao.h"
#include "ufuncoes.h"

#include <cstdio>
#include <cstring>

int executa_programa(Aplicacao& aplicacao) {
    aplicacao.defineTitulo(QStringLiteral("Gerenciador de BACKUP"));
    aplicacao.criaJanelaPrincipal();
    // Shown before the connection, so a server slow to answer never leaves the screen empty.
    aplicacao.mostraJanelaPrincipal();
    aplicacao.criaModuloDados();
    aplicacao.avisaConfiguracoesInvalidas();
    return aplicacao.executa();
}

bool pede_versao(int argc, char* argv[]) { return argc == 2 && std::strcmp(argv[1], "--versao") == 0; }

int mostra_versao() {
    try {
        std::printf("Gerenciador de BACKUP %s\n", versao_executavel().toUtf8().constData());
        return 0;
    } catch (const std::exception& erro) {
        std::fprintf(stderr, "%s\n", erro.what());
        return 1;
    }
}
