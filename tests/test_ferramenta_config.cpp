/*
 * Runs the built settings tool as a child process and judges it from outside: exit code, standard
 * output, standard error and the files it leaves behind. Most calls go through one helper that
 * starts the tool in a given folder and waits for it; tests that must act while the tool is
 * running drive QProcess themselves. Methods ending in _data supply rows, and Qt Test runs the
 * method of the same name once per row. Temporary folders belong to one test run and vanish with
 * it, so tests do not depend on each other, but inside a test the order matters, since later
 * commands act on the table or settings file that earlier ones left.
 */
#include "apoio/arvore.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

// The settings tool, run as installers run it, on a table in a throwaway folder.
class TesteFerramentaConfig : public QObject {
    Q_OBJECT

    struct Resultado {
        // Across these tests 0 is success, 1 a command that failed on what it found (no table, a
        // table that exists already, input that ended early) and 2 a command line or value
        // refused.
        int codigo;
        QString saida;
        QString erro;
    };

    // Blocks until the tool ends and returns its code and both streams. The folder becomes the
    // working directory, which is where the tool looks for path.db when no --pasta is given. A
    // program that cannot be started also makes waitForFinished return false, so it ends in the
    // same qFatal as one that exceeds 30 seconds, and qFatal aborts the whole test program, not
    // just one test.
    static Resultado executa(const QString& pasta, const QStringList& argumentos) {
        QProcess processo;
        processo.setWorkingDirectory(pasta);
        processo.start(QStringLiteral(GB_FERRAMENTA), argumentos);
        if (!processo.waitForFinished(30000))
            qFatal("a ferramenta não terminou");
        return {processo.exitCode(), QString::fromUtf8(processo.readAllStandardOutput()),
                QString::fromUtf8(processo.readAllStandardError())};
    }

    // Splits at spaces and drops empty parts: "criar --protegida" becomes two arguments. An
    // argument with a space inside, such as "dados=/srv/dados da loja", cannot be written this
    // way, so those calls build their list by hand.
    static QStringList args(const char* texto) {
        return QString::fromUtf8(texto).split(u' ', Qt::SkipEmptyParts);
    }

private Q_SLOTS:
    void ida_e_volta_data() {
        QTest::addColumn<bool>("protegida");
        QTest::newRow("sem proteção") << false;
        QTest::newRow("protegida") << true;
    }
    // Takes one table through its whole life: made, checked while empty, filled, shown, one field
    // cleared, then checked with a real data folder. Each step relies on what the former one
    // wrote, and the protected row shows that the later commands need no extra argument for such a
    // table.
    void ida_e_volta() {
        QFETCH(bool, protegida);
        QTemporaryDir pasta;
        auto resultado = executa(pasta.path(), protegida ? args("criar --protegida") : args("criar"));
        QCOMPARE(resultado.codigo, 0);
        // Readable by its owner only, or by the operators' group too where that group exists.
        const bool tem_grupo = ::getgrnam(GB_GRUPO_OPERADORES) != nullptr;
        // Qt reports rights twice, for the file's owner and for the user running the test. The
        // test made the file and is therefore both, so mode 0600 comes back as four flags, and
        // 0640 adds ReadGroup.
        const auto permissoes = QFile::permissions(pasta.filePath(QStringLiteral("path.db")));
        const auto esperadas = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser |
                               (tem_grupo ? QFile::ReadGroup : QFile::Permissions());
        QCOMPARE(permissoes, esperadas);
        QVERIFY(resultado.saida.contains(tem_grupo ? QStringLiteral("(modo 0640)")
                                                   : QStringLiteral("(modo 0600)")));

        // An empty table opens; its empty local takes the remote branch, where the empty port fails.
        resultado = executa(pasta.path(), args("verificar"));
        QCOMPARE(resultado.codigo, 1);
        // The whole error text is compared, so a second message or a prefix would fail here too.
        QCOMPARE(resultado.erro, QStringLiteral("'' não é um valor inteiro válido.\n"));

        resultado = executa(pasta.path(), args("mostrar"));
        QCOMPARE(resultado.codigo, 0);
        QVERIFY2(resultado.saida.contains(QStringLiteral("dados      = \"\"\n")),
                 qPrintable(resultado.saida));
        // For pw the tool prints just whether there is a value, (vazia) or (definida), never the
        // text of it.
        QVERIFY(resultado.saida.contains(QStringLiteral("pw         = (vazia)\n")));

        // Values chosen for their edges: spaces inside a path, a field name in capitals, a leading
        // space, the lowest 32-bit integer and logical values in two spellings. The row "inteiro
        // grande demais" of recusas_data covers the other end of the integer range.
        resultado =
            executa(pasta.path(), {QStringLiteral("definir"), QStringLiteral("dados=/srv/dados da loja"),
                                   QStringLiteral("LOCAL=true"), QStringLiteral("portabanco= 5432"),
                                   QStringLiteral("pw=uma senha qualquer"),
                                   QStringLiteral("modelo_etiquetadora=-2147483648"),
                                   QStringLiteral("nfce_preview=False")});
        QCOMPARE(resultado.codigo, 0);

        resultado = executa(pasta.path(), args("mostrar"));
        QCOMPARE(resultado.codigo, 0);
        // Compared whole, so the order and the number of lines count. LOCAL=true comes back as
        // local = "True", the leading space of " 5432" is kept, and the two remaining fields set
        // above are not listed by mostrar; for them the exit code is the check.
        QCOMPARE(resultado.saida, QStringLiteral("dados      = \"/srv/dados da loja\"\n"
                                                 "local      = \"True\"\n"
                                                 "ipserver   = \"\"\n"
                                                 "hostserver = \"\"\n"
                                                 "banco      = \"\"\n"
                                                 "portabanco = \" 5432\"\n"
                                                 "user       = \"\"\n"
                                                 "pw         = (definida)\n"));

        // An empty value clears a field.
        QCOMPARE(executa(pasta.path(), args("definir local=")).codigo, 0);
        QVERIFY(executa(pasta.path(), args("mostrar")).saida.contains(QStringLiteral("local      = \"\"\n")));

        // verificar starts as the program does, from elsewhere with --pasta too.
        QTemporaryDir dados;
        // With local set to True verificar opens the folder in dados, so that folder has to exist.
        // A new temporary one also gives the messages below a known path.
        QCOMPARE(executa(pasta.path(), {QStringLiteral("definir"), QStringLiteral("local=True"),
                                        QStringLiteral("dados=") + dados.path()})
                     .codigo,
                 0);
        // An empty folder as the working directory: the table can be found just through --pasta.
        QTemporaryDir outra;
        resultado =
            executa(outra.path(), {QStringLiteral("--pasta"), pasta.path(), QStringLiteral("verificar")});
        QCOMPARE(resultado.codigo, 0);
        // The text has %1 twice and one arg call fills both with the data folder.
        QCOMPARE(resultado.saida,
                 QStringLiteral("A tabela path abre normalmente.\n"
                                "Conexão local: a pasta de dados «%1» abre normalmente.\n"
                                "A pasta de dados «%1», que o backup copia, pode ser lida.\n")
                     .arg(dados.path()));
        // The temp folder stands beside the table, even though the last verificar ran from another
        // working directory.
        QVERIFY(QFileInfo(pasta.filePath(QStringLiteral("temp"))).isDir());
    }

