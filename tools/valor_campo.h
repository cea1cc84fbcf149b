#pragma once

#include "field_definition.h"
#include "table_writer.h"

#include <QString>
#include <functional>
#include <stdexcept>
#include <vector>

// A CAMPO=VALOR argument that does not fit the settings table.
class ValorInvalido : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads CAMPO=VALOR against the field list: the field must exist (any case) and the value must
// fit its type. An empty value clears the field; a value of "-" is asked of `pede_valor`, so a
// password never has to be on the command line.
engine::FieldAssignment le_atribuicao(const QString& argumento,
                                      const std::vector<engine::FieldDefinition>& campos,
                                      const std::function<QString(const QString& campo)>& pede_valor);
