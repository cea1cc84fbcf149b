#pragma once

#include "store/backup_status.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>

// Reads where a destination stands, and the nightly backup's schedule, on a thread of its own, so
// a slow or dead network folder (or service manager) never holds up the window: a read asked while
// the operator types waits for a pause; of reads under way, only the last one asked is delivered.
class LeitorEstado : public QObject {
    Q_OBJECT

public:
    explicit LeitorEstado(QObject* pai = nullptr);
    ~LeitorEstado() override;

    // Where the data folder is, asked at each read: the status tells when the destination lies on
    // its disk.
    void define_dados(std::function<QString()> dados);

    // Reads the folder once typing has paused.
    void pede(const QString& pasta);
    // Reads the folder now.
    void le(const QString& pasta);

    // How a destination is read, beside the data folder; tests put in a slow one, an empty function
    // gives the system's back.
    using Leitura = std::function<platform::BackupStatus(const std::filesystem::path& destino,
                                                         const std::filesystem::path& dados)>;
    static void define_leitura(Leitura leitura);

Q_SIGNALS:
    void lendo();
    void lido(const platform::BackupStatus& estado);
    // The schedule's line (see texto_da_agenda), after each read.
    void agenda_lida(const QString& texto);

private:
    struct Canal;

    std::shared_ptr<Canal> canal;
    QTimer pausa;
    QString pedida;
    std::function<QString()> dados_;
    quint64 ultimo = 0;
};
