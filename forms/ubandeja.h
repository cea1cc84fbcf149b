#pragma once

#include "leitor_estado.h"
#include "memoria_avisos.h"
#include "notificacoes_da_tela.h"

#include <QFile>
#include <QFileSystemWatcher>
#include <QMenu>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>
#include <memory>

// The companion the desktop session starts (gerenciador-backup --bandeja): an icon by the clock,
// green, amber or red, with the status line as its tip, and a desktop notice when a problem of the
// destination begins, ends, or lasts a day more. It follows the destination's history through the
// system's change notices (and the mounts, for a backup disk plugged in or out), and wakes by
// itself only when a backup would become too old.
class Tbandeja : public QObject {
    Q_OBJECT

public:
    enum class Cor { Verde, Ambar, Vermelho };

    explicit Tbandeja(const QString& destino, QObject* pai = nullptr);

    Cor cor() const { return cor_; }
    const QSystemTrayIcon& icone() const { return icone_; }

    // How the program is started from the menu and the notices (with "--historico" to open its
    // history); tests put in their own.
    static std::function<void(const QStringList& argumentos)> abre_programa;

Q_SIGNALS:
    // The destination was read and the icon, its tip and the notices follow what was read.
    void atualizado();

private:
    void vigia();
    void mostra(const platform::BackupStatus& estado);
    // The state read again once the history, the folder or the mounts changed.
    void mudou();

    QString destino_;
    QSystemTrayIcon icone_;
    QMenu menu_;
    LeitorEstado leitor_;
    QFileSystemWatcher vigia_;
    QFile montagens_;
    std::unique_ptr<QSocketNotifier> aviso_de_montagem_;
    QTimer relogio_;
    NotificacoesDaTela notificacoes_;
    MemoriaDosAvisos memoria_;
    Cor cor_ = Cor::Verde;
};
