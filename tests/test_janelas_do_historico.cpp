#include "apoio/arvore.h"
#include "apoio/modal.h"
#include "apoio/operacoes_com_falhas.h"
#include "apoio/principal.h"
#include "restauracao_janela.h"
#include "senhas_tabelas.h"
#include "sqlite_connection.h"
#include "store/backup_journal.h"
#include "store/backup_store.h"
#include "teste_restauracao.h"
#include "uhistorico.h"
#include "uprinc.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeView>

// The history window driven from the keyboard, on a destination whose history was written by
// hand: which line it opens on, what its buttons do on each kind of line, and what they say when
// they cannot act. Then the restore of chosen files: a backup's tree of folders, and the versions
// of one file across the days.
class TesteJanelasDoHistorico : public QObject {
    Q_OBJECT

    QTemporaryDir destino;

    void acrescenta(std::int64_t inicio, platform::JournalOutcome resultado, const char* pasta,
                    const char* observacao = "") {
        platform::JournalEntry entrada;
        entrada.start = inicio;
        entrada.end = inicio + 60;
        entrada.outcome = resultado;
        entrada.folder = destino.filePath(QString::fromLatin1(pasta)).toStdString();
        entrada.note = observacao;
        platform::BackupStoreView(destino.path().toStdString()).Append(entrada);
    }

    static QList<QPushButton*> botoes_de_acao(QWidget* janela) {
        QList<QPushButton*> botoes;
        for (const char* nome : {"btverifica", "btabre", "btrestaura", "btrestauraarquivos"})
            botoes << janela->findChild<QPushButton*>(QString::fromLatin1(nome));
        return botoes;
    }

    // Reads the history, shows the window and gives the table the keyboard; nothing when the
    // window did not come to the front.
    static QTableWidget* mostra(Tfrmhistorico& janela) {
        janela.carrega();
        janela.show();
        if (!QTest::qWaitForWindowActive(&janela))
            return nullptr;
        auto* tabela = janela.findChild<QTableWidget*>(QStringLiteral("tbhistorico"));
        tabela->setFocus();
        return tabela;
    }

    static int escolhida(QTableWidget* tabela) {
        const auto linhas = tabela->selectionModel()->selectedRows();
        return linhas.isEmpty() ? -1 : linhas.first().row();
    }

private Q_SLOTS:
    void initTestCase() {
        static_cast<Aplicacao*>(qApp)->criaJanelaPrincipal();
        // Two backups, the older one since removed; the newer sent off-site; then a failed attempt.
        QDir().mkpath(destino.filePath(QStringLiteral(".gerenciador-backup")));
        QDir().mkpath(destino.filePath(QStringLiteral("02.01.2027")));
        using platform::JournalOutcome;
        acrescenta(1798700000, JournalOutcome::Complete, "01.01.2027");
        acrescenta(1798790000, JournalOutcome::Complete, "02.01.2027");
        acrescenta(1798790100, JournalOutcome::OffsiteSent, "02.01.2027", "instantâneo 1a2b3c4d");
        acrescenta(1798876000, JournalOutcome::Failed, "03.01.2027", "O disco de backup está cheio.");
    }

