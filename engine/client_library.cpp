/*
 * Loads the PostgreSQL client library at run time and hands out a table of its functions. The
 * first call to Client constructs the static Loaded, which opens the library and looks up the
 * names; Client then either returns the table or turns the recorded failure into an exception.
 */
#include "client_library.h"

#include "engine_error.h"

#include <dlfcn.h>
#include <string>

namespace engine {
namespace {

constexpr const char* kLibrary = "libpq.so.5";

// Casts the symbol to the type of the member it fills, so that member's declaration decides the
// signature.
template <typename Function> bool Find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

// The library and its functions, or why they could not be had.
struct Loaded {
    ClientLibrary functions{};
    std::string failure;

    Loaded() {
        void* const library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            failure = ::dlerror();
            return;
        }
        ClientLibrary& f = functions;
        const bool all =
            Find(library, "PQpingParams", f.PQpingParams) &&
            Find(library, "PQconnectdbParams", f.PQconnectdbParams) &&
            Find(library, "PQstatus", f.PQstatus) && Find(library, "PQerrorMessage", f.PQerrorMessage) &&
            Find(library, "PQfinish", f.PQfinish) && Find(library, "PQserverVersion", f.PQserverVersion) &&
            Find(library, "PQexecParams", f.PQexecParams) &&
            Find(library, "PQresultStatus", f.PQresultStatus) && Find(library, "PQntuples", f.PQntuples) &&
            Find(library, "PQnfields", f.PQnfields) && Find(library, "PQgetvalue", f.PQgetvalue) &&
            Find(library, "PQclear", f.PQclear) &&
            Find(library, "PQescapeIdentifier", f.PQescapeIdentifier) &&
            Find(library, "PQescapeLiteral", f.PQescapeLiteral) && Find(library, "PQfreemem", f.PQfreemem);
        // The && chain stops at the first missing name, so dlerror describes that one.
        if (!all)
            failure = ::dlerror();
        // Never unloaded: its functions are used until the program ends.
    }
};

} // namespace

const ClientLibrary& Client() {
    // Built once, even with concurrent callers. A failure is kept too, so later calls throw the
    // same error without trying again.
    static const Loaded loaded;
    if (!loaded.failure.empty())
        throw EngineError(std::string("Não foi possível carregar a biblioteca do cliente do PostgreSQL (") +
                          kLibrary + "): " + loaded.failure + ". Instale o pacote libpq5.");
    return loaded.functions;
}

} // namespace engine
