/*
 * Shows a modal dialog while the given function reads a backup. verifica passes that function the
 * shared progress counters and the cancel flag, and a timer has atualiza turn the counters into a
 * bar and a line of text. Unlike a question, closing the dialog takes effect at once: done raises
 * the flag, and the dialog closes after terminou is set.
 */
#include "uverificacao.h"

#include "posix/byte_size.h"
#include "trabalho_em_janela.h"
#include "tratador.h"
#include "ui_uverificacao.h"

#include <QLocale>
#include <limits>

Tfrmverificacao::Tfrmverificacao(QWidget* pai) : QDialog(pai), ui(std::make_unique<Ui::Tfrmverificacao>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // QDialog::reject calls the virtual done, so the button follows the same path as closing the
    // window.
    connect(ui->btcancela, &QPushButton::clicked, this, &QDialog::reject);
    conecta_tratador(&relogio, &QTimer::timeout, this, &Tfrmverificacao::atualiza);
}

Tfrmverificacao::~Tfrmverificacao() = default;

platform::VerificationResult Tfrmverificacao::verifica(const std::filesystem::path& backup,
                                                       const Interacao::Leitura& leitura) {
    ui->lblbackup->setText(
        QStringLiteral("Lendo do disco o backup «%1»…").arg(QString::fromStdString(backup.string())));
    ui->lblbackup->setToolTip(ui->lblbackup->text());
    // Fills the bar and the text before the first tick, 100 ms away.
    atualiza();
    platform::VerificationResult resultado;
    relogio.start(100);
    // resultado is written by the reading and used after mostra_durante returns, so the two do not
    // overlap.
    mostra_durante(
        *this, [&] { resultado = leitura(progresso, cancelar); }, [this] { terminou = true; });
    relogio.stop();
    return resultado;
}

void Tfrmverificacao::done(int resultado) {
    if (terminou) {
        QDialog::done(resultado);
        return;
    }
    // The flag also stops atualiza from overwriting the text set below, and the disabled button
    // shows that the request was taken.
    cancelar = true;
    ui->btcancela->setEnabled(false);
    ui->lblfiguras->setText(QStringLiteral("Cancelando…"));
}

void Tfrmverificacao::atualiza() {
    if (cancelar)
        return;
    const std::uint64_t total = progresso.files_total;
    const std::uint64_t feitos = progresso.files_done;
    const QLocale local(QLocale::Portuguese, QLocale::Brazil);
    // The bar counts files; a count beyond what it holds is scaled down.
    const std::uint64_t escala = total / std::numeric_limits<int>::max() + 1;
    // With 5,000,000,000 files the scale is 2 + 1 = 3 and the maximum 1,666,666,666, which fits an
    // int. Up to 2,147,483,646 files the scale is 1, and a total of 0 also gives 1, so the
    // division is defined.
    ui->barra->setMaximum(static_cast<int>(total / escala));
    ui->barra->setValue(static_cast<int>(feitos / escala));
    ui->lblfiguras->setText(
        total == 0 ? QStringLiteral("Lendo a lista dos arquivos do backup…")
                   : QStringLiteral("%1 de %2 arquivos · %3 lidos")
                         .arg(local.toString(static_cast<qulonglong>(feitos)),
                              local.toString(static_cast<qulonglong>(total)),
                              QString::fromStdString(platform::FormatBytes(progresso.bytes_done))));
}
