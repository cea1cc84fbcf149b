/*
 * Each read runs on a detached thread with its own copies of the folders and the read function,
 * and reaches the reader only through the shared Canal. A pause in typing leads from pede to le,
 * which numbers the read; the result returns as a call queued to the reader's thread, which drops
 * it if a newer read has begun.
 */
#include "leitor_estado.h"

#include "agenda_backup.h"
#include "pelo_servico.h"
#include "posix/system_reason.h"
#include "store/backup_store.h"

#include <mutex>
#include <thread>

namespace {

LeitorEstado::Leitura leitura_definida;

// How long typing must pause before the folder in the field is read.
constexpr int pausa_ms = 300;

} // namespace

// Where a finished read delivers: nowhere once the reader is gone.
struct LeitorEstado::Canal {
    std::mutex trava;
    LeitorEstado* leitor = nullptr;
};

LeitorEstado::LeitorEstado(QObject* pai) : QObject(pai), canal(std::make_shared<Canal>()) {
    canal->leitor = this;
    pausa.setSingleShot(true);
    pausa.setInterval(pausa_ms);
    connect(&pausa, &QTimer::timeout, this, [this] { le(pedida); });
}

LeitorEstado::~LeitorEstado() {
    const std::lock_guard trava(canal->trava);
    canal->leitor = nullptr;
}

void LeitorEstado::define_leitura(Leitura leitura) { leitura_definida = std::move(leitura); }

void LeitorEstado::define_dados(std::function<QString()> dados) { dados_ = std::move(dados); }

void LeitorEstado::pede(const QString& pasta) {
    pedida = pasta;
    // Starting a running timer restarts it: requests at 0, 200 and 400 ms give one read, at 700
    // ms, of the last folder.
    pausa.start();
}

void LeitorEstado::le(const QString& pasta) {
    // A pending typed read would otherwise start later and outrank this one.
    pausa.stop();
    const quint64 numero = ++ultimo;
    Q_EMIT lendo();
    Leitura leitura =
        leitura_definida
            ? leitura_definida
            : Leitura([](const std::filesystem::path& destino, const std::filesystem::path& dados) {
                  return platform::BackupStoreView(destino).Status(dados);
              });
    // dados_ is called here, before the thread starts, so it runs on the caller's thread.
    std::thread([canal = canal, leitura = std::move(leitura), caminho = pasta.toStdString(),
                 dados = dados_ ? dados_().toStdString() : std::string(), numero] {
        platform::BackupStatus estado;
        try {
            estado = leitura(caminho, dados);
        } catch (const std::system_error& erro) {
            estado.unreadable = platform::SystemReason(erro);
        } catch (const std::exception& erro) {
            estado.unreadable = erro.what();
        }
        QString agenda = texto_da_agenda(unidades_do_servico().agenda(), QDateTime::currentDateTime());
        // Held until the call is queued, so the destructor cannot finish between the null check
        // and the use of the pointer.
        const std::lock_guard trava(canal->trava);
        if (canal->leitor == nullptr)
            return;
        // Runs on the reader's thread; were the reader destroyed first, Qt drops the call with it.
        QMetaObject::invokeMethod(
            canal->leitor,
            [leitor = canal->leitor, estado = std::move(estado), agenda = std::move(agenda), numero] {
                if (numero != leitor->ultimo)
                    return;
                Q_EMIT leitor->lido(estado);
                Q_EMIT leitor->agenda_lida(agenda);
            },
            Qt::QueuedConnection);
    }).detach();
}