    // Opens on the newest backup, though its newest line is an off-site sending; the arrows move
    // to a failed attempt and to a removed backup, whose buttons are off and say why, below the
    // table and in their tips.
    void linhas_e_botoes_pelo_teclado_data() {
        QTest::addColumn<int>("setas_para_cima");
        QTest::addColumn<int>("setas_para_baixo");
        QTest::addColumn<int>("linha");
        QTest::addColumn<QString>("motivo");
        QTest::newRow("ao abrir: a cópia externa do backup mais novo") << 0 << 0 << 1 << QString();
        QTest::newRow("o backup mais novo") << 0 << 1 << 2 << QString();
        QTest::newRow("tentativa que falhou")
            << 1 << 0 << 0
            << QStringLiteral("O disco de backup está cheio.\nEsta tentativa não terminou um backup "
                              "completo: não há backup dela para verificar, abrir ou restaurar. "
                              "Escolha a linha de um backup completo.");
        QTest::newRow("backup que não está mais na pasta")
            << 0 << 2 << 3
            << QStringLiteral("O backup de 01.01.2027 não está mais nesta pasta de destino: foi "
                              "apagado ou movido. Escolha a linha de outro backup.");
    }
    void linhas_e_botoes_pelo_teclado() {
        QFETCH(int, setas_para_cima);
        QFETCH(int, setas_para_baixo);
        QFETCH(int, linha);
        QFETCH(QString, motivo);
        Tfrmhistorico janela(frmprinc, destino.path());
        QTableWidget* tabela = mostra(janela);
        QVERIFY(tabela != nullptr);
        for (int vez = 0; vez < setas_para_cima; ++vez)
            QTest::keyClick(tabela, Qt::Key_Up);
        for (int vez = 0; vez < setas_para_baixo; ++vez)
            QTest::keyClick(tabela, Qt::Key_Down);
        QCOMPARE(escolhida(tabela), linha);
        const QString detalhe = janela.findChild<QLabel*>(QStringLiteral("lbldetalhe"))->text();
        if (motivo.isEmpty()) {
            QCOMPARE(detalhe, tabela->item(linha, 10)->text());
        } else {
            QCOMPARE(detalhe, motivo);
        }
        const QString dica = motivo.section(u'\n', -1);
        for (auto* botao : botoes_de_acao(&janela)) {
            QCOMPARE(botao->isEnabled(), motivo.isEmpty());
            QCOMPARE(botao->toolTip(), motivo.isEmpty() ? QString() : dica);
        }
    }

    // Column headers a clerk reads without a manual: what a backup copied, wrote and holds.
    void colunas_em_palavras_claras() {
        Tfrmhistorico janela(frmprinc, destino.path());
        auto* tabela = janela.findChild<QTableWidget*>(QStringLiteral("tbhistorico"));
        QStringList titulos;
        for (int coluna = 0; coluna < tabela->columnCount(); ++coluna)
            titulos << tabela->horizontalHeaderItem(coluna)->text();
        QCOMPARE(titulos,
                 (QStringList{QStringLiteral("Início"), QStringLiteral("Fim"), QStringLiteral("Resultado"),
                              QStringLiteral("Pasta"), QStringLiteral("Arquivos copiados"),
                              QStringLiteral("Dados novos"), QStringLiteral("Tamanho do backup"),
                              QStringLiteral("Arquivos sem alteração"), QStringLiteral("Não copiados"),
                              QStringLiteral("Mudaram durante a cópia"), QStringLiteral("Observação")}));
    }

    // A line chosen stays chosen when the history is read again with a newer line above it, as
    // after a restore of some files; the off-site line's "Abrir a pasta" opens its backup.
    void escolha_mantida_ao_reler() {
        QList<QUrl> abertas;
        Tfrmhistorico::abre_pasta = [&](const QUrl& pasta) {
            abertas << pasta;
            return true;
        };
        Tfrmhistorico janela(frmprinc, destino.path());
        QTableWidget* tabela = mostra(janela);
        QVERIFY(tabela != nullptr);
        QTest::keyClick(tabela, Qt::Key_Down);
        QCOMPARE(escolhida(tabela), 2);
        acrescenta(1798877000, platform::JournalOutcome::RestoreDone, "02.01.2027", "2 arquivos restaurados");
        janela.carrega();
        QCOMPARE(escolhida(tabela), 3);
        QCOMPARE(tabela->item(3, 2)->text(), QStringLiteral("completo"));
        QTest::keyClick(tabela, Qt::Key_Up);
        QCOMPARE(tabela->item(escolhida(tabela), 2)->text(),
                 QString::fromUtf8(platform::OutcomeText(platform::JournalOutcome::OffsiteSent)));
        QTest::keyClick(tabela, Qt::Key_A, Qt::AltModifier);
        // A button's mnemonic presses it as a click would be seen, a moment later.
        QTRY_COMPARE(abertas,
                     QList<QUrl>{QUrl::fromLocalFile(destino.filePath(QStringLiteral("02.01.2027")))});
    }