    // The backup's settings in a setting folder of the test's: shown with their defaults, changed
    // together, read back as written; a wrong value writes none of them.
    void configuracoes_do_backup() {
        QTemporaryDir configuracao;
        // Appended to each configurar call, so the tool works on a settings file below this
        // temporary folder and not on the one of the machine.
        const QStringList em{QStringLiteral("--configuracao"), configuracao.path()};
        const QString arquivo =
            configuracao.filePath(QStringLiteral("gerenciador-backup/gerenciador-backup.ini"));
        // No settings file exists yet. configurar without pairs still succeeds, names the path it
        // would use and lists the defaults.
        auto resultado = executa(configuracao.path(), QStringList{QStringLiteral("configurar")} + em);
        QCOMPARE(resultado.codigo, 0);
        QVERIFY2(resultado.saida.startsWith(QStringLiteral("[backup] em %1\n").arg(arquivo)),
                 qPrintable(resultado.saida));
        for (const char* padrao : {"manter = 0 (padrão)\n", "avisar_apos_dias = 2 (padrão)\n",
                                   "verificar_apos_backup = false (padrão)\n"})
            QVERIFY2(resultado.saida.contains(QString::fromUtf8(padrao)), padrao);

        // True is accepted here and shown as true in the last listing, so the value is brought to
        // one spelling on the way.
        resultado = executa(configuracao.path(), args("configurar manter=7 verificar_apos_backup=True") + em);
        QCOMPARE(resultado.codigo, 0);
        // The valid pair comes first on purpose. If pairs were written one at a time,
        // avisar_apos_dias would be 3 by the time muitos is refused; the last listing still shows
        // 2 (padrão).
        resultado = executa(configuracao.path(), args("configurar avisar_apos_dias=3 manter=muitos") + em);
        QCOMPARE(resultado.codigo, 2);
        QVERIFY2(resultado.erro.contains(
                     QStringLiteral("manter aceita um número inteiro a partir de 0, não «muitos»")),
                 qPrintable(resultado.erro));
        resultado = executa(configuracao.path(), args("configurar nada=1") + em);
        QCOMPARE(resultado.codigo, 2);
        QVERIFY(resultado.erro.contains(QStringLiteral("Configuração desconhecida: nada.")));

        // manter is still 7 from the one accepted change, without the (padrão) mark, so neither
        // refused command touched the file.
        resultado = executa(configuracao.path(), QStringList{QStringLiteral("configurar")} + em);
        for (const char* valor :
             {"manter = 7\n", "avisar_apos_dias = 2 (padrão)\n", "verificar_apos_backup = true\n"})
            QVERIFY2(resultado.saida.contains(QString::fromUtf8(valor)), qPrintable(resultado.saida));
    }

