/*
 * Keeps a tray icon in step with the state of one backup destination. File watches, the mount
 * table and a single-shot timer lead to mudou, which renews the watches and asks leitor_ for a new
 * reading. The reading comes back through its lido signal to mostra, which sets the colour, the
 * tip, the notice and the next wake of the timer. The constructor asks for the first reading
 * itself, after the connections are made.
 */
#include "ubandeja.h"

#include "configuracao_sistema.h"
#include "estado_destino.h"
#include "icones.h"
#include "situacao_avisos.h"
#include "store/backup_layout.h"
#include "tratador.h"

#include <QCoreApplication>
#include <QDir>
#include <QPainter>
#include <QProcess>

namespace {

// Paints a coloured disc on the lower right of the program's icon. In a 64 by 64 picture the
// circle runs from 28 to 62, and half of the 3 wide pen takes it to 63.5, still inside the edge.
QIcon icone_da_cor(Tbandeja::Cor cor) {
    QPixmap imagem = icone_png({QStringLiteral(":/icones/gerenciador-backup.png")}).pixmap(64, 64);
    QPainter pintor(&imagem);
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setPen(QPen(Qt::black, 3));
    pintor.setBrush(cor == Tbandeja::Cor::Verde   ? QColor(0x1e, 0x9e, 0x3a)
                    : cor == Tbandeja::Cor::Ambar ? QColor(0xf0, 0xa0, 0x00)
                                                  : QColor(0xd0, 0x10, 0x10));
    pintor.drawEllipse(QRect(28, 28, 34, 34));
    return QIcon(imagem);
}

// Built again for each reading instead of being kept. The last value tells whether an off-site
// copy is configured, which is so when its repository is not empty.
LimitesDosAvisos limites() {
    const ConfiguracaoAvisos avisos = configuracao_avisos();
    return {avisos.dias_sem_backup, avisos.dias_sem_copia_externa,
            !configuracao_externa().repositorio.isEmpty()};
}

} // namespace

// Starts this same executable detached, so the window it opens outlives the tray companion.
std::function<void(const QStringList&)> Tbandeja::abre_programa = [](const QStringList& argumentos) {
    QProcess::startDetached(QCoreApplication::applicationFilePath(), argumentos, QDir::currentPath());
};

Tbandeja::Tbandeja(const QString& destino, QObject* pai)
    : QObject(pai), destino_(destino), montagens_(QStringLiteral("/proc/self/mounts")),
      memoria_(QStringLiteral("avisos-na-tela"), destino.toStdString()) {
    // Each handler keeps its own copy of the arguments but looks up abre_programa when it runs, so
    // a function put in later is the one called.
    const auto abre = [](QStringList argumentos) {
        return [argumentos] { executa_tratador([&] { abre_programa(argumentos); }); };
    };
    const QStringList historico{QStringLiteral("--historico")};
    QObject::connect(menu_.addAction(QStringLiteral("Abrir o Gerenciador de BACKUP")), &QAction::triggered,
                     this, abre({}));
    QObject::connect(menu_.addAction(QStringLiteral("Ver o histórico")), &QAction::triggered, this,
                     abre(historico));
    icone_.setContextMenu(&menu_);
    // The colour is only a starting value until the first reading arrives; the tip says that the
    // state is still being read.
    icone_.setIcon(icone_da_cor(cor_));
    icone_.setToolTip(QStringLiteral("Gerenciador de BACKUP: lendo o estado dos backups…"));
    QObject::connect(&icone_, &QSystemTrayIcon::activated, this,
                     [abre](QSystemTrayIcon::ActivationReason razao) {
                         if (razao == QSystemTrayIcon::Trigger || razao == QSystemTrayIcon::DoubleClick)
                             abre({})();
                     });
    QObject::connect(&notificacoes_, &NotificacoesDaTela::abrir_pedido, this, abre({}));
    QObject::connect(&notificacoes_, &NotificacoesDaTela::historico_pedido, this, abre(historico));
    QObject::connect(&leitor_, &LeitorEstado::lido, this, [this](const platform::BackupStatus& estado) {
        executa_tratador([&] { mostra(estado); });
    });
    conecta_tratador(&vigia_, &QFileSystemWatcher::fileChanged, this, &Tbandeja::mudou);
    conecta_tratador(&vigia_, &QFileSystemWatcher::directoryChanged, this, &Tbandeja::mudou);
    // The mount table tells its changes as an exception on its open file.
    if (montagens_.open(QIODevice::ReadOnly)) {
        // The notifier works on the descriptor of montagens_, which is declared before it and so
        // is closed after the notifier is gone. If the table does not open, the watches and the
        // timer still work.
        aviso_de_montagem_ =
            std::make_unique<QSocketNotifier>(montagens_.handle(), QSocketNotifier::Exception);
        conecta_tratador(aviso_de_montagem_.get(), &QSocketNotifier::activated, this, &Tbandeja::mudou);
    }
    relogio_.setSingleShot(true);
    conecta_tratador(&relogio_, &QTimer::timeout, this, &Tbandeja::mudou);
    icone_.show();
    vigia();
    leitor_.le(destino_);
}