    // Three days of backups of a small data folder; "a.dat" changed on the third. The tree lists
    // folders first, then names as people sort them, with sizes; the search keeps the folders of
    // what it finds; "Versões" of a.dat gives the two days it differs, and the older one, chosen
    // with the keyboard, is what lands in the new folder beside the ones the picker was shown.
    void arvore_e_versoes_pelo_teclado() {
        QTemporaryDir dados;
        QTemporaryDir backups;
        QTemporaryDir acima;
        grava_arquivo(dados.filePath(QStringLiteral("n2.dat")), QByteArray(2000, '2'));
        grava_arquivo(dados.filePath(QStringLiteral("n10.dat")), QByteArray(10, '1'));
        grava_arquivo(dados.filePath(QStringLiteral("vendas/2026/dez.dat")), "dezembro");
        grava_arquivo(dados.filePath(QStringLiteral("vendas/2026/nov.dat")), "novembro");
        grava_arquivo(dados.filePath(QStringLiteral("vendas/resumo.txt")), "resumo");
        const auto backup_do_dia = [&](const char* dia, const QByteArray& conteudo) {
            grava_arquivo(dados.filePath(QStringLiteral("a.dat")), conteudo, 1798700000 + conteudo.size());
            OperacoesComFalhas operacoes;
            RespostasProntas perguntas;
            std::atomic<bool> cancelar{false};
            Copia saida;
            copia_pasta(saida, dados.path(), backups.filePath(QString::fromLatin1(dia)), operacoes, perguntas,
                        cancelar);
            QCOMPARE(saida.erro, QString());
        };
        backup_do_dia("01.01.2027", "primeira");
        backup_do_dia("02.01.2027", "primeira");
        backup_do_dia("03.01.2027", "a segunda, maior");

        QStringList topo;
        QStringList achados;
        QString tamanho_de_n2;
        QStringList versoes;
        QString aviso;
        quando_modal_aparecer(
            [&](QWidget* janela) {
                auto* arvore = janela->findChild<QTreeView*>(QStringLiteral("tvarquivos"));
                auto* modelo = arvore->model();
                for (int linha = 0; linha < modelo->rowCount(); ++linha)
                    topo << modelo->index(linha, 0).data().toString();
                tamanho_de_n2 = modelo->index(topo.indexOf(QStringLiteral("n2.dat")), 1).data().toString();
                QTest::keyClicks(janela->findChild<QLineEdit*>(QStringLiteral("edtprocura")),
                                 QStringLiteral("2026/"));
                const QModelIndex vendas = modelo->index(0, 0);
                const QModelIndex ano = modelo->index(0, 0, vendas);
                achados << vendas.data().toString() << QString::number(modelo->rowCount(vendas))
                        << ano.data().toString();
                for (int linha = 0; linha < modelo->rowCount(ano); ++linha)
                    achados << modelo->index(linha, 0, ano).data().toString();
                janela->findChild<QLineEdit*>(QStringLiteral("edtprocura"))->clear();
                arvore->setFocus();
                QTest::keyClick(arvore, Qt::Key_A); // the one name that starts with "a"
                // "Versões" waits for one file chosen.
                auto* botao_versoes = janela->findChild<QPushButton*>(QStringLiteral("btversoes"));
                QTRY_VERIFY2(botao_versoes->isEnabled(),
                             qPrintable(arvore->currentIndex().data().toString()));
                quando_modal_aparecer(
                    [&](QWidget* lista) {
                        auto* tabela = lista->findChild<QTableWidget*>(QStringLiteral("tbversoes"));
                        for (int linha = 0; linha < tabela->rowCount(); ++linha)
                            versoes << tabela->item(linha, 0)->text() + u' ' + tabela->item(linha, 1)->text();
                        QTest::keyClick(tabela, Qt::Key_Down);
                        escolhe_pasta_e_le_o_aviso(acima.path(), aviso);
                        QTest::keyClick(tabela, Qt::Key_Return);
                    },
                    "Tfrmversoes");
                QTest::keyClick(arvore, Qt::Key_V, Qt::AltModifier);
            },
            "Tfrmarquivos");
        restaura_arquivos_na_janela(frmprinc, backups.path(), QStringLiteral("03.01.2027"));

        QCOMPARE(topo, (QStringList{QStringLiteral("vendas"), QStringLiteral("a.dat"),
                                    QStringLiteral("n2.dat"), QStringLiteral("n10.dat")}));
        QCOMPARE(tamanho_de_n2, QStringLiteral("2,0 KB"));
        QCOMPARE(achados, (QStringList{QStringLiteral("vendas"), QStringLiteral("1"), QStringLiteral("2026"),
                                       QStringLiteral("dez.dat"), QStringLiteral("nov.dat")}));
        QCOMPARE(versoes,
                 (QStringList{QStringLiteral("03/01/2027 16 bytes"), QStringLiteral("01/01/2027 8 bytes")}));
        const QString restaurado = acima.filePath(QStringLiteral("arquivos-do-backup-01.01.2027/a.dat"));
        QVERIFY2(aviso.startsWith(QStringLiteral("Restauração concluída: 1 arquivo do backup de 01.01.2027")),
                 qPrintable(aviso));
        QFile lido(restaurado);
        QVERIFY(lido.open(QIODevice::ReadOnly));
        QCOMPARE(lido.readAll(), QByteArray("primeira"));
    }

