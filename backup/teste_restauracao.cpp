/*
 * Proves that a backup can be restored by restoring it into a test folder inside its own
 * destination and examining what came out. The SQLite tables are opened and counted in parallel, a
 * database dump is restored into a throwaway PostgreSQL database, and part of the off-site copy is
 * read back and compared. These checks catch their own failures and hand back a result with a
 * phrase, so one bad part does not hide the others. testa_e_registra joins the phrases into one
 * sentence for the history and the operator, and testa_restauracao then sends the notices. The
 * test folder is cleared before the copy and again once the checks end or fail.
 */
#include "teste_restauracao.h"

#include "avisos_da_execucao.h"
#include "copia_externa.h"
#include "destino_aberto.h"
#include "numeros.h"
#include "posix/open_below.h"
#include "posix/tree_removal.h"
#include "posix/unique_fd.h"
#include "registro_tentativa.h"
#include "relato_copia.h"
#include "restauracao_banco.h"
#include "restore/restore_copy.h"
#include "sqlite_connection.h"
#include "store/backup_error.h"
#include "store/backup_store.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <atomic>
#include <optional>
#include <stdexcept>
#include <thread>

namespace {

// What the check of one table found.
struct Tabela {
    QString nome;            // its path in the backup, without ".db"
    // Only reported for a table without a defect: when counting breaks off midway, this keeps the
    // partial sum.
    std::int64_t linhas = 0; // rows, all its SQL tables together
    QString defeito;         // in plain words; empty when sound
    QString tecnico;         // what the engine said, for whoever looks into it
};

// Engine failures come back in the result instead of being thrown. This runs on worker threads,
// where an exception that escaped would end the whole process.
Tabela confere_tabela(const QString& arquivo, const QString& nome, const std::vector<std::string>& senhas) {
    Tabela tabela;
    tabela.nome = nome;
    // Optional so that opening has a try of its own, which tells "no password opens it" from
    // "opened but damaged", while the connection outlives that block.
    std::optional<engine::SqliteConnection> conexao;
    try {
        conexao.emplace(engine::SqliteConnection::OpenWithPasswords(
            QFile::encodeName(arquivo).toStdString(), engine::SqliteConnection::Mode::ReadOnly, senhas));
    } catch (const std::exception& erro) {
        // In an installation's data folder a .db file is a table: one that no password opens is
        // damaged (its first page) or from somewhere else, and is never passed over in silence.
        tabela.defeito =
            QStringLiteral("não abre com as senhas das tabelas: danificada, ou de outra instalação");
        tabela.tecnico = QString::fromUtf8(erro.what());
        return tabela;
    }
    try {
        QStringList problemas;
        // quick_check reads the file's structure without comparing index contents with the tables,
        // which makes it cheaper than integrity_check. A sound database answers with the single
        // row "ok".
        engine::SqliteStatement verificacao = conexao->Prepare("PRAGMA quick_check");
        while (verificacao.Step())
            if (const QString linha = QString::fromStdString(verificacao.ColumnText(0));
                linha != u"ok" && !linha.startsWith(u'*'))
                problemas << linha;
        // Thrown to reach the catch below, so that what the check reports and an error the engine
        // raises while reading fill the same two fields.
        if (!problemas.isEmpty())
            throw std::runtime_error(problemas.join(QStringLiteral("; ")).toStdString());
        // The names are gathered before any counting, and SQLite's internal tables are left out. A
        // file with two SQL tables of 10 and 5 rows ends with linhas at 15.
        std::vector<std::string> nomes;
        engine::SqliteStatement lista = conexao->Prepare(
            "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
        while (lista.Step())
            nomes.push_back(lista.ColumnText(0));
        for (const std::string& sql : nomes) {
            // A table name cannot be a bound parameter, so the name read from the file is quoted
            // as an identifier.
            engine::SqliteStatement contagem =
                conexao->Prepare("SELECT count(*) FROM " + engine::QuoteIdentifier(sql));
            if (contagem.Step())
                tabela.linhas += contagem.ColumnInteger(0);
        }
    } catch (const std::exception& erro) {
        tabela.defeito = QStringLiteral("danificada");
        tabela.tecnico = QString::fromUtf8(erro.what());
    }
    return tabela;
}

// The tables of the restored folder, each checked.
std::vector<Tabela> confere_tabelas(const QString& pasta, const std::vector<std::string>& senhas) {
    std::vector<std::pair<QString, QString>> achadas; // file, name
    // Hidden files are included, so a table whose name starts with a dot is checked too. Without
    // the FollowSymlinks flag, linked folders are not entered.
    QDirIterator item(pasta, {QStringLiteral("*.db")}, QDir::Files | QDir::Hidden,
                      QDirIterator::Subdirectories);
    while (item.hasNext()) {
        const QString arquivo = item.next();
        // A linked file is skipped because its target may lie outside the restored folder and
        // would say nothing about the backup.
        if (item.fileInfo().isSymLink())
            continue;
        QString nome = QDir(pasta).relativeFilePath(arquivo);
        // Drops ".db", so "loja/vendas.db" is reported as "loja/vendas".
        nome.chop(3);
        achadas.emplace_back(arquivo, nome);
    }
    // Folder order is arbitrary; sorting by name keeps the report's order the same from run to
    // run. It must happen before the workers start, since they pair files and results by index.
    std::sort(achadas.begin(), achadas.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    // Each table costs its key's derivation and the decryption of every page: one table per core.
    std::vector<Tabela> tabelas(achadas.size());
    // The workers share this counter. Each increment hands out a different index, so no two
    // threads write the same slot of tabelas and no lock is needed.
    std::atomic<std::size_t> proxima{0};
    {
        // The inner block matters: leaving it destroys the jthreads, which joins them, so tabelas
        // is complete before it is returned.
        std::vector<std::jthread> trabalhadores;
        // hardware_concurrency may answer 0, which counts as one core. With 8 cores and 3 files, 3
        // workers start; with no files, none do.
        const std::size_t quantos =
            std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), achadas.size());
        for (std::size_t trabalhador = 0; trabalhador < quantos; ++trabalhador)
            trabalhadores.emplace_back([&] {
                // A worker takes the next index as soon as it finishes a table, so one large table
                // does not hold up the rest. With 3 files, the worker that draws 3 or more stops.
                for (std::size_t indice = proxima++; indice < achadas.size(); indice = proxima++)
                    tabelas[indice] = confere_tabela(achadas[indice].first, achadas[indice].second, senhas);
            });
    }
    return tabelas;
}

// What the test of the server's database found.
struct ResultadoDoBanco {
    // Also stays true when the user may not create databases and the dump was only read through;
    // frase then says what the test lacked.
    bool bom = true;
    QString frase;        // how the operator is told, a part of the closing sentence
    QStringList contadas; // "public.vendas: 1.234 linhas"
};

// Throwaway databases of earlier tests, which a killed run may have left.
std::string padrao_dos_bancos_de_teste(const std::string& nome) { return "^" + nome + "_teste_[0-9]{14}$"; }

// The connection to banco.nome serves to look around, create and drop; the restoring and counting
// are done in a separate database with a name of its own.
ResultadoDoBanco testa_banco(const BancoDoServidor& banco, const QString& copia) {
    ResultadoDoBanco resultado;
    QFile arquivo(copia);
    if (!arquivo.open(QIODevice::ReadOnly)) {
        resultado.bom = false;
        resultado.frase = QStringLiteral("a cópia do banco de dados não pôde ser aberta na pasta de teste");
        return resultado;
    }
    try {
        engine::RemoteConnection conexao(banco.login, banco.nome);
        // Comes before any database is dropped or created, so a version that is refused here
        // leaves the server as it was.
        confere_versao(programa_do_postgres("pg_restore"), conexao.ServerVersion());
        for (const auto& sobra : conexao.Rows("SELECT datname FROM pg_database WHERE datname ~ $1",
                                              {padrao_dos_bancos_de_teste(banco.nome)}))
            conexao.Rows("DROP DATABASE " + conexao.QuotedIdentifier(sobra.at(0)));
        // Without the right to create databases, pg_restore runs with an empty database name and
        // the phrase asks for the permission. The result stays good unless that run throws, which
        // the outer catch turns into a failure.
        if (!pode_criar_bancos(conexao)) {
            roda_pg_restore(banco, {}, arquivo.handle());
            resultado.frase =
                QStringLiteral(
                    "o pg_restore leu inteira a cópia do banco de dados, mas ela não foi restaurada "
                    "num banco de teste: dê ao usuário %1 a permissão CREATEDB (ALTER ROLE %1 "
                    "CREATEDB) para o teste ser completo")
                    .arg(QString::fromStdString(banco.login.user));
            return resultado;
        }
        // PostgreSQL keeps at most 63 bytes of a name: 42 from the original, 7 of "_teste_" and 14
        // digits of date and time make exactly 63. A longer prefix would have the end of the
        // timestamp cut off.
        const std::string novo =
            banco.nome.substr(0, 42) + "_teste_" +
            QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")).toStdString();
        cria_banco(conexao, banco, novo);
        // This inner try lets a failed restore still reach the DROP below. The connection to the
        // new database lives inside it too, because PostgreSQL refuses to drop a database while a
        // session is connected to it.
        try {
            roda_pg_restore(banco, novo, arquivo.handle());
            engine::RemoteConnection restaurado(banco.login, novo);
            // Base tables only, so views are not counted as restored data. Columns 0 and 1 are the
            // schema and the name, quoted separately below so that the dot between them stays a
            // separator.
            const auto tabelas =
                restaurado.Rows("SELECT table_schema, table_name FROM information_schema.tables WHERE "
                                "table_type = 'BASE TABLE' "
                                "AND table_schema NOT IN ('pg_catalog', 'information_schema') ORDER BY 1, 2");
            for (const auto& tabela : tabelas) {
                const auto linhas =
                    restaurado.Rows("SELECT count(*) FROM " + restaurado.QuotedIdentifier(tabela.at(0)) +
                                    "." + restaurado.QuotedIdentifier(tabela.at(1)));
                resultado.contadas << QStringLiteral("%1.%2: %3")
                                          .arg(QString::fromStdString(tabela.at(0)),
                                               QString::fromStdString(tabela.at(1)),
                                               contagem(std::stoull(linhas.at(0).at(0)),
                                                        QStringLiteral("linha"), QStringLiteral("linhas")));
            }
            resultado.frase =
                QStringLiteral("o banco de dados do servidor foi restaurado num banco de teste com %1")
                    .arg(contagem(tabelas.size(), QStringLiteral("tabela"), QStringLiteral("tabelas")));
        } catch (const std::exception& erro) {
            resultado.bom = false;
            resultado.frase =
                QStringLiteral("a cópia do banco de dados não pôde ser restaurada num banco de teste (%1)")
                    .arg(QString::fromUtf8(erro.what()));
        }
        // Runs after a good restore and after a failed one. If the drop itself fails, the outer
        // catch marks the test as bad and replaces the phrase set above.
        conexao.Rows("DROP DATABASE " + conexao.QuotedIdentifier(novo));
    } catch (const std::exception& erro) {
        resultado.bom = false;
        resultado.frase = QStringLiteral("a cópia do banco de dados não pôde ser testada: %1")
                              .arg(QString::fromUtf8(erro.what()));
    }
    return resultado;
}

// What the test of the off-site copy found.
struct ResultadoExterno {
    // Stays true when the backup has not been sent off-site yet: that is told to the operator but
    // does not fail the test.
    bool bom = true;
    QString frase;
};

// How many of the backup's files are brought back from the off-site copy and compared.
constexpr std::size_t amostra_externa = 8;

// The off-site copy of the backup `nome`: a part of the repository read back (a different part at
// each test, the whole in `fracao` tests), and a sample of the backup's files, spread over its
// list, brought back from that day's snapshot into `pasta` and compared with the list's checksums.
ResultadoExterno testa_externa(const platform::BackupStoreView& destino, const std::string& nome,
                               const std::filesystem::path& pasta) {
    ResultadoExterno resultado;
    try {
        ClienteRestic restic(repositorio_configurado(configuracao_externa()));
        bool enviado = false;
        for (const Instantaneo& instantaneo : restic.lista())
            enviado = enviado || instantaneo.backup == nome;
        // Neither the repository check nor the sample is run for a backup with no snapshot, since
        // there would be nothing of it to bring back.
        if (!enviado) {
            resultado.frase =
                QStringLiteral("a cópia externa não foi conferida: este backup ainda não foi enviado a ela");
            return resultado;
        }
        const int fracao = fracao_externa_do_teste();
        const int periodo = std::max(1, dias_entre_testes());
        // The part moves on by one each period and wraps around. With a period of 7 days and 4
        // parts, Julian day 2460000 gives 351428, remainder 0, part 1; seven days later it is part
        // 2. The minimum of 1 for periodo keeps this from dividing by zero.
        const int parte = static_cast<int>((QDate::currentDate().toJulianDay() / periodo) % fracao) + 1;
        const std::string parte_lida = std::to_string(parte) + "/" + std::to_string(fracao);
        // An empty answer means no defects. Otherwise the check ends here, before any file is
        // brought back.
        if (const std::string defeitos = restic.confere(parte_lida); !defeitos.empty()) {
            resultado.bom = false;
            resultado.frase =
                QStringLiteral("a cópia externa tem defeitos (%1)").arg(QString::fromStdString(defeitos));
            return resultado;
        }
        const std::map<std::string, std::string> listados = destino.ListedChecksums(nome);
        std::vector<std::pair<std::string, std::string>> amostra;
        // Spreads the sample over the list. With 100 files the step is 12, so indices 0, 12 and so
        // on up to 84 are taken, and the size limit stops 96 from being a ninth. With 5 files the
        // division gives 0, raised to 1, and all five are taken.
        const std::size_t passo = std::max<std::size_t>(1, listados.size() / amostra_externa);
        std::size_t indice = 0;
        for (const auto& listado : listados)
            if (indice++ % passo == 0 && amostra.size() < amostra_externa)
                amostra.push_back(listado);
        std::vector<std::string> nomes;
        for (const auto& [arquivo, soma] : amostra)
            nomes.push_back(arquivo);
        // The files are expected under pasta at the same relative paths the checksum list uses,
        // which is how the loop below finds them.
        restic.restaura(nome, pasta, nomes);
        QStringList diferentes;
        for (const auto& [arquivo, soma] : amostra) {
            QFile trazido(QString::fromStdString((pasta / arquivo).string()));
            QCryptographicHash hash(QCryptographicHash::Sha256);
            // A file that is missing or cannot be read to its end counts as different, just like
            // one with another checksum. toHex gives lower-case digits, so the list's checksums
            // have to be in lower case as well.
            if (!trazido.open(QIODevice::ReadOnly) || !hash.addData(&trazido) ||
                hash.result().toHex().toStdString() != soma)
                diferentes << QString::fromStdString(arquivo);
        }
        if (!diferentes.isEmpty()) {
            resultado.bom = false;
            resultado.frase =
                QStringLiteral("arquivos trazidos da cópia externa não conferem com o backup: %1")
                    .arg(diferentes.join(QStringLiteral(", ")));
            return resultado;
        }
        resultado.frase =
            QStringLiteral("a cópia externa foi conferida (parte %1 de %2 do repositório lida) e %3 "
                           "dela conferem com o backup")
                .arg(parte)
                .arg(fracao)
                .arg(contagem(amostra.size(), QStringLiteral("arquivo trazido"),
                              QStringLiteral("arquivos trazidos")));
    } catch (const std::exception& erro) {
        resultado.bom = false;
        resultado.frase =
            QStringLiteral("a cópia externa não pôde ser conferida: %1").arg(QString::fromUtf8(erro.what()));
    }
    return resultado;
}

// The server's database dump the restored backup holds, if any.
QString copia_do_banco(const QString& pasta) {
    // Looks directly in "banco", not in its subfolders, and takes the first dump found. Without
    // that folder or a dump the result is empty, and the caller skips the database test.
    QDirIterator item(pasta + QStringLiteral("/banco"), {QStringLiteral("*.dump")}, QDir::Files);
    return item.hasNext() ? item.next() : QString();
}

// Turns the dots of a backup's name into slashes for the messages. A name that is not a date in
// that form gives an empty string.
QString dia_curto(const std::string& backup) {
    return QDate::fromString(QString::fromStdString(backup), QStringLiteral("dd.MM.yyyy"))
        .toString(QStringLiteral("dd/MM/yyyy"));
}

void remove_pasta_do_teste(int destino) {
    // The removal needs a cancel flag, and this one stays false: the clearing up must run to its
    // end even when the operator has just cancelled the test.
    const std::atomic<bool> nunca{false};
    platform::RemoveTree(destino, kPastaDoTeste, nunca);
}

} // namespace

