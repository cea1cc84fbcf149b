/*
 * Turns one CAMPO=VALOR argument into a typed assignment for the table writer. The name is looked
 * up in the field list first, because the field's type and size decide how the value is checked.
 * Whatever does not fit throws ValorInvalido, so a returned assignment has passed every check.
 */
#include "valor_campo.h"

#include <QList>
#include <limits>

namespace {

// Being noreturn, it lets the functions below end in a refusal without a return value.
[[noreturn]] void recusa(const QString& texto) { throw ValorInvalido(texto.toStdString()); }

// The result refers into `campos`, so that list must outlive its use.
const engine::FieldDefinition& procura_campo(const QString& nome,
                                             const std::vector<engine::FieldDefinition>& campos) {
    for (const auto& campo : campos)
        if (QString::fromStdString(campo.name).compare(nome, Qt::CaseInsensitive) == 0)
            return campo;
    recusa(QStringLiteral("O campo %1 não existe na tabela path.").arg(nome));
}

engine::FieldValue converte(const QString& texto, const engine::FieldDefinition& campo) {
    const QString nome = QString::fromStdString(campo.name);
    switch (campo.type) {
    case engine::FieldType::Text:
    case engine::FieldType::FixedText: {
        // Counts Unicode code points, not bytes: "ação" counts as 4, though it takes 6 bytes in
        // UTF-8.
        const qsizetype caracteres = texto.toUcs4().size();
        if (caracteres > campo.size)
            recusa(QStringLiteral("O valor de %1 tem %2 caracteres; o campo aceita até %3.")
                       .arg(nome)
                       .arg(caracteres)
                       .arg(campo.size));
        return texto.toStdString();
    }
    case engine::FieldType::Boolean:
        if (texto.compare(u"true", Qt::CaseInsensitive) == 0)
            return true;
        if (texto.compare(u"false", Qt::CaseInsensitive) == 0)
            return false;
        recusa(QStringLiteral("O campo %1 aceita True ou False, não \"%2\".").arg(nome, texto));
    case engine::FieldType::Integer:
        break;
    }
    // toInt ignores surrounding spaces, so " 5" is refused here first. A number beyond 32 bits,
    // such as 2147483648, fails in toInt.
    bool valido = texto.trimmed() == texto;
    const int numero = valido ? texto.toInt(&valido, 10) : 0;
    if (!valido)
        recusa(QStringLiteral("O campo %1 aceita um número inteiro de %2 a %3, não \"%4\".")
                   .arg(nome)
                   .arg(std::numeric_limits<qint32>::min())
                   .arg(std::numeric_limits<qint32>::max())
                   .arg(texto));
    return std::int64_t{numero};
}

} // namespace

engine::FieldAssignment le_atribuicao(const QString& argumento,
                                      const std::vector<engine::FieldDefinition>& campos,
                                      const std::function<QString(const QString& campo)>& pede_valor) {
    const qsizetype igual = argumento.indexOf(u'=');
    // Refuses both a missing "=" (-1) and an empty name (0). Only the first "=" splits, so
    // "pw=a=b" gives the value "a=b".
    if (igual <= 0)
        recusa(QStringLiteral("\"%1\" não está na forma CAMPO=VALOR.").arg(argumento));
    const auto& campo = procura_campo(argumento.left(igual), campos);
    const QString dado = argumento.mid(igual + 1);
    const QString texto = dado == u"-" ? pede_valor(QString::fromStdString(campo.name)) : dado;
    // Tested after the prompt, so an empty answer clears the field too, whatever its type.
    if (texto.isEmpty())
        return {campo.name, std::monostate{}};
    return {campo.name, converte(texto, campo)};
}
