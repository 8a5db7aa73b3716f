/*
 * Builds the corvane command line, requires exactly one subcommand per run, and returns the
 * exitCode that each registration function receives by reference.
 */
#include <CLI/CLI.hpp>

#include "Commands.h"

int main(int argc, char** argv) {
    CLI::App app{"corvane: the player and content tools of the Corvane framework"};
    app.require_subcommand(1);
    int exitCode = 0;
    CorvaneCli::AddRunCommand(app, exitCode);
    CorvaneCli::AddPackCommand(app, exitCode);
    CorvaneCli::AddServeCommand(app, exitCode);
    CorvaneCli::AddApiCommand(app, exitCode);
    CorvaneCli::AddKeygenCommand(app, exitCode);
    CorvaneCli::AddSignCommand(app, exitCode);
    CLI11_PARSE(app, argc, argv);
    return exitCode;
}
