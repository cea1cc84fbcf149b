#include "uprinc.h"

#include "aparencia.h"
#include "configuracao_sistema.h"
#include "contraste.h"
#include "destino_backup.h"
#include "estado_destino.h"
#include "icones.h"
#include "interacao_janela.h"
#include "operacoes_arquivo.h"
#include "passos_backup.h"
#include "pelo_servico.h"
#include "relogio.h"
#include "sequencia_backup.h"
#include "store/backup_store.h"
#include "tratador.h"
#include "udm.h"
#include "uespera.h"
#include "ufuncoes.h"
#include "uhistorico.h"
#include "ui_uprinc.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>

Tfrmprinc* frmprinc = nullptr;

namespace {

const QColor creme(0xff, 0xfb, 0xf0);
const QColor marinho(0x00, 0x00, 0x80);
// The status line's colour when the operator should act, as on the window's usual grey.
const QColor vermelho(0xb0, 0x00, 0x00);

} // namespace

Tfrmprinc::Tfrmprinc(QWidget* pai) : QWidget(pai), ui(std::make_unique<Ui::Tfrmprinc>()) {
    ui->setupUi(this);
    ui->btbk->setIcon(icone_png({QStringLiteral(":/icones/gerenciador-backup.png")}));
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());

    aparencia_de_formulario(this);
    aparencia_de_forma(ui->Shape1, creme);
    ui->Label1->setFont(fonte_pixels(QStringLiteral("Arial Black"), 32, true));
    pinta(ui->Label1, QPalette::WindowText, marinho);
    pinta_avisos();
    ui->Label2->adjustSize(); // only the banner's label keeps a fixed size

    ui->edtdestino->setText(destino_inicial());
    conecta_tratador(ui->btbk, &QPushButton::clicked, this, &Tfrmprinc::btbkClick);
    // The button takes no focus; from the keyboard, Enter in the field (or Alt+R) presses it.
    connect(ui->edtdestino, &QLineEdit::returnPressed, ui->btbk, &QPushButton::click);
    ui->Label2->setBuddy(ui->edtdestino);

    leitor_estado.define_dados([] { return dm != nullptr ? dados_para_o_estado(dm) : QString(); });
    connect(ui->edtdestino, &QLineEdit::textChanged, &leitor_estado, &LeitorEstado::pede);
    connect(&leitor_estado, &LeitorEstado::lendo, this, &Tfrmprinc::mostra_lendo);
    connect(&leitor_estado, &LeitorEstado::lido, this, &Tfrmprinc::mostra_estado);
    connect(&leitor_estado, &LeitorEstado::agenda_lida, ui->lblagenda, &QLabel::setText);
    // The field stays the window's one stop of the Tab key; the history opens with Alt+H.
    conecta_tratador(ui->lblhistorico, &QLabel::linkActivated, this, &Tfrmprinc::abre_historico);
    conecta_tratador(new QShortcut(QKeySequence(Qt::ALT | Qt::Key_H), this), &QShortcut::activated, this,
                     &Tfrmprinc::abre_historico);
}

Tfrmprinc::~Tfrmprinc() = default;

QColor Tfrmprinc::cor_de_alerta() const { return legivel_sobre(vermelho, palette().color(QPalette::Window)); }

// Warnings and the link keep their colours' hues, made readable on the palette's window colour,
// dark or light.
void Tfrmprinc::pinta_avisos() {
    const QColor fundo = palette().color(QPalette::Window);
    pinta(ui->lbldisco, QPalette::WindowText, cor_de_alerta());
    pinta(ui->lblhistorico, QPalette::Link, legivel_sobre(palette().color(QPalette::Link), fundo));
}

bool Tfrmprinc::event(QEvent* evento) {
    if (evento->type() == QEvent::WindowActivate)
        executa_tratador([this] { FormActivate(); });
    return QWidget::event(evento);
}

void Tfrmprinc::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    if (!evento->spontaneous() && screen() != nullptr)
        move(screen()->availableGeometry().center() - rect().center());
    if (!evento->spontaneous() && !arrumacao.joinable()) {
        poe_backups_em_ordem();
        le_estado();
    }
}

