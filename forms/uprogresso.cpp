#include "uprogresso.h"

#include "byte_size.h"
#include "folder_copy.h"
#include "operador.h"
#include "tempo_restante.h"
#include "tratador.h"
#include "ui_uprogresso.h"

#include <algorithm>
#include <thread>

namespace {

constexpr int passos_da_barra = 1000;

QString tamanho(std::uint64_t bytes) { return QString::fromStdString(platform::FormatBytes(bytes)); }

QString caminho(const std::filesystem::path& arquivo) { return QString::fromStdString(arquivo.string()); }

} // namespace

// The copy's questions come from its threads; the window asks them on its own thread.
class Tfrmprogresso::Perguntas : public platform::CopyQuestions {
public:
    explicit Perguntas(Tfrmprogresso& janela) : janela_(janela) {}

    platform::FileErrorAnswer AskAboutFile(const std::filesystem::path& arquivo,
                                           const std::string& motivo) override {
        auto resposta = platform::FileErrorAnswer::Cancel;
        QMetaObject::invokeMethod(
            &janela_, [&] { executa_tratador([&] { resposta = janela_.pergunta(arquivo, motivo); }); },
            Qt::BlockingQueuedConnection);
        return resposta;
    }

private:
    Tfrmprogresso& janela_;
};

Tfrmprogresso::Tfrmprogresso(QWidget* pai)
    : QDialog(pai), ui(std::make_unique<Ui::Tfrmprogresso>()), perguntas(std::make_unique<Perguntas>(*this)) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    ui->lblcaminhos->setTextFormat(Qt::PlainText);
    conecta_tratador(ui->btcancela, &QPushButton::clicked, this, &Tfrmprogresso::btcancelaClick);
    conecta_tratador(&relogio, &QTimer::timeout, this, &Tfrmprogresso::atualiza);
}

Tfrmprogresso::~Tfrmprogresso() = default;

platform::CopyResult Tfrmprogresso::copia(const std::filesystem::path& origem,
                                          const std::filesystem::path& destino,
                                          platform::FileOperations& arquivos) {
    // Long paths are shortened in the middle to fit; the whole of them is in the tip.
    ui->disposicao->activate();
    const QFontMetrics medida = ui->lblcaminhos->fontMetrics();
    const int largura = ui->lblcaminhos->width();
    const auto linha = [&](const QString& rotulo, const std::filesystem::path& pasta) {
        return medida.elidedText(rotulo + caminho(pasta), Qt::ElideMiddle, largura);
    };
    ui->lblcaminhos->setText(linha(QStringLiteral("De: "), origem) + u'\n' +
                             linha(QStringLiteral("Para: "), destino));
    ui->lblcaminhos->setToolTip(QStringLiteral("De: %1\nPara: %2").arg(caminho(origem), caminho(destino)));
    platform::CopyResult resultado;
    std::exception_ptr erro;
    std::thread trabalho([&] {
        try {
            resultado = platform::CopyFolder(origem, destino, arquivos, *perguntas, progresso, cancelar);
        } catch (...) {
            erro = std::current_exception();
        }
        QMetaObject::invokeMethod(this, [this] {
            terminou = true;
            accept();
        });
    });
    relogio.start(100);
    // The window only closes once the copy has ended, so the thread is always done when joined.
    while (!terminou)
        exec();
    relogio.stop();
    trabalho.join();
    if (erro)
        std::rethrow_exception(erro);
    return resultado;
}

void Tfrmprogresso::done(int resultado) {
    if (terminou)
        QDialog::done(resultado);
    else
        executa_tratador([this] { btcancelaClick(); });
}

void Tfrmprogresso::atualiza() {
    const auto fase = progresso.phase.load();
    const std::uint64_t arquivos = progresso.files_done;
    const std::uint64_t total_arquivos = progresso.files_total;
    const std::uint64_t total_bytes = progresso.bytes_total;
    // A file that grew while it was copied must not take the figures past their totals.
    const std::uint64_t bytes = std::min(progresso.bytes_done.load(), total_bytes);
    if (cancelar) {
        ui->lblestado->setText(QStringLiteral("Cancelando..."));
    } else if (fase == platform::CopyPhase::Scanning || fase == platform::CopyPhase::Preparing) {
        ui->lblestado->setText(fase == platform::CopyPhase::Scanning ? QStringLiteral("Calculando...")
                               : progresso.clearing
                                   ? QStringLiteral("Apagando a cópia incompleta anterior...")
                                   : QStringLiteral("Preparando o destino..."));
        ui->lblarquivos->setText(QStringLiteral("%1 arquivos encontrados").arg(total_arquivos));
        ui->lblbytes->setText(tamanho(total_bytes));
        return;
    } else {
        ui->lblestado->setText(fase == platform::CopyPhase::Finishing ? QStringLiteral("Gravando no disco...")
                                                                      : QStringLiteral("Copiando..."));
    }
    if (!tempo_copiando.isValid())
        tempo_copiando.start();
    ui->barra->setMaximum(passos_da_barra);
    ui->barra->setValue(total_bytes == 0
                            ? passos_da_barra
                            : static_cast<int>(static_cast<double>(bytes) / total_bytes * passos_da_barra));
    ui->lblarquivos->setText(QStringLiteral("Arquivos: %1 de %2").arg(arquivos).arg(total_arquivos));
    ui->lblbytes->setText(QStringLiteral("%1 de %2").arg(tamanho(bytes), tamanho(total_bytes)));
    const qint64 decorrido = tempo_copiando.elapsed();
    if (decorrido >= 2000 && bytes > 0 && fase == platform::CopyPhase::Copying)
        ui->lbltempo->setText(texto_tempo_restante(
            static_cast<qint64>(static_cast<double>(total_bytes - bytes) / bytes * decorrido / 1000)));
}

void Tfrmprogresso::btcancelaClick() {
    if (cancelar || terminou)
        return;
    if (operador::confirma(this,
                           QStringLiteral("Deseja cancelar a cópia?\n\nO que já foi copiado ficará numa "
                                          "pasta marcada como incompleta, que o próximo backup apaga, e um "
                                          "backup anterior do dia não será alterado.")))
        cancelar = true;
    atualiza();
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
    return platform::FileErrorAnswer::Cancel;
}
