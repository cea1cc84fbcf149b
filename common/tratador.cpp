#include "tratador.h"

#include <cstdio>

namespace {

ExibicaoErro& exibicao_atual() {
    static ExibicaoErro exibicao;
    return exibicao;
}

} // namespace

void define_exibicao_padrao_erro(ExibicaoErro exibicao) { exibicao_atual() = std::move(exibicao); }

void exibe_erro_padrao(const std::exception& erro) noexcept {
    try {
        if (exibicao_atual()) {
            exibicao_atual()(erro);
            return;
        }
    } catch (...) {
        // The display itself failed: the text still reaches the terminal below.
    }
    std::fprintf(stderr, "%s\n", erro.what());
}