// While the databases are being reached the window stays: its work is under way on another
// thread, and the program must not end under it.
void Tfrmprinc::closeEvent(QCloseEvent* evento) {
    if (em_espera())
        evento->ignore();
    else
        QWidget::closeEvent(evento);
}

void Tfrmprinc::poe_backups_em_ordem() {
    arrumacao = std::jthread([pasta = ui->edtdestino->text().toStdString()] {
        try {
            platform::RecoverBackups(pasta);
        } catch (const std::exception&) {
            // The next backup does it again under its own lock, and says what stops it.
        }
    });
}

void Tfrmprinc::FormActivate() {
    define_formato_data_curta(QStringLiteral("dd/MM/yyyy"));
    if (std::exchange(ignora_proxima_ativacao, false))
        return;
    try {
        setWindowTitle(QStringLiteral("Gerenciador de BACKUP v.") + versao_executavel());
    } catch (...) {
        ignora_proxima_ativacao = true;
        throw;
    }
}

void Tfrmprinc::btbkClick() {
    if (dm == nullptr)
        throw std::runtime_error("Os bancos de dados não foram preparados.");
    // The start-up's putting in order holds the destination; the backup holds it next.
    if (arrumacao.joinable())
        arrumacao.join();
    const bool remoto = dm->sessao.SessionType() == engine::SessionKind::Remote;
    InteracaoJanela interacao(this, remoto ? QStringLiteral("Conectando ao servidor…")
                                           : QStringLiteral("Abrindo o banco de dados…"));
    const platform::BackupPlace lugar = lugar_do_backup(ui->edtdestino->text(), hoje());
    try {
        // The installation's protected destination is the service's to write: it makes the backup.
        if (unidades_do_servico().atende(lugar.folder))
            pelo_servico(TarefaDoServico::Backup, lugar, unidades_do_servico(), interacao);
        else
            realiza_backup([] { return reabre_bancos_e_le_dados(*dm); }, lugar, operacoes_arquivo(),
                           interacao);
    } catch (...) {
        le_estado();
        interacao.conta_o_fim();
        throw;
    }
    le_estado();
    interacao.conta_o_fim();
}

void Tfrmprinc::le_estado() { leitor_estado.le(ui->edtdestino->text()); }

void Tfrmprinc::mostra_lendo() {
    ui->lblestado->setText(QStringLiteral("Lendo a pasta de destino…"));
    ui->lblestado->setToolTip({});
    ui->lblexterna->clear();
    ui->lbldisco->clear();
    pinta(ui->lblestado, QPalette::WindowText, palette().color(QPalette::WindowText));
}

void Tfrmprinc::mostra_estado(const platform::BackupStatus& estado) {
    const TextoEstado texto =
        texto_estado(estado, QDateTime::currentDateTime(), dias_para_aviso(),
                     !configuracao_externa().repositorio.isEmpty(), dias_entre_testes());
    // One line for the backups here, whole: the longest telling that fits (the shortest is a few
    // words); the tip has the rest of the story. The off-site copy has the line below.
    QString linha = texto.linha;
    for (const QString& curta : texto.curtas)
        if (ui->lblestado->fontMetrics().horizontalAdvance(linha) > ui->lblestado->width())
            linha = curta;
    ui->lblestado->setText(linha);
    ui->lblexterna->setText(texto.segunda_linha());
    for (auto* rotulo : {ui->lblestado, ui->lblexterna}) {
        rotulo->setToolTip(texto.detalhe);
        rotulo->setAccessibleDescription(texto.detalhe);
    }
    pinta(ui->lblestado, QPalette::WindowText,
          texto.alerta ? cor_de_alerta() : palette().color(QPalette::WindowText));
    pinta(ui->lblexterna, QPalette::WindowText,
          texto.externa_alerta || texto.teste_alerta ? cor_de_alerta()
                                                     : palette().color(QPalette::WindowText));
    // The status line has no room left for it: the warning takes a line of its own, above the field.
    ui->lbldisco->setText(texto.disco.isEmpty() ? QString()
                                                : texto.disco.left(1).toUpper() + texto.disco.mid(1));
    ui->lbldisco->setToolTip(texto.detalhe);
}

void Tfrmprinc::abre_historico() {
    Tfrmhistorico historico(this, ui->edtdestino->text());
    historico.carrega();
    historico.exec();
    le_estado();
}
