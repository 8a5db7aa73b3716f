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
// `corvane api --lua-stubs DIR`: the scripts' API as language-server annotations.
void AddApiCommand(CLI::App& app, int& exitCode);
// `corvane keygen --out DIR`: the script-signing key pair.
void AddKeygenCommand(CLI::App& app, int& exitCode);
// `corvane sign --key PEM INPUT OUTPUT`: signed, encrypted scripts.
void AddSignCommand(CLI::App& app, int& exitCode);

} // namespace CorvaneCli
