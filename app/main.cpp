/*
 * Answers terminal requests and checks for a display before the application object exists.
 */
#include "aplicacao.h"
#include "programa.h"
#include "system/process_privacy.h"

int main(int argc, char* argv[]) {
    platform::DisableCoreDumps();
    if (pede_versao(argc, argv))
        return mostra_versao();
    if (pede_ajuda(argc, argv))
        return mostra_ajuda();
    if (!tem_tela())
        return 1;
    // Declared before the application, so its join comes after the application's destruction.
    const std::jthread fontes = prepara_fontes();
    Aplicacao aplicacao(argc, argv);
    return executa_programa(aplicacao, pedido(argc, argv));
}
