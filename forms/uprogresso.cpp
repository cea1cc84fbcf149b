/*
 * Runs a copy or a sending behind a modal window and keeps its figures current. `copia` and
 * `envia` each put a progress object on their own stack and hand `acompanha` two functions, one
 * doing the work and one reading the figures. A 100 ms timer calls the second through `atualiza`,
 * while the work's questions reach the window through `Perguntas`. Cancelling goes the other way:
 * the window sets `cancelar`, the work sees it, and the window can close only after the end
 * callback has set `terminou`.
 */
#include "uprogresso.h"

#include "operador.h"
#include "trabalho_em_janela.h"
#include "tratador.h"
#include "ui_uprogresso.h"

#include <QMessageBox>
#include <algorithm>

namespace {

QString caminho(const std::filesystem::path& arquivo) { return QString::fromStdString(arquivo.string()); }

} // namespace

// The copy's questions come from its threads; the window asks them on its own thread.
class Tfrmprogresso::Perguntas : public platform::CopyQuestions {
public:
    explicit Perguntas(Tfrmprogresso& janela) : janela_(janela) {}

    // Called on a thread of the copy, which stays blocked until the window's thread has run the
    // question. Calling it from the window's own thread would deadlock, as Qt's blocking queued
    // connection waits for that same thread. The wait is also what keeps the captured references
    // to this frame valid.
    platform::FileErrorAnswer AskAboutFile(const std::filesystem::path& arquivo,
                                           const std::string& motivo) override {
        // Cancel stands unless the question, run on the window's thread, assigns another answer.
        auto resposta = platform::FileErrorAnswer::Cancel;
        QMetaObject::invokeMethod(
            &janela_, [&] { executa_tratador([&] { resposta = janela_.pergunta(arquivo, motivo); }); },
            Qt::BlockingQueuedConnection);
        return resposta;
    }

private:
    Tfrmprogresso& janela_;
};

