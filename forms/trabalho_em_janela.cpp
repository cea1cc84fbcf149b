#include "trabalho_em_janela.h"

#include <QDialog>
#include <exception>
#include <thread>

void mostra_durante(QDialog& janela, const std::function<void()>& trabalho,
                    const std::function<void()>& ao_terminar) {
    std::exception_ptr erro;
    bool terminou = false;
    std::thread executor([&] {
        try {
            trabalho();
        } catch (...) {
            erro = std::current_exception();
        }
        QMetaObject::invokeMethod(&janela, [&] {
            terminou = true;
            ao_terminar();
            janela.accept();
        });
    });
    // The window only closes once the work has ended, so the thread is done when joined.
    while (!terminou)
        janela.exec();
    executor.join();
    if (erro)
        std::rethrow_exception(erro);
}