namespace {

// What testa_restauracao does before its notices.
Desfecho testa_e_registra(const platform::BackupPlace& lugar, const std::vector<std::string>& senhas,
                          const std::optional<BancoDoServidor>& banco, platform::FileOperations& arquivos,
                          Interacao& interacao) {
    const std::int64_t inicio = agora();
    // Declared outside the try because the handlers below still need it, to clear the test folder
    // and to record the failure.
    DestinoAberto destino(lugar.folder);
    const QString dia = dia_curto(lugar.name);
    // The line says what was found and, of a sound test, every table's rows.
    const auto registra = [&](platform::JournalOutcome resultado, const QString& texto,
                              const QStringList& contadas) {
        // With counts the line reads like "texto (vendas: 12 linhas; itens: 30 linhas)"; without
        // them it is the text alone.
        const QString nota = contadas.isEmpty()
                                 ? texto
                                 : texto + QStringLiteral(" (") + contadas.join(QStringLiteral("; ")) + u')';
        // The text returned is added to the operator's message when it is not empty.
        return destino.registra(linha_do_historico(lugar, inicio, resultado, nota.toStdString()));
    };
    // Records the failure, tells the operator and gives the outcome to return. The reason closes
    // the sentence, so it brings its own full stop.
    const auto falhou = [&](const QString& motivo) {
        const QString texto =
            QStringLiteral("O teste de restauração do backup de %1 falhou: %2").arg(dia, motivo);
        const QString nota = registra(platform::JournalOutcome::RestoreTestFailed, texto, {});
        interacao.conta({nota.isEmpty() ? texto : texto + u' ' + nota, {}}, Tom::Erro);
        return Desfecho::Falhou;
    };
    const std::filesystem::path pasta = lugar.folder / kPastaDoTeste;
    try {
        platform::BackupStore& aberto = destino.abre(platform::BackupStore::Missing::Refuse);
        // What a test killed before its end left.
        remove_pasta_do_teste(aberto.Folder());
        platform::RestoreResult copia;
        // The lambda fills copia by reference, and the lines below read it at once, so this call
        // must not return before the copy has finished.
        interacao.acompanha_restauracao(lugar.Path(), pasta,
                                        [&](platform::CopyQuestions& perguntas,
                                            platform::CopyProgress& progresso, std::atomic<bool>& cancelar) {
                                            copia = platform::RestoreCopy(aberto, lugar.name, {},
                                                                          aberto.Folder(), pasta, arquivos,
                                                                          perguntas, progresso, cancelar);
                                        });
        // A cancelled test says nothing about the backup, so it is shown to the operator but
        // leaves no line in the history.
        if (copia.outcome == platform::CopyOutcome::Cancelled) {
            remove_pasta_do_teste(aberto.Folder());
            interacao.conta({QStringLiteral("O teste de restauração foi cancelado."), {}}, Tom::Aviso);
            return Desfecho::ComAvisos;
        }
        if (copia.outcome != platform::CopyOutcome::Complete) {
            remove_pasta_do_teste(aberto.Folder());
            // Disagreements with the checksum list take precedence over skipped items in the
            // message: one changed and two missing files are told as 3 that do not match, and
            // copia.skipped is only counted when this sum is 0.
            const std::size_t ruins = copia.changed.size() + copia.missing.size() + copia.unlisted.size();
            return falhou(ruins > 0 ? QStringLiteral("%1 com a lista de checksums dele.")
                                          .arg(contagem(ruins, QStringLiteral("arquivo não confere"),
                                                        QStringLiteral("arquivos não conferem")))
                                    : QStringLiteral("nem tudo pôde ser copiado para a pasta de teste (%1).")
                                          .arg(contagem(copia.skipped.size(), QStringLiteral("item"),
                                                        QStringLiteral("itens"))));
        }
        // The restored folder is held open and read through that: in a destination its group may
        // write, another account could put a folder of its own in the name's place. One not made by
        // this account is refused.
        const platform::UniqueFd restaurada = platform::OpenFolderBelow(aberto.Folder(), kPastaDoTeste);
        // By this process's number, not "self": restic, run from here, writes through it too.
        const QString presa =
            QStringLiteral("/proc/%1/fd/%2").arg(QCoreApplication::applicationPid()).arg(restaurada.get());
        // Made by this process's own account, the owner of its entry in /proc.
        if (QFileInfo(presa).ownerId() != QFileInfo(QStringLiteral("/proc/self")).ownerId())
            throw std::runtime_error("a pasta de teste foi trocada por outra conta durante o teste.");
        // The checks below read through presa, a path that works only while restaurada is open, so
        // they have to finish before this block ends.
        std::vector<Tabela> tabelas;
        interacao.aguarda(QStringLiteral("Abrindo e conferindo as tabelas restauradas…"),
                          [&] { tabelas = confere_tabelas(presa, senhas); });
        // Stays empty when the backup has no dump or no server database was given; the messages
        // then do not mention a database.
        std::optional<ResultadoDoBanco> do_banco;
        if (const QString dump = copia_do_banco(presa); !dump.isEmpty() && banco)
            interacao.aguarda(QStringLiteral("Restaurando a cópia do banco de dados num banco de teste…"),
                              [&] { do_banco = testa_banco(*banco, dump); });
        std::optional<ResultadoExterno> externo;
        // Must come after the table check: the sample goes into ".externo" inside the test folder,
        // and the search for tables, which includes hidden entries, would count its .db files as
        // restored ones. Being inside, it is removed together with the folder.
        if (!configuracao_externa().repositorio.isEmpty())
            interacao.aguarda(QStringLiteral("Conferindo a cópia externa…"), [&] {
                externo = testa_externa(aberto, lugar.name, presa.toStdString() + "/.externo");
            });
        // From here on only the results in memory are used, so the folder can go before the
        // verdict is recorded and shown.
        remove_pasta_do_teste(aberto.Folder());
        // defeitos holds the plain words for the sentence, tecnicos the engine's messages for the
        // details, and contadas the row counts of the sound tables.
        QStringList defeitos;
        QStringList tecnicos;
        QStringList contadas;
        for (const Tabela& tabela : tabelas) {
            if (!tabela.defeito.isEmpty()) {
                defeitos << QStringLiteral("%1 (%2)").arg(tabela.nome, tabela.defeito);
                tecnicos << QStringLiteral("%1: %2").arg(tabela.nome, tabela.tecnico);
            } else
                contadas << QStringLiteral("%1: %2").arg(
                    tabela.nome, contagem(static_cast<std::uint64_t>(tabela.linhas), QStringLiteral("linha"),
                                          QStringLiteral("linhas")));
        }
        if (do_banco)
            contadas << do_banco->contadas;
        QStringList problemas;
        // The plural text gets its number first, which fills %1; the last arg then fills the
        // lowest marker left, %2, with the list. The singular has no number, so there the list
        // goes into %1.
        if (!defeitos.isEmpty())
            problemas << (defeitos.size() == 1
                              ? QStringLiteral("uma tabela não abre sem defeito: %1")
                              : QStringLiteral("%1 tabelas não abrem sem defeito: %2").arg(defeitos.size()))
                             .arg(defeitos.join(QStringLiteral("; ")));
        if (do_banco && !do_banco->bom)
            problemas << do_banco->frase;
        if (externo && !externo->bom)
            problemas << externo->frase;
        // The restore itself worked but something in it is bad: the history records a failed test,
        // while the operator gets a warning and the outcome is ComAvisos, not Falhou.
        if (!problemas.isEmpty()) {
            const QString texto =
                QStringLiteral("O backup de %1 foi restaurado numa pasta de teste, mas %2. Use um "
                               "backup mais antigo, e confira os dados da loja.")
                    .arg(dia, problemas.join(QStringLiteral("; ")));
            const QString nota = registra(platform::JournalOutcome::RestoreTestFailed, texto, {});
            interacao.conta({nota.isEmpty() ? texto : texto + u' ' + nota, tecnicos.join(u'\n')}, Tom::Aviso);
            return Desfecho::ComAvisos;
        }
        // These phrases come from checks that did not fail, including one that could not be done
        // in full, so the sentence of a passed test may also say what was left out.
        QStringList achados;
        if (!tabelas.empty())
            achados << (tabelas.size() == 1
                            ? QStringLiteral("a tabela abriu sem defeito")
                            : QStringLiteral("as %1 tabelas abriram sem defeito").arg(tabelas.size()));
        if (do_banco)
            achados << do_banco->frase;
        if (externo)
            achados << externo->frase;
        const QString texto =
            achados.isEmpty()
                ? QStringLiteral(
                      "O backup de %1 foi restaurado numa pasta de teste, sem defeito; ele não tem tabelas "
                      "a abrir.")
                      .arg(dia)
                : QStringLiteral("O backup de %1 foi restaurado numa pasta de teste e %2.")
                      .arg(dia, achados.join(QStringLiteral("; ")));
        // The counts go into the history line as well as the details shown, so the rows a backup
        // held on the day of its test can be looked up later.
        const QString nota = registra(platform::JournalOutcome::RestoreTestPassed, texto, contadas);
        interacao.conta({nota.isEmpty() ? texto : texto + u' ' + nota, contadas.join(u'\n')}, Tom::Noticia);
        return Desfecho::Completo;
    } catch (const platform::DestinationRefused& recusa) {
        // A refused destination is left alone: the reason is shown, but no history line is written
        // and no folder is removed there.
        interacao.conta({QString::fromUtf8(recusa.what()), {}}, Tom::Erro);
        return Desfecho::Falhou;
    } catch (const std::exception& erro) {
        // The failure may have been the opening itself; the clearing up is only tried when the
        // destination is open.
        if (destino.aberto())
            remove_pasta_do_teste(destino.abre().Folder());
        return falhou(QString::fromUtf8(erro.what()));
    }
}

} // namespace

Desfecho testa_restauracao(const platform::BackupPlace& lugar, const std::vector<std::string>& senhas,
                           const std::optional<BancoDoServidor>& banco, platform::FileOperations& arquivos,
                           Interacao& interacao) {
    // The notices come once the test has returned, with its result already handed to the history
    // and its hold on the destination released. They follow failed and cancelled tests too, and do
    // not change the outcome returned.
    const Desfecho desfecho = testa_e_registra(lugar, senhas, banco, arquivos, interacao);
    avisa_no_fim(interacao, [&] { return avisa_fim_da_execucao(lugar.folder); });
    return desfecho;
}
