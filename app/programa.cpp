#include "programa.h"

#include "aplicacao.h"

int executa_programa(Aplicacao& aplicacao) {
    aplicacao.defineTitulo(QStringLiteral("Gerenciador de BACKUP"));
    aplicacao.criaJanelaPrincipal();
    aplicacao.criaModuloDados();
    return aplicacao.executa();
}
