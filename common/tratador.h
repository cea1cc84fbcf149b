#pragma once

#include <QObject>
#include <exception>
#include <functional>

// Exceptions must never unwind through Qt's own frames. Every event handler runs through
// executa_tratador, which hands whatever escapes it to the application's default error display
// and lets the program carry on.

using ExibicaoErro = std::function<void(const std::exception&)>;

// Set once by the application object.
void define_exibicao_padrao_erro(ExibicaoErro exibicao);
void exibe_erro_padrao(const std::exception& erro) noexcept;

template <typename Tratador> void executa_tratador(Tratador&& tratador) noexcept {
    try {
        std::forward<Tratador>(tratador)();
    } catch (const std::exception& erro) {
        exibe_erro_padrao(erro);
    }
}

// Connects a signal to a handler method of the receiver through executa_tratador.
template <typename Emissor, typename Sinal, typename Receptor>
QMetaObject::Connection conecta_tratador(const Emissor* emissor, Sinal sinal, Receptor* receptor,
                                         void (Receptor::*tratador)()) {
    return QObject::connect(emissor, sinal, receptor,
                            [receptor, tratador] { executa_tratador([&] { (receptor->*tratador)(); }); });
}