    // On the documented file the package installs, a change keeps every line of it (the comments,
    // the commented defaults) and puts each value below its commented default; a second change of
    // the same key edits that line; values with spaces, colons and semicolons read back whole.
    void configurar_mantem_os_comentarios() {
        QTemporaryDir configuracao;
        const QStringList em{QStringLiteral("--configuracao"), configuracao.path()};
        const QString arquivo =
            configuracao.filePath(QStringLiteral("gerenciador-backup/gerenciador-backup.ini"));
        QFile modelo(QStringLiteral(GB_CONFIGURACAO_MODELO));
        QVERIFY(modelo.open(QIODevice::ReadOnly));
        // If the text ends in a line break, split gives a last empty string. The written file is
        // split the same way, so that extra item appears on both sides and the line counts stay
        // comparable.
        const QStringList linhas_do_modelo = QString::fromUtf8(modelo.readAll()).split(u'\n');
        grava_arquivo(arquivo, linhas_do_modelo.join(u'\n').toUtf8());
        // The space and the semicolon, like the colons of the repository address below, are
        // characters that INI readers and writers may quote or take as the start of a comment.
        const QString senha = QStringLiteral("/etc/senhas da loja/externo;1.senha");
        QCOMPARE(executa(configuracao.path(),
                         QStringList{QStringLiteral("configurar"), QStringLiteral("manter=7"),
                                     QStringLiteral("repositorio=sftp:loja@servidor:/backups"),
                                     QStringLiteral("arquivo_senha=") + senha} +
                             em)
                     .codigo,
                 0);
        // The second change to manter. It has to edit the line manter=7 made by the first call;
        // appending another would break both the size and the count checked below.
        QCOMPARE(executa(configuracao.path(), args("configurar manter=9") + em).codigo, 0);
        QFile gravado(arquivo);
        QVERIFY(gravado.open(QIODevice::ReadOnly));
        const QStringList linhas = QString::fromUtf8(gravado.readAll()).split(u'\n');
        // Every line of the template, in its order, with the values' lines among them.
        QStringList restantes = linhas;
        // Checks order as well as presence: after each match just the lines below it remain. With
        // a template of a, b and a file of a, x, b, finding a leaves x, b and finding b leaves
        // nothing. Repeated lines, such as empty ones, each need a match of their own, because a
        // used line is gone.
        for (const QString& linha : linhas_do_modelo) {
            const qsizetype onde = restantes.indexOf(linha);
            QVERIFY2(onde >= 0, qPrintable(QStringLiteral("perdida: ") + linha));
            restantes = restantes.mid(onde + 1);
        }
        // Three keys were set, one of them twice, so exactly three lines are new.
        QCOMPARE(linhas.size(), linhas_do_modelo.size() + 3);
        QCOMPARE(linhas.count(QStringLiteral("manter=9")), 1);
        // The new line must stand directly below its commented default. If that default were
        // missing, indexOf would give -1 and the comparison would be with the first line of the
        // file, which is not manter=9, so it fails cleanly instead of reading out of range.
        QCOMPARE(linhas[linhas.indexOf(QStringLiteral(";manter=0")) + 1], QStringLiteral("manter=9"));
        QCOMPARE(linhas[linhas.indexOf(QStringLiteral(";repositorio=")) + 1],
                 QStringLiteral("repositorio=sftp:loja@servidor:/backups"));
        const auto mostrado = executa(configuracao.path(), QStringList{QStringLiteral("configurar")} + em);
        for (const QString& valor :
             {QStringLiteral("manter = 9\n"), QStringLiteral("repositorio = sftp:loja@servidor:/backups\n"),
              QStringLiteral("arquivo_senha = %1\n").arg(senha)})
            QVERIFY2(mostrado.saida.contains(valor), qPrintable(mostrado.saida));
    }

    // A value written by hand that the program cannot take is flagged, with the default in force;
    // the file, which holds the table passwords, keeps its owner and mode when written, and is
    // private when made.
    void configuracao_invalida_e_modo_do_arquivo() {
        QTemporaryDir configuracao;
        const QStringList em{QStringLiteral("--configuracao"), configuracao.path()};
        const QString arquivo =
            configuracao.filePath(QStringLiteral("gerenciador-backup/gerenciador-backup.ini"));
        auto resultado = executa(configuracao.path(), args("configurar manter=3") + em);
        QCOMPARE(resultado.codigo, 0);
        // Just the rights of other users are looked at. Whether the group may read depends on the
        // machine, so it is not pinned here.
        QCOMPARE(QFileInfo(arquivo).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther),
                 QFileDevice::Permissions());

        // Replaces the file with text the tool would refuse to write: a word and a negative number
        // where counts are due, next to a table password in another section.
        grava_arquivo(arquivo, "[tabelas]\nsenha1=segredo\n[backup]\nmanter=abc\navisar_apos_dias=-1\n");
        // Mode 0640 is set after writing and is the state that the last check of this test expects
        // to find again.
        QVERIFY(QFile::setPermissions(arquivo, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ReadGroup));
        resultado = executa(configuracao.path(), QStringList{QStringLiteral("configurar")} + em);
        // The listing shows the raw text from the file, the rule it breaks and the default used in
        // its place, so an operator can see why abc has no effect.
        QVERIFY2(
            resultado.saida.contains(QStringLiteral(
                "manter = abc (INVÁLIDO: manter aceita um número inteiro a partir de 0, não «abc». Vale o "
                "padrão, 0.)\n")),
            qPrintable(resultado.saida));
        QVERIFY2(resultado.saida.contains(QStringLiteral("avisar_apos_dias = -1 (INVÁLIDO: ")),
                 qPrintable(resultado.saida));