    // "Testar restauração" on a backup's line: the backup restored into a scratch folder and its
    // table checked, with the restore's progress; the end told, the history's new line on top,
    // no scratch folder left.
    void teste_de_restauracao_pela_janela() {
        QTemporaryDir dados;
        QTemporaryDir backups;
        {
            engine::SqliteConnection tabela(
                QFile::encodeName(dados.filePath(QStringLiteral("clientes.db"))).toStdString(),
                engine::SqliteConnection::Mode::Create);
            tabela.Key(senhas_tabelas().front());
            tabela.Execute("CREATE TABLE clientes (nome TEXT)");
            tabela.Execute("INSERT INTO clientes VALUES ('Ana'), ('Rui')");
        }
        OperacoesComFalhas operacoes;
        RespostasProntas perguntas;
        std::atomic<bool> cancelar{false};
        Copia saida;
        copia_pasta(saida, dados.path(), backups.filePath(QStringLiteral("03.01.2027")), operacoes, perguntas,
                    cancelar);
        QCOMPARE(saida.erro, QString());
        platform::JournalEntry feito;
        feito.start = feito.end = 1798900000;
        feito.outcome = platform::JournalOutcome::Complete;
        feito.folder = backups.filePath(QStringLiteral("03.01.2027")).toStdString();
        feito.backup_id = saida.resultado.backup_id;
        platform::BackupStoreView(backups.path().toStdString()).Append(feito);

        QString aviso;
        QStringList resultados;
        Tfrmhistorico janela(frmprinc, backups.path());
        QTableWidget* tabela = mostra(janela);
        QVERIFY(tabela != nullptr);
        quando_modal_aparecer(
            [&](QWidget* fim) {
                aviso = texto_da_caixa(fim);
                QTest::keyClick(fim, Qt::Key_Return);
            },
            "QMessageBox");
        QTest::keyClick(tabela, Qt::Key_T, Qt::AltModifier);
        QTRY_VERIFY(!aviso.isEmpty());
        QCOMPARE(aviso,
                 QStringLiteral("O backup de 03/01/2027 foi restaurado numa pasta de teste e a tabela abriu "
                                "sem defeito."));
        QTRY_COMPARE(tabela->item(0, 2)->text(), QStringLiteral("teste de restauração: ok"));
        QVERIFY(!QFileInfo::exists(backups.filePath(QString::fromLatin1(kPastaDoTeste))));
    }
};

GB_TESTE_COM_APLICACAO(TesteJanelasDoHistorico)
#include "test_janelas_do_historico.moc"