// The destination, its records folder and its history, each as far as it exists now: a history
// written anew, or a folder made, is watched from then on.
void Tbandeja::vigia() {
    const QString registros = QDir(destino_).filePath(QString::fromUtf8(platform::kRecordsFolderName));
    const QString historico = QDir(registros).filePath(QString::fromUtf8(platform::kJournalName));
    // QFileSystemWatcher drops a path that is removed or replaced, so each change tries all three
    // again. Only paths that exist and are not yet watched are added.
    for (const QString& caminho : {destino_, registros, historico})
        if (!vigia_.files().contains(caminho) && !vigia_.directories().contains(caminho) &&
            QFileInfo::exists(caminho))
            vigia_.addPath(caminho);
}

void Tbandeja::mudou() {
    // The mount table is read to its end, or it keeps telling the same change.
    if (montagens_.isOpen()) {
        montagens_.seek(0);
        montagens_.readAll();
    }
    // The watches are renewed before the reading is asked for, so a folder that has just appeared
    // is already followed when later changes reach it.
    vigia();
    leitor_.pede(destino_);
}

// Runs for each reading and sets the next wake anew. The wait is held between one second and a
// day: a moment already past gives 1000 ms, and one three days ahead gives 86,400,000 ms, after
// which a new reading computes it again.
void Tbandeja::mostra(const platform::BackupStatus& estado) {
    const QDateTime agora = QDateTime::currentDateTime();
    const LimitesDosAvisos limite = limites();
    const std::vector<Problema> problemas = problemas_do_destino(estado, agora, limite);
    const TextoEstado texto =
        texto_estado(estado, agora, dias_para_aviso(), limite.com_copia_externa, dias_entre_testes());
    // Only the first problem is looked at for red, so this relies on the gravest coming first in
    // the list. Any other problem, or a status text in alert, gives amber.
    cor_ = !problemas.empty() && problemas.front().gravidade == Gravidade::Grave ? Cor::Vermelho
           : !problemas.empty() || texto.em_alerta()                             ? Cor::Ambar
                                                                                 : Cor::Verde;
    icone_.setIcon(icone_da_cor(cor_));
    icone_.setToolTip(QStringLiteral("Gerenciador de BACKUP\n%1").arg(texto.linha_inteira()));

    // A working copy of the memory: when the notice is not taken it is dropped, and what is stored
    // stays as it was for the next decision.
    MemoriaDeAvisos lembrado = memoria_.le();
    if (const auto aviso = decide_aviso(lembrado, problemas, agora, configuracao_avisos().nome)) {
        // Not taken (no notification service yet, at the session's start): told at the next change.
        if (notificacoes_.mostra(*aviso))
            memoria_.grava(lembrado);
    }

    // Wakes when a backup becomes too old, or a lasting problem is due its daily notice.
    QDateTime proxima = proxima_mudanca_pelo_tempo(estado, agora, limite);
    if (!problemas.empty()) {
        // Five seconds into the next day. With a problem standing at 15:00, a change due at 20:00
        // is kept, while one due in two days, or none at all, gives way to 00:00:05 tomorrow.
        const QDateTime amanha(agora.date().addDays(1), QTime(0, 0, 5));
        if (!proxima.isValid() || amanha < proxima)
            proxima = amanha;
    }
    // A day at most: a timer's interval is a whole number of milliseconds that holds some 24 days.
    if (proxima.isValid())
        relogio_.start(
            std::chrono::milliseconds(std::clamp<qint64>(agora.msecsTo(proxima), 1000, 86'400'000)));
    else
        relogio_.stop();
    // Sent last, when the icon, the tip and the timer are already settled for whoever listens.
    Q_EMIT atualizado();
}