        // The change goes through although avisar_apos_dias is still -1 in the file: an invalid
        // value under one key does not block setting another, and the invalid manter can be
        // repaired this way.
        resultado = executa(configuracao.path(), args("configurar manter=5") + em);
        QCOMPARE(resultado.codigo, 0);
        // Qt adds the User flags according to who runs the test, so they are masked out; what
        // remains must be 0640 exactly, with nothing lost and nothing added.
        QCOMPARE(QFileInfo(arquivo).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    }

    // The settings file an installation starts with: every setting of the tool, commented out at
    // its default (so the defaults hold), and the tool changes it keeping it private.
    void modelo_da_configuracao() {
        QTemporaryDir configuracao;
        const QStringList em{QStringLiteral("--configuracao"), configuracao.path()};
        const QString arquivo =
            configuracao.filePath(QStringLiteral("gerenciador-backup/gerenciador-backup.ini"));
        // QFile::copy does not create folders, so the one for the settings file has to be there
        // first.
        QVERIFY(QDir(configuracao.path()).mkpath(QStringLiteral("gerenciador-backup")));
        QVERIFY(QFile::copy(QStringLiteral(GB_CONFIGURACAO_MODELO), arquivo));
        // Set outright, so the check at the end does not depend on the mode the copied file came
        // with.
        QVERIFY(QFile::setPermissions(arquivo, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ReadGroup));
        QFile modelo(arquivo);
        QVERIFY(modelo.open(QIODevice::ReadOnly));
        // Read before the tool changes anything, so the comparisons below are with the template as
        // installed.
        const QString texto = QString::fromUtf8(modelo.readAll());

        const auto mostrado = executa(configuracao.path(), QStringList{QStringLiteral("configurar")} + em);
        QCOMPARE(mostrado.codigo, 0);
        // Takes apart lines such as "manter = 0 (padrão)": key manter, value 0, mark present. The
        // value is matched lazily, otherwise it would swallow the mark and the third group would
        // stay empty. The heading line starts with a bracket and does not match.
        static const QRegularExpression linha(QStringLiteral("^(\\w+) = (.*?)( \\(padrão\\))?$"),
                                              QRegularExpression::MultilineOption);
        int chaves = 0;
        for (auto achado = linha.globalMatch(mostrado.saida); achado.hasNext(); ++chaves) {
            const auto item = achado.next();
            // A key without the mark has an active line in the template, and the installed file
            // would then override the default.
            QVERIFY2(item.hasCaptured(3),
                     qPrintable(QStringLiteral("%1 não vale o padrão").arg(item.captured(1))));
            // The listing writes (vazio) for an empty value, while the file has nothing after the
            // equals sign, so the word is turned back into an empty string before the search.
            const QString padrao = item.captured(2) == u"(vazio)" ? QString() : item.captured(2);
            // The line breaks on both sides make it a whole-line match: ";manter=0" would not be
            // satisfied by ";manter=07". A new setting in the tool, or a changed default,
            // therefore needs the same change in the template.
            QVERIFY2(texto.contains(QStringLiteral("\n;%1=%2\n").arg(item.captured(1), padrao)),
                     qPrintable(QStringLiteral("falta ;%1=%2").arg(item.captured(1), padrao)));
        }
        // Without a lower bound the loop would pass on output in which no line matched at all.
        // Four is a floor, not the number of settings.
        QVERIFY(chaves >= 4);
        // The table passwords are looked for by name; both must be in the template commented out
        // and empty.
        for (const char* senha : {"\n;senha1=\n", "\n;senha2=\n"})
            QVERIFY(texto.contains(QString::fromUtf8(senha)));

        QCOMPARE(executa(configuracao.path(), args("configurar manter=5") + em).codigo, 0);
        QVERIFY(executa(configuracao.path(), QStringList{QStringLiteral("configurar")} + em)
                    .saida.contains(QStringLiteral("manter = 5\n")));
        QCOMPARE(QFileInfo(arquivo).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    }

    // What a backup run as root left in a destination before it was the operators' group's is
    // given to the group; a link planted among the records, or in the records' place, is never
    // followed.
    void compartilhar_data() {
        QTest::addColumn<bool>("registros_sao_link");
        QTest::newRow("registros de outra época") << false;
        QTest::newRow("link no lugar dos registros") << true;
    }

    void compartilhar() {
        QFETCH(bool, registros_sao_link);
        // Giving a file to a group one does not belong to takes root, and the expected message
        // below names root as the owner of the link.
        if (::geteuid() != 0)
            QSKIP("precisa do superusuário para dar arquivos a outro grupo");
        // The group stands in for the operators' one. It must differ from group 0, which the files
        // have before the command, or the test could not tell whether anything was given.
        const group* outro = ::getgrnam("nogroup");
        QVERIFY(outro != nullptr);
        const gid_t grupo = outro->gr_gid;
        QTemporaryDir area;
        const QString destino = area.filePath(QStringLiteral("backup_dados"));
        const QString registros = destino + QStringLiteral("/.gerenciador-backup");
        const QString alvo = area.filePath(QStringLiteral("alvo"));
        // Lies outside the destination and belongs to root. Both rows put a link to it or into it,
        // and its group must come out unchanged.
        grava_arquivo(alvo + QStringLiteral("/segredo"), "do root");
        QVERIFY(QDir().mkpath(destino));
        if (registros_sao_link) {
            QVERIFY(QFile::link(alvo, registros));
        } else {
            // Records as an earlier run would leave them, at two depths, so the command has to go
            // down into folders. The link among them leads to the root file outside.
            grava_arquivo(registros + QStringLiteral("/13.12.2026/SHA256SUMS"), "somas");
            grava_arquivo(registros + QStringLiteral("/historico.tsv"), "linha");
            QVERIFY(QFile::link(alvo + QStringLiteral("/segredo"), registros + QStringLiteral("/link")));
        }
        // The destination gets its group and its setgid bit after the records are made. In the
        // other order new entries would inherit the group from the folder, and there would be
        // nothing left for the command to change.
        QCOMPARE(::chown(QFile::encodeName(destino).constData(), 0, grupo), 0);
        QCOMPARE(::chmod(QFile::encodeName(destino).constData(), 02775), 0);

        const auto resultado = executa(area.path(), QStringList{QStringLiteral("compartilhar"), destino});
        // lstat looks at the entry itself, where stat would follow a link. If the entry is missing
        // the result is gid_t(-2), which is neither root's group nor the expected one, so the
        // comparison fails.
        const auto grupo_de = [](const QString& caminho) {
            struct stat info {};
            return ::lstat(QFile::encodeName(caminho).constData(), &info) == 0 ? info.st_gid : gid_t(-2);
        };
        // Checked for both rows, and before the exit code: whatever the command answers, the
        // target of the link keeps its group.
        QCOMPARE(grupo_de(alvo), gid_t(0));
        QCOMPARE(grupo_de(alvo + QStringLiteral("/segredo")), gid_t(0));
        if (registros_sao_link) {
            // A link in place of the records folder is refused with a message that gives its
            // target and owner. The checks below expect a real folder, so this row ends here.
            QCOMPARE(resultado.codigo, 1);
            QVERIFY2(resultado.erro.contains(
                         QStringLiteral("há um link simbólico para «%1», do usuário root").arg(alvo)),
                     qPrintable(resultado.erro));
            return;
        }
        QVERIFY2(resultado.codigo == 0, qPrintable(resultado.erro));
        // The empty name is the records folder itself. The test never made trava, so the command
        // creates it, and it too must belong to the group.
        for (const char* nome : {"", "/13.12.2026", "/historico.tsv", "/trava"})
            QCOMPARE(grupo_de(registros + QString::fromUtf8(nome)), grupo);
        // Group ownership alone would not let operators add records; the folder also needs write
        // permission for the group.
        QVERIFY(QFileInfo(registros).permissions() & QFileDevice::WriteGroup);
    }

    // Each row: the arguments, the exit code and a piece of the message. A refused `definir`
    // leaves the table as it was.
    // The off-site repository made with a new random password in a file only its owner and the
    // operators' group may read; a second run keeps that password and refuses the repository that
    // is there; without a repository set, nothing is made.
    void externo_iniciar() {
        if (QStandardPaths::findExecutable(QStringLiteral("restic")).isEmpty())
            QSKIP("o restic não está instalado (pacote restic)");
        QTemporaryDir pasta;
        const QStringList em{QStringLiteral("--configuracao"), pasta.path()};
        QVERIFY(QDir(pasta.path()).mkpath(QStringLiteral("gerenciador-backup")));
        const QString senha = pasta.filePath(QStringLiteral("externo.senha"));
        const QString repositorio = pasta.filePath(QStringLiteral("repo"));
        // The settings folder exists but has no settings file, so the command must stop and name
        // the setting it lacks.
        auto feito = executa(pasta.path(), args("externo-iniciar") + em);
        QCOMPARE(feito.codigo, 1);
        QVERIFY2(feito.erro.contains(QStringLiteral("defina [externo] repositorio")), qPrintable(feito.erro));
        QCOMPARE(executa(pasta.path(), QStringList{QStringLiteral("configurar"),
                                                   QStringLiteral("repositorio=") + repositorio,
                                                   QStringLiteral("arquivo_senha=") + senha} +
                                           em)
                     .codigo,
                 0);

        feito = executa(pasta.path(), args("externo-iniciar") + em);
        QVERIFY2(feito.codigo == 0, qPrintable(feito.erro));
        const bool tem_grupo = ::getgrnam(GB_GRUPO_OPERADORES) != nullptr;
        // What the file really is, whoever made it and whatever groups the machine has.
        const passwd* eu = ::getpwuid(::geteuid());
        // The group is read from the file and not assumed, because it depends on whether the
        // operators' group exists and on who runs the test. The message must agree with what is on
        // disk.
        const group* meu_grupo = ::getgrgid(QFileInfo(senha).groupId());
        QVERIFY2(feito.saida.contains(QStringLiteral("A senha dele está em «%1» (nova; dono %2, grupo %3, "
                                                     "permissões %4).")
                                          .arg(senha, QString::fromUtf8(eu->pw_name),
                                               QString::fromUtf8(meu_grupo->gr_name),
                                               tem_grupo ? QStringLiteral("0640") : QStringLiteral("0600"))),
                 qPrintable(feito.saida));
        QCOMPARE(QFile::permissions(senha), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                                QFile::WriteUser |
                                                (tem_grupo ? QFile::ReadGroup : QFile::Permissions()));
        QFile arquivo(senha);
        QVERIFY(arquivo.open(QIODevice::ReadOnly));
        // Kept for the last check, which compares the password after the second run with this one.
        const QByteArray sorteada = arquivo.readAll();
        // 32 bytes in base64 take 44 characters. trimmed drops a line end, if there is one, before
        // decoding.
        QCOMPARE(QByteArray::fromBase64(sorteada.trimmed()).size(), 32);
        // restic itself is the judge: listing the snapshots succeeds just if the repository exists
        // and the password file opens it. The rest of the environment is passed on, so restic
        // still finds what it needs there.
        QProcess restic;
        QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.insert(QStringLiteral("RESTIC_PASSWORD_FILE"), senha);
        restic.setProcessEnvironment(ambiente);
        restic.start(QStringLiteral("restic"),
                     {QStringLiteral("-r"), repositorio, QStringLiteral("snapshots")});
        QVERIFY(restic.waitForFinished(30000));
        QCOMPARE(restic.exitCode(), 0);

        feito = executa(pasta.path(), args("externo-iniciar") + em);
        QCOMPARE(feito.codigo, 1);
        arquivo.seek(0);
        QCOMPARE(arquivo.readAll(), sorteada);
    }

    // Rows for recusas. Code 2 marks what is wrong with the command line itself; the two rows with
    // 1 are well-formed commands that meet an existing table or a folder that is not there. Most
    // definir rows put a valid dados=/x before the faulty pair, so a partial write would show up
    // in the table.
    void recusas_data() {
        QTest::addColumn<QStringList>("argumentos");
        QTest::addColumn<int>("codigo");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("campo desconhecido") << args("definir dados=/x nada=1") << 2
                                            << QStringLiteral("O campo nada não existe na tabela path.");
        QTest::newRow("lógico inválido") << args("definir dados=/x local=sim") << 2
                                         << QStringLiteral("O campo local aceita True ou False");
        QTest::newRow("texto longo demais") << args("definir dados=/x portabanco=12345678901") << 2
                                            << QStringLiteral("tem 11 caracteres; o campo aceita até 10");
        // 12a must be refused as a whole, not read as 12.
        QTest::newRow("inteiro com letra") << args("definir dados=/x modelo_etiquetadora=12a") << 2
                                           << QStringLiteral("aceita um número inteiro");
        // One above 2147483647, the largest signed 32-bit integer.
        QTest::newRow("inteiro grande demais") << args("definir dados=/x modelo_etiquetadora=2147483648") << 2
                                               << QStringLiteral("aceita um número inteiro");
        QTest::newRow("sem sinal de igual")
            << args("definir dados") << 2 << QStringLiteral("não está na forma CAMPO=VALOR");
        QTest::newRow("definir sem campos")
            << args("definir") << 2 << QStringLiteral("Falta ao menos um CAMPO=VALOR");
        QTest::newRow("criar outra vez") << args("criar") << 1 << QStringLiteral("já existe");
        QTest::newRow("comando desconhecido")
            << args("apagar") << 2 << QStringLiteral("Comando desconhecido: apagar");
        QTest::newRow("sem comando") << QStringList() << 2 << QStringLiteral("Falta o comando.");
        QTest::newRow("argumento a mais")
            << args("mostrar tudo") << 2 << QStringLiteral("O comando mostrar não aceita argumentos.");
        QTest::newRow("protegida fora de criar")
            << args("mostrar --protegida") << 2 << QStringLiteral("--protegida só vale com criar");
        QTest::newRow("opção desconhecida") << args("mostrar --tudo") << 2 << QStringLiteral("tudo");
        QTest::newRow("repositório relativo")
            << args("configurar repositorio=pasta/relativa") << 2
            << QStringLiteral("aceita uma pasta com o caminho inteiro ou um endereço do restic");
        QTest::newRow("compartilhar sem pasta")
            << args("compartilhar") << 2 << QStringLiteral("compartilhar pede uma pasta de destino");
        QTest::newRow("compartilhar pasta que falta")
            << args("compartilhar /nao/existe") << 1
            << QStringLiteral("A pasta de destino «/nao/existe» não existe");
    }
    void recusas() {
        QFETCH(QStringList, argumentos);
        QFETCH(int, codigo);
        QFETCH(QString, mensagem);
        QTemporaryDir pasta;
        // The table exists before each refused command, so the refusal comes from the arguments
        // and not from a missing table. It is also what makes the row "criar outra vez" fail.
        QCOMPARE(executa(pasta.path(), args("criar")).codigo, 0);
        const auto resultado = executa(pasta.path(), argumentos);
        QCOMPARE(resultado.codigo, codigo);
        QVERIFY2(resultado.erro.contains(mensagem), qPrintable(resultado.erro));
        // dados is the first line of the listing and must still be empty; a definir that stored
        // its first pair before refusing the second would leave "/x" here.
        QVERIFY(
            executa(pasta.path(), args("mostrar")).saida.startsWith(QStringLiteral("dados      = \"\"\n")));
    }

    // verificar speaks the program's own words about the first failure, the backup's words for
    // the data folder it would copy (an empty dados opens as the working folder, but cannot be
    // copied).
    void verificar_diz_a_falha_data() {
        // situacao picks what the test puts at path.db. "sem tabela" has no branch there: the
        // folder simply stays empty.
        QTest::addColumn<QString>("situacao");
        QTest::addColumn<QString>("mensagem");
        QTest::newRow("sem tabela") << QStringLiteral("sem tabela")
                                    << QStringLiteral("A tabela path não foi encontrada");
        QTest::newRow("arquivo que não é tabela")
            << QStringLiteral("lixo") << QStringLiteral("não é uma tabela válida");
        QTest::newRow("pasta no lugar da tabela")
            << QStringLiteral("pasta") << QStringLiteral("é uma pasta, não um arquivo");
        // %1 is the temporary folder, known just when the test runs, so the message is completed
        // there.
        QTest::newRow("pipe no lugar da tabela")
            << QStringLiteral("pipe") << QStringLiteral("«%1/path.db» não é um arquivo comum");
        // The full error text with its line end, because for this row the test compares for
        // equality and not just for a contained piece.
        QTest::newRow("dados vazio")
            << QStringLiteral("dados vazio")
            << QStringLiteral("A pasta de origem «» não existe. Confira se o disco dos dados está conectado, "
                              "ou chame quem "
                              "cuida da instalação: a tabela path indica essa pasta como a dos dados.\n");
    }
    void verificar_diz_a_falha() {
        QFETCH(QString, situacao);
        QFETCH(QString, mensagem);
        QTemporaryDir pasta;
        if (situacao == u"lixo") {
            QFile lixo(pasta.filePath(QStringLiteral("path.db")));
            QVERIFY(lixo.open(QIODevice::WriteOnly));
            lixo.write(QByteArray(2048, 'x'));
        } else if (situacao == u"pasta") {
            QVERIFY(QDir(pasta.path()).mkdir(QStringLiteral("path.db")));
        } else if (situacao == u"pipe") {
            // Opening a pipe for reading normally blocks until someone writes, and nobody does
            // here. A tool that opened it before looking at its type would hang until the time
            // limit in executa.
            QCOMPARE(::mkfifo(QFile::encodeName(pasta.filePath(QStringLiteral("path.db"))).constData(), 0600),
                     0);
            mensagem = mensagem.arg(pasta.path());
        } else if (situacao == u"dados vazio") {
            QCOMPARE(executa(pasta.path(), args("criar")).codigo, 0);
            // Without local=True verificar would take the remote branch and fail on the empty
            // port, as in ida_e_volta, before it came to the data folder.
            QCOMPARE(executa(pasta.path(), args("definir local=True")).codigo, 0);
        }
        const auto resultado = executa(pasta.path(), args("verificar"));
        QCOMPARE(resultado.codigo, 1);
        QVERIFY2(resultado.erro.contains(mensagem), qPrintable(resultado.erro));
        if (situacao == u"dados vazio")
            QCOMPARE(resultado.erro, mensagem);
    }

    // A value given as "-" is read from the standard input, so it is never on the command line,
    // which every local user can read.
    void valor_pela_entrada() {
        QTemporaryDir pasta;
        QCOMPARE(executa(pasta.path(), args("criar")).codigo, 0);
        // Driven by hand and not through executa, because the process must be inspected and fed
        // while it waits for input.
        QProcess processo;
        processo.setWorkingDirectory(pasta.path());
        processo.start(QStringLiteral(GB_FERRAMENTA), args("definir pw=- user=- local=True"));
        QVERIFY(processo.waitForStarted());
        // Until the new program is executed, the process still shows this test's command line.
        const auto linha_de_comando = [&processo] {
            // An entry that cannot be opened gives an empty array, which lets the caller try
            // again. The kernel separates the arguments with null bytes, so the search is for a
            // piece inside the array and not for the whole line.
            QFile arquivo(QStringLiteral("/proc/%1/cmdline").arg(processo.processId()));
            return arquivo.open(QIODevice::ReadOnly) ? arquivo.readAll() : QByteArray();
        };
        // Must come before the write: while the input is outstanding the tool stays alive and its
        // /proc entry can be read. Once it has both lines it may end at any moment.
        QTRY_VERIFY(linha_de_comando().contains("pw=-"));
        // One line per "-", in the order of the arguments: the first goes to pw, the second to
        // user. Swapped, the listing below would show the password as the user. local=True comes
        // from the command line and makes the third changed field.
        processo.write("segredo da loja\noperador\n");
        processo.closeWriteChannel();
        QVERIFY(processo.waitForFinished(30000));
        QCOMPARE(processo.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(processo.readAllStandardOutput()),
                 QStringLiteral("3 campos alterados.\n"));
        const auto mostrado = executa(pasta.path(), args("mostrar")).saida;
        QVERIFY(mostrado.contains(QStringLiteral("user       = \"operador\"\n")));
        QVERIFY(mostrado.contains(QStringLiteral("pw         = (definida)\n")));

        // Input that ends before the value changes nothing.
        processo.start(QStringLiteral(GB_FERRAMENTA), args("definir user=-"));
        processo.closeWriteChannel();
        QVERIFY(processo.waitForFinished(30000));
        QCOMPARE(processo.exitCode(), 1);
        QVERIFY(executa(pasta.path(), args("mostrar"))
                    .saida.contains(QStringLiteral("user       = \"operador\"\n")));
    }

    // The tool holds passwords in memory: its process gives no core file and other processes of
    // the same user cannot look into it, which shows as the files of its /proc entry belonging to root.
    void processo_sem_core() {
        QTemporaryDir pasta;
        // Qt's hexadecimal flags for 0777. A temporary folder is open to its owner alone, and when
        // root runs the test the tool works in it as another user.
        QVERIFY(QFile::setPermissions(pasta.path(), QFile::Permissions(0x7777)));
        QProcess processo;
        processo.setWorkingDirectory(pasta.path());
        // pw=- makes the tool wait for a line that is never sent, which holds the process still
        // while its /proc entry is examined.
        QStringList argumentos = args("definir pw=-");
        QString programa = QStringLiteral(GB_FERRAMENTA);
        // A process of root has files owned by root in any case, which would prove nothing. So
        // under root the tool is started through setpriv as user and group 65534, with setpriv's
        // options before the program and its arguments.
        if (::geteuid() == 0) {
            argumentos = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                     QStringLiteral("--clear-groups"), programa} +
                         argumentos;
            programa = QStringLiteral("setpriv");
        }
        processo.start(programa, argumentos);
        QVERIFY(processo.waitForStarted());
        const QString entrada = QStringLiteral("/proc/%1").arg(processo.processId());
        const auto nome = [&] {
            QFile comm(entrada + QStringLiteral("/comm"));
            return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()) : QString();
        };
        // setpriv becomes the tool under the same process id.
        QTRY_VERIFY(nome().startsWith(QStringLiteral("gerenciador-bac")));
        // Files in a /proc entry normally belong to the user of the process and pass to root when
        // it cannot be dumped. The comparison is retried, because the tool makes that change some
        // time after it starts.
        QTRY_COMPARE(QFileInfo(entrada + QStringLiteral("/status")).ownerId(), 0u);
        // Ends the wait for the password; otherwise the tool would still be sitting there when
        // waitForFinished gives up.
        processo.closeWriteChannel();
        QVERIFY(processo.waitForFinished(30000));
    }

    // proteger re-keys a protected table with the password of the setting file (here the factory
    // one); a table without protection is left alone.
    void proteger() {
        QTemporaryDir pasta;
        QCOMPARE(executa(pasta.path(), args("criar --protegida")).codigo, 0);
        auto resultado = executa(pasta.path(), args("proteger"));
        QCOMPARE(resultado.codigo, 0);
        // A table that was re-keyed must still open with the password the tool uses, or protecting
        // it would lock out its own program.
        QCOMPARE(executa(pasta.path(), args("mostrar")).codigo, 0);

        QTemporaryDir aberta;
        QCOMPARE(executa(aberta.path(), args("criar")).codigo, 0);
        resultado = executa(aberta.path(), args("proteger"));
        QCOMPARE(resultado.codigo, 1);
        QVERIFY2(resultado.erro.contains(QStringLiteral("não é protegido por senha")),
                 qPrintable(resultado.erro));
    }

    // Both programs' help, in Portuguese, within 80 columns, its lists still in columns.
    void ajuda_em_portugues_em_80_colunas_data() {
        QTest::addColumn<QString>("programa");
        QTest::addColumn<QString>("item");
        QTest::newRow("gerenciador-backup-config")
            << QStringLiteral(GB_FERRAMENTA)
            << QStringLiteral("  configurar [CHAVE=VALOR ...]\n                              mostra as "
                              "configurações do backup e da cópia\n");
        QTest::newRow("gerenciador-backup-cli")
            << QStringLiteral(GB_CLI)
            << QStringLiteral("  1  backup incompleto, cancelado ou com arquivos alterados durante a cópia;\n"
                              "     verificação com defeitos");
    }
    void ajuda_em_portugues_em_80_colunas() {
        QFETCH(QString, programa);
        QFETCH(QString, item);
        QProcess processo;
        processo.start(programa, {QStringLiteral("--ajuda")});
        QVERIFY(processo.waitForFinished());
        QCOMPARE(processo.exitCode(), 0);
        const QString saida = QString::fromUtf8(processo.readAllStandardOutput());
        QVERIFY(saida.contains(QStringLiteral("Códigos de saída")));
        QVERIFY(saida.contains(QStringLiteral("Opções:")));
        QVERIFY2(saida.startsWith(QStringLiteral("Uso: %1 ").arg(QFileInfo(programa).fileName())),
                 qPrintable(saida));
        // Counted on the decoded text, so ç or ã is one column; in UTF-8 bytes each would be two
        // and lines that fit would be rejected.
        for (const QString& linha : saida.split(u'\n'))
            QVERIFY2(linha.size() <= 80, qPrintable(linha));
        QVERIFY2(saida.contains(item), qPrintable(saida));
    }

    // The folder has no table, so asking for the version must work without one. The whole line is
    // compared, and a new version number has to be changed here as well.
    void versao() {
        QTemporaryDir pasta;
        const auto resultado = executa(pasta.path(), args("--versao"));
        QCOMPARE(resultado.codigo, 0);
        QCOMPARE(resultado.saida, QStringLiteral("gerenciador-backup-config 4.2.0.1\n"));
    }
};

// Supplies main with a QCoreApplication, so the tests need no display. The moc file below is
// included because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TesteFerramentaConfig)
#include "test_ferramenta_config.moc"
