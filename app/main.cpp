#include "aplicacao.h"
#include "programa.h"

int main(int argc, char* argv[]) {
    Aplicacao aplicacao(argc, argv);
    return executa_programa(aplicacao);
}
