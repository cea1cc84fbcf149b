#include "aplicacao.h"
#include "programa.h"
#include "system/process_privacy.h"

int main(int argc, char* argv[]) {
    platform::DisableCoreDumps();
    if (pede_versao(argc, argv))
        return mostra_versao();
    Aplicacao aplicacao(argc, argv);
    return executa_programa(aplicacao);
}
