#include "uprinc.h"

#include "aparencia.h"
#include "backup_swap.h"
#include "copia_pasta.h"
#include "destino_backup.h"
#include "relogio.h"
#include "tratador.h"
#include "udm.h"
#include "uespera.h"
#include "ufuncoes.h"
#include "ui_uprinc.h"

#include <QCloseEvent>
#include <QDir>
#include <QScreen>
#include <QShowEvent>

Tfrmprinc* frmprinc = nullptr;

namespace {

const QColor creme(0xff, 0xfb, 0xf0);
const QColor marinho(0x00, 0x00, 0x80);

// The installation's folder is a build setting; the installation rules make this folder below it,
// writable by the operators' group.
QString destino_inicial() {
    return QDir::toNativeSeparators(QStringLiteral(GB_PASTA_INSTALACAO "/backup_dados"));
}

} // namespace

Tfrmprinc::Tfrmprinc(QWidget* pai) : QWidget(pai), ui(std::make_unique<Ui::Tfrmprinc>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());

    aparencia_de_formulario(this);
    aparencia_de_forma(ui->Shape1, creme);
    ui->Label1->setFont(fonte_pixels(QStringLiteral("Arial Black"), 32, true));
    pinta(ui->Label1, QPalette::WindowText, marinho);
    ui->Label2->adjustSize(); // only the banner's label keeps a fixed size

    ui->edtdestino->setText(destino_inicial());
    conecta_tratador(ui->btbk, &QPushButton::clicked, this, &Tfrmprinc::btbkClick);
    // The button takes no focus; from the keyboard, Enter in the field (or Alt+R) presses it.
    connect(ui->edtdestino, &QLineEdit::returnPressed, ui->btbk, &QPushButton::click);
    ui->Label2->setBuddy(ui->edtdestino);
}

Tfrmprinc::~Tfrmprinc() = default;

bool Tfrmprinc::event(QEvent* evento) {
    if (evento->type() == QEvent::WindowActivate)
        executa_tratador([this] { FormActivate(); });
    return QWidget::event(evento);
}

void Tfrmprinc::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    if (!evento->spontaneous() && screen() != nullptr)
        move(screen()->availableGeometry().center() - rect().center());
    if (!evento->spontaneous() && !arrumacao.joinable())
        poe_backups_em_ordem();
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
    const bool remoto = dm->sessao.SessionType() == engine::SessionKind::Remote;
    espera(this,
           remoto ? QStringLiteral("Conectando ao servidor…") : QStringLiteral("Abrindo o banco de dados…"),
           [] {
               dm->dbdados.Close();
               dm->dbdados.Open();
               dm->tblpath.Close();
               dm->tblpath.Open();
           });
    const QString origem = QString::fromStdString(dm->tblpathdados.DisplayText());
    const QString destino = destino_backup(ui->edtdestino->text(), hoje());
    if (arrumacao.joinable())
        arrumacao.join();
    copia_pasta(origem, destino);
}
