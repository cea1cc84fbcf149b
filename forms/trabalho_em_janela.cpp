#include "trabalho_em_janela.h"

#include "posix/worker_thread.h"

#include <QDialog>

void mostra_durante(QDialog& janela, const std::function<void()>& trabalho,
                    const std::function<void()>& ao_terminar) {
    bool terminou = false;
    platform::WorkerThread executor(trabalho, [&] {
        QMetaObject::invokeMethod(&janela, [&] {
            terminou = true;
            ao_terminar();
            janela.accept();
        });
    });
    // The window only closes once the work has ended, so the thread is done when joined.
    while (!terminou)
        janela.exec();
    executor.Finish();
}
