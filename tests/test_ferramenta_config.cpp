#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The settings tool, run as installers run it, on a table in a throwaway folder.
class TesteFerramentaConfig : public QObject {
    Q_OBJECT

    struct Resultado {
        int codigo;
        QString saida;
        QString erro;
    };

    static Resultado executa(const QString& pasta, const QStringList& argumentos) {
        QProcess processo;
        processo.setWorkingDirectory(pasta);
        processo.start(QStringLiteral(GB_FERRAMENTA), argumentos);
        if (!processo.waitForFinished(30000))
            qFatal("a ferramenta não terminou");
        return {processo.exitCode(), QString::fromUtf8(processo.readAllStandardOutput()),
                QString::fromUtf8(processo.readAllStandardError())};
    }

    static QStringList args(const char* texto) {
        return QString::fromUtf8(texto).split(u' ', Qt::SkipEmptyParts);
    }

private Q_SLOTS:
    void ida_e_volta_data() {
        QTest::addColumn<bool>("protegida");
        QTest::newRow("sem proteção") << false;
        QTest::newRow("protegida") << true;
    }
    void ida_e_volta() {
        QFETCH(bool, protegida);
        QTemporaryDir pasta;
        auto resultado = executa(pasta.path(), protegida ? args("criar --protegida") : args("criar"));
        QCOMPARE(resultado.codigo, 0);
        QVERIFY(QFile::exists(pasta.filePath(QStringLiteral("path.db"))));

        // An empty table opens; its empty local takes the remote branch, where the empty port fails.
        resultado = executa(pasta.path(), args("verificar"));
        QCOMPARE(resultado.codigo, 1);
        QCOMPARE(resultado.erro, QStringLiteral("'' não é um valor inteiro válido.\n"));

        resultado = executa(pasta.path(), args("mostrar"));
        QCOMPARE(resultado.codigo, 0);
        QVERIFY2(resultado.saida.contains(QStringLiteral("dados      = \"\"\n")),
                 qPrintable(resultado.saida));
        QVERIFY(resultado.saida.contains(QStringLiteral("pw         = (vazia)\n")));

        resultado =
            executa(pasta.path(), {QStringLiteral("definir"), QStringLiteral("dados=/srv/dados da loja"),
                                   QStringLiteral("LOCAL=true"), QStringLiteral("portabanco= 5432"),
                                   QStringLiteral("pw=uma senha qualquer"),
                                   QStringLiteral("modelo_etiquetadora=-2147483648"),
                                   QStringLiteral("nfce_preview=False")});
        QCOMPARE(resultado.codigo, 0);

        resultado = executa(pasta.path(), args("mostrar"));
        QCOMPARE(resultado.codigo, 0);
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
        QCOMPARE(executa(pasta.path(), {QStringLiteral("definir"), QStringLiteral("local=True"),
                                        QStringLiteral("dados=") + dados.path()})
                     .codigo,
                 0);
        QTemporaryDir outra;
        resultado =
            executa(outra.path(), {QStringLiteral("--pasta"), pasta.path(), QStringLiteral("verificar")});
        QCOMPARE(resultado.codigo, 0);
        QCOMPARE(resultado.saida, QStringLiteral("A tabela path abre normalmente.\n"
                                                 "Conexão local: a pasta de dados «%1» abre normalmente.\n")
                                      .arg(dados.path()));
        QVERIFY(QFileInfo(pasta.filePath(QStringLiteral("temp"))).isDir());
    }

    // Each row: the arguments, the exit code and a piece of the message. A refused `definir`
    // leaves the table as it was.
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
        QTest::newRow("inteiro com letra") << args("definir dados=/x modelo_etiquetadora=12a") << 2
                                           << QStringLiteral("aceita um número inteiro");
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
    }
    void recusas() {
        QFETCH(QStringList, argumentos);
        QFETCH(int, codigo);
        QFETCH(QString, mensagem);
        QTemporaryDir pasta;
        QCOMPARE(executa(pasta.path(), args("criar")).codigo, 0);
        const auto resultado = executa(pasta.path(), argumentos);
        QCOMPARE(resultado.codigo, codigo);
        QVERIFY2(resultado.erro.contains(mensagem), qPrintable(resultado.erro));
        QVERIFY(
            executa(pasta.path(), args("mostrar")).saida.startsWith(QStringLiteral("dados      = \"\"\n")));
    }

    // verificar speaks the program's own words about the first failure.
    void verificar_diz_a_falha() {
        QTemporaryDir pasta;
        auto resultado = executa(pasta.path(), args("verificar"));
        QCOMPARE(resultado.codigo, 1);
        QVERIFY2(resultado.erro.contains(QStringLiteral("A tabela path não foi encontrada")),
                 qPrintable(resultado.erro));

        QFile lixo(pasta.filePath(QStringLiteral("path.db")));
        QVERIFY(lixo.open(QIODevice::WriteOnly));
        lixo.write(QByteArray(2048, 'x'));
        lixo.close();
        resultado = executa(pasta.path(), args("verificar"));
        QCOMPARE(resultado.codigo, 1);
        QVERIFY2(resultado.erro.contains(QStringLiteral("não é uma tabela válida")),
                 qPrintable(resultado.erro));
    }

    void ajuda_em_portugues() {
        QTemporaryDir pasta;
        const auto resultado = executa(pasta.path(), args("--ajuda"));
        QCOMPARE(resultado.codigo, 0);
        QVERIFY(resultado.saida.contains(QStringLiteral("Códigos de saída")));
        QVERIFY(resultado.saida.contains(QStringLiteral("Opções:")));
    }
};

QTEST_GUILESS_MAIN(TesteFerramentaConfig)
#include "test_ferramenta_config.moc"
