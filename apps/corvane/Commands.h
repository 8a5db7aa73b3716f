#pragma once
// The subcommands of the corvane command.
#include <CLI/CLI.hpp>

namespace CorvaneCli {

// `corvane run PACKAGE`: the player.
void AddRunCommand(CLI::App& app, int& exitCode);
// `corvane pack CONTENT`: bundles, manifest and package resources from a content folder.
void AddPackCommand(CLI::App& app, int& exitCode);
// `corvane serve DIR`: the development content server.
void AddServeCommand(CLI::App& app, int& exitCode);

} // namespace CorvaneCli
