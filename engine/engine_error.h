#pragma once

#include <stdexcept>

namespace engine {

// Every failure of the database layer. The text is for the operator: it names the table, field or
// folder involved and never carries a password.
class EngineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace engine
