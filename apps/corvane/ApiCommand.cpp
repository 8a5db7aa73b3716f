/*
 * Adds the api subcommand, which writes the script API's Lua annotations into a folder. Parsing
 * fills an ApiArgs, the callback hands it to Api, and the result lands in the caller's exitCode: 0
 * after writing, 1 when a std::exception stopped it.
 */
#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "Commands.h"
#include "lua/bind/ClassRegistry.h"
#include "lua/bind/LuaStubWriter.h"

namespace CorvaneCli {

namespace {

struct ApiArgs {
    std::string luaStubs;
};

int Api(const ApiArgs& a) {
    using Engine::Lua::ClassRegistry;
    try {
        const auto& classes = ClassRegistry::Classes();
        const auto& enums = ClassRegistry::Enums();
        Engine::Lua::LuaStubWriter::WriteFiles(a.luaStubs, classes, enums);
        std::cout << "wrote " << classes.size() << " classes and " << enums.size() << " enums to " << a.luaStubs
                  << '\n';
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "corvane api: " << e.what() << '\n';
        return 1;
    }
}

} // namespace

void AddApiCommand(CLI::App& app, int& exitCode) {
    // Held by shared_ptr because the option writes into this struct and the callback reads it
    // during parsing, after this function has returned.
    auto args = std::make_shared<ApiArgs>();
    CLI::App* api = app.add_subcommand("api", "Describe the API exported to scripts");
    api->add_option("--lua-stubs", args->luaStubs,
                    "Write type annotations for the Lua language server into this folder (one file per class "
                    "and enum; other files in it are kept)")
        ->required();
    api->callback([args, &exitCode] { exitCode = Api(*args); });
}

} // namespace CorvaneCli
