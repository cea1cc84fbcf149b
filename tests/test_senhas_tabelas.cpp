#include "senhas_tabelas.h"

#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

// The table passwords come from the system-wide setting file, with the installation's values as
// defaults. No password is ever printed here: checks compare without showing values.
class TesteSenhasTabelas : public QObject {
    Q_OBJECT

    QTemporaryDir sistema;

    void escreve(const QString& conteudo) {
        QDir().mkpath(sistema.filePath(QStringLiteral("gerenciador-backup")));
        QFile arquivo(sistema.filePath(QStringLiteral("gerenciador-backup/gerenciador-backup.ini")));
        QVERIFY(arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate));
        arquivo.write(conteudo.toUtf8());
    }

private Q_SLOTS:
    void initTestCase() { QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, sistema.path()); }

    void sem_arquivo_valem_as_da_instalacao() {
        QFile::remove(sistema.filePath(QStringLiteral("gerenciador-backup/gerenciador-backup.ini")));
        const auto senhas = senhas_tabelas();
        QCOMPARE(senhas.size(), std::size_t{2});
        // Seven lower-case letters, an at sign and eleven digits; then three letters, the sign, eleven
        // digits.
        QVERIFY(QRegularExpression(QStringLiteral("^[a-z]{7}@[0-9]{11}$"))
                    .match(QString::fromStdString(senhas[0]))
                    .hasMatch());
        QVERIFY(QRegularExpression(QStringLiteral("^[a-z]{3}@[0-9]{11}$"))
                    .match(QString::fromStdString(senhas[1]))
                    .hasMatch());
    }

    void arquivo_de_configuracao_substitui() {
        escreve(QStringLiteral("[tabelas]\nsenha1=primeira\nsenha2=segunda\n"));
        QVERIFY(senhas_tabelas() == (std::vector<std::string>{"primeira", "segunda"}));
    }

    void chave_ausente_fica_com_o_valor_da_instalacao() {
        escreve(QStringLiteral("[tabelas]\nsenha2=segunda\n"));
        const auto senhas = senhas_tabelas();
        QVERIFY(senhas[1] == "segunda");
        QVERIFY(QRegularExpression(QStringLiteral("^[a-z]{7}@[0-9]{11}$"))
                    .match(QString::fromStdString(senhas[0]))
                    .hasMatch());
    }
};

QTEST_GUILESS_MAIN(TesteSenhasTabelas)
#include "test_senhas_tabelas.moc"
