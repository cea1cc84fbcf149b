/*
 * Runs the reading of a backup behind a modal window that polls its progress every 100 ms.
 * `verifica` hands the reading the shared `progresso` and `cancelar`; the timer draws from the
 * first, and closing the window sets the second. The window leaves the screen only after the end
 * callback has set `terminou`.
 */
#include "uverificacao.h"

#include "textos_progresso.h"
#include "trabalho_em_janela.h"
#include "tratador.h"
#include "ui_uverificacao.h"

Tfrmverificacao::Tfrmverificacao(QWidget* pai) : QDialog(pai), ui(std::make_unique<Ui::Tfrmverificacao>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    connect(ui->btcancela, &QPushButton::clicked, this, &QDialog::reject);
    conecta_tratador(&relogio, &QTimer::timeout, this, &Tfrmverificacao::atualiza);
}

Tfrmverificacao::~Tfrmverificacao() = default;

platform::VerificationResult Tfrmverificacao::verifica(const std::filesystem::path& backup,
                                                       const Interacao::Leitura& leitura) {
    ui->lblbackup->setText(
        QStringLiteral("Lendo do disco o backup «%1»…").arg(QString::fromStdString(backup.string())));
    ui->lblbackup->setToolTip(ui->lblbackup->text());
    // Fills the bar and the figures now, as the first tick comes only 100 ms after the start.
    atualiza();
    platform::VerificationResult resultado;
    relogio.start(100);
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
    // No confirmation is asked, unlike for a copy. The window stays until the reading notices the
    // flag and ends.
    cancelar = true;
    ui->btcancela->setEnabled(false);
    ui->lblfiguras->setText(QStringLiteral("Cancelando…"));
}

void Tfrmverificacao::atualiza() {
    // A tick after cancelling would overwrite the text that `done` has just put in the label.
    if (cancelar)
        return;
    const TextosVerificacao textos = textos_da_verificacao(progresso);
    ui->barra->setMaximum(textos.barra_maximo);
    ui->barra->setValue(textos.barra_valor);
    ui->lblfiguras->setText(progresso.files_total == 0
                                ? QStringLiteral("Lendo a lista dos arquivos do backup…")
                                : QStringLiteral("%1 · %2").arg(textos.arquivos, textos.bytes));
}