Tfrmprogresso::Tfrmprogresso(QWidget* pai, Tipo tipo_da_copia)
    : QDialog(pai), ui(std::make_unique<Ui::Tfrmprogresso>()), tipo(tipo_da_copia),
      perguntas(std::make_unique<Perguntas>(*this)) {
    ui->setupUi(this);
    if (tipo == Tipo::Restauracao)
        setWindowTitle(QStringLiteral("Restaurando backup"));
    if (tipo == Tipo::Envio)
        setWindowTitle(QStringLiteral("Enviando a cópia externa"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    // Plain text keeps a path holding characters such as `<` or `&` from being taken for markup.
    ui->lblcaminhos->setTextFormat(Qt::PlainText);
    conecta_tratador(ui->btcancela, &QPushButton::clicked, this, &Tfrmprogresso::btcancelaClick);
    conecta_tratador(&relogio, &QTimer::timeout, this, &Tfrmprogresso::atualiza);
}

Tfrmprogresso::~Tfrmprogresso() = default;

bool Tfrmprogresso::copia(const std::filesystem::path& origem, const std::filesystem::path& destino,
                          const Interacao::Copia& copia, const QString& depois_da_copia) {
    // Stored before the work starts, because the end callback reads it to decide what becomes of
    // an open question.
    depois = depois_da_copia;
    platform::CopyProgress progresso;
    acompanha(
        caminho(origem), caminho(destino), [&] { copia(*perguntas, progresso, cancelar); },
        [&] { return figuras_de(progresso, cancelar); });
    // True only for a cancel confirmed after the copy had ended; one confirmed while it ran sets
    // `cancelar` instead and leaves this false.
    return cancelou_depois;
}

void Tfrmprogresso::envia(const std::filesystem::path& backup, const QString& repositorio,
                          const Interacao::TrabalhoDeEnvio& envio) {
    ProgressoEnvio progresso;
    acompanha(
        caminho(backup), repositorio, [&] { envio(progresso, cancelar); },
        [&] { return figuras_do_envio(progresso, cancelar); });
}

void Tfrmprogresso::acompanha(const QString& de, const QString& para, const std::function<void()>& trabalho,
                              std::function<FigurasCopia()> figuras) {
    // Long paths are shortened in the middle to fit; the whole of them is in the tip.
    ui->disposicao->activate();
    // The layout is activated first because the label may not have its final width before the
    // window is shown, and the shortening below is measured against that width.
    const QFontMetrics medida = ui->lblcaminhos->fontMetrics();
    const int largura = ui->lblcaminhos->width();
    const auto linha = [&](const QString& rotulo, const QString& pasta) {
        return medida.elidedText(rotulo + pasta, Qt::ElideMiddle, largura);
    };
    ui->lblcaminhos->setText(linha(QStringLiteral("De: "), de) + u'\n' +
                             linha(QStringLiteral("Para: "), para));
    // Both paths go in with one `arg` call, so a folder with `%2` in its name is not taken for a
    // place marker, as it would be with two chained calls.
    ui->lblcaminhos->setToolTip(QStringLiteral("De: %1\nPara: %2").arg(de, para));
    // The function refers to a progress object in the caller's frame, so it may be called only
    // while this call lasts.
    leitura = std::move(figuras);
    relogio.start(100);
    // `terminou` is set before the open question is dealt with, so that a confirmation arriving
    // from then on counts against what follows the copy and not against the copy.
    mostra_durante(*this, trabalho, [this] {
        terminou = true;
        responde_pergunta_de_cancelar();
    });
    relogio.stop();
    leitura = nullptr;
}

// Escape, the title bar's close button and the end of the work all arrive here through QDialog.
// Until `terminou` is set, a request to close becomes the question about cancelling and the window
// stays.
void Tfrmprogresso::done(int resultado) {
    if (terminou)
        QDialog::done(resultado);
    else
        executa_tratador([this] { btcancelaClick(); });
}

void Tfrmprogresso::atualiza() {
    if (!leitura)
        return;
    FigurasCopia figuras = leitura();
    // The clock starts at the first reading that finds copying or sending under way and is never
    // restarted. With 4 s of preparation and then 10 s of copying, `ms_copiando` is about 10000,
    // not 14000, so the preparation does not weigh on the times shown.
    if ((figuras.fase == FaseCopia::Copiando || figuras.fase == FaseCopia::Enviando) &&
        !tempo_copiando.isValid())
        tempo_copiando.start();
    figuras.ms_copiando = tempo_copiando.isValid() ? tempo_copiando.elapsed() : 0;
    const TextosProgresso textos = textos_do_progresso(figuras);
    ui->lblestado->setText(textos.estado);
    ui->lblarquivos->setText(textos.arquivos);
    ui->lblligados->setText(textos.ligados);
    ui->lblbytes->setText(textos.bytes);
    ui->lbltempo->setText(textos.tempo);
    // The maximum goes before the value because QProgressBar ignores a value outside its range:
    // 250 set while the maximum was still 100 would be lost.
    ui->barra->setMaximum(textos.barra_maximo);
    ui->barra->setValue(textos.barra_valor);
}

void Tfrmprogresso::btcancelaClick() {
    // Once a cancel is confirmed or the work is over there is nothing left to ask, so further
    // clicks and attempts to close do nothing.
    if (cancelar || terminou)
        return;
    const bool confirmou = operador::confirma(
        this, tipo == Tipo::Restauracao
                  ? QStringLiteral("Deseja cancelar a restauração?\n\nO que já foi copiado será apagado, e "
                                   "a pasta de dados ficará como está.")
              : tipo == Tipo::Envio
                  ? QStringLiteral("Deseja cancelar o envio da cópia externa?\n\nO backup desta máquina não "
                                   "muda; o próximo envio continua de onde este parou.")
                  : QStringLiteral("Deseja cancelar a cópia?\n\nO que já foi copiado ficará numa "
                                   "pasta marcada como incompleta, que o próximo backup apaga, e um "
                                   "backup anterior do dia não será alterado."));
    // A copy that ended while the question was open has its result, which stays; the answer then
    // stops what was to follow it.
    if (confirmou && !terminou)
        cancelar = true;
    else if (confirmou)
        cancelou_depois = true;
    // Shows the answer's effect at once instead of at the next tick.
    if (!terminou)
        atualiza();
}

// The question about cancelling is the only one that can be open when the copy ends (the copy
// waits for the others). With nothing after the copy it goes away unanswered; else it asks
// about what follows, the complete copy kept.
void Tfrmprogresso::responde_pergunta_de_cancelar() {
    // Changing the text leaves the box open with its buttons. A confirmation given to the new text
    // finds `terminou` set in `btcancelaClick` and so sets `cancelou_depois`.
    for (auto* pergunta : findChildren<QMessageBox*>()) {
        if (depois.isEmpty() || tipo != Tipo::Backup)
            pergunta->reject();
        else
            pergunta->setText(QStringLiteral("A cópia terminou: o backup está completo e será mantido.\n\n"
                                             "Deseja cancelar o que vem agora (%1)?")
                                  .arg(depois));
    }
}

platform::FileErrorAnswer Tfrmprogresso::pergunta(const std::filesystem::path& arquivo,
                                                  const std::string& motivo) {
    switch (operador::pergunta_falha(this, caminho(arquivo), QString::fromStdString(motivo))) {
    case operador::RespostaFalha::TentarNovamente:
        return platform::FileErrorAnswer::Retry;
    case operador::RespostaFalha::Ignorar:
        return platform::FileErrorAnswer::Skip;
    case operador::RespostaFalha::Cancelar:
        break;
    }
    // Cancel shares this return with any value outside the three cases, so an unexpected answer
    // stops the copy rather than skipping a file.
    return platform::FileErrorAnswer::Cancel;
}
