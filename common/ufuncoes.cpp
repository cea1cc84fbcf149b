/*
 * Small helpers for version text, a strict boolean and a date format held in one static string
 * that its setter and getter share.
 */
#include "ufuncoes.h"

#include "system/version_record.h"

#include <QLocale>

namespace {

// Until the main window sets it, the short date format is the system's.
QString& formato_data_curta_atual() {
    static QString formato = QLocale::system().dateFormat(QLocale::ShortFormat);
    return formato;
}

// Changes just a to z, so accented letters stay as they are and the locale has no influence.
QString maiusculas_ascii(QString texto) {
    for (QChar& letra : texto) {
        if (letra >= u'a' && letra <= u'z')
            letra = QChar(letra.unicode() - u'a' + u'A');
    }
    return texto;
}

} // namespace

QString versao_executavel() {
    const auto versao = platform::ReadFileVersion(platform::RunningExecutable());
    return QStringLiteral("%1.%2.%3.%4")
        .arg(versao.major)
        .arg(versao.minor)
        .arg(versao.release)
        .arg(versao.build);
}

// Blanks are not trimmed and empty text counts as FALSE, so " true" and "1" are both false.
bool texto_logico(const QString& texto) {
    const QString valor = texto.isEmpty() ? QStringLiteral("FALSE") : texto;
    return maiusculas_ascii(valor) == u"TRUE";
}

void define_formato_data_curta(const QString& formato) { formato_data_curta_atual() = formato; }

QString formato_data_curta() { return formato_data_curta_atual(); }
